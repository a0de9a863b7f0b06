// The small routes that hand a path to the shell: open it, show it in Explorer, show the first
// copy of a set of identical files.

#include "host/api/api.h"

#include "engine/base/file.h"
#include "engine/formato.h"

#include <mutex>

namespace torvin {

Risposta Api::Apri(const Json& corpo) { return ApriOMostra(corpo, true); }

Risposta Api::Mostra(const Json& corpo) { return ApriOMostra(corpo, false); }

Risposta Api::ApriOMostra(const Json& corpo, bool apri) {
  const std::string percorso = Formato::Espandi(LeggiPercorso(corpo, "path").value_or(""));
  if (percorso.empty()) return {Errore("percorso mancante"), 400};
  if (!File::EsisteFile(percorso) && !File::EsisteCartella(percorso)) return {Errore("non esiste più"), 404};
  if (apri) {
    if (const auto errore = ApriConShell(percorso)) return {Errore(*errore), 500};
  } else {
    MostraInEsplora(percorso);
  }
  return {Json{{"ok", true}}, 200};
}

Risposta Api::Rivela(const Json& corpo) {
  const RitrovamentoPtr duplicati = coordinatore_->TrovaRitrovamento("duplicates");
  const auto indice = LeggiIntero(corpo, "group");
  std::string percorso;
  {
    std::lock_guard<std::mutex> tieni(coordinatore_->Blocco());
    if (!duplicati || !indice || *indice < 0 || static_cast<std::size_t>(*indice) >= duplicati->Gruppi.size() ||
        duplicati->Gruppi[static_cast<std::size_t>(*indice)]->Percorsi.empty()) {
      return {Errore("gruppo inesistente"), 400};
    }
    percorso = duplicati->Gruppi[static_cast<std::size_t>(*indice)]->Percorsi.front();
  }
  MostraInEsplora(percorso);
  return {Json{{"ok", true}}, 200};
}

}  // namespace torvin
