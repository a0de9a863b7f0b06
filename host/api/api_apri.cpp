// The small routes that hand a path to the shell: open it, show it in Explorer, show the first
// copy of a set of identical files.

#include "host/api/api.h"

#include "engine/base/ambiente.h"
#include "engine/base/elenco.h"
#include "engine/base/file.h"
#include "engine/base/testi_comando.h"
#include "engine/formato.h"

#include <mutex>

namespace torvin {

Risposta Api::Apri(const Json& corpo) { return ApriOMostra(corpo, true); }

Risposta Api::Mostra(const Json& corpo) { return ApriOMostra(corpo, false); }

void Api::MostraInEsplora(const std::string& percorso) {
  // Windows paths cannot hold a quotation mark; one here could only close the quoted argument
  // early and pass Explorer switches of the sender's choosing.
  if (percorso.find('"') != std::string::npos) return;
  // The Windows folder's own: the shell would look for a bare name in the current folder first.
  const std::string explorer = Comando::ProgrammaDiWindows("explorer.exe");
  if (explorer.empty()) return;
  AvviaConShell(explorer, "/select,\"" + percorso + "\"");
}

Risposta Api::ApriOMostra(const Json& corpo, bool apri) {
  const std::string testo = LeggiPercorso(corpo, "path").value_or("");
  const std::string percorso = Formato::Espandi(testo);
  if (percorso.empty()) return {Errore(Rifiuto("api.percorso_mancante")), 400};
  // Refused before anything touches it: even asking whether a network path exists hands the
  // user's credentials to that server; a relative one means whatever the current folder holds.
  // Judged as the page wrote it: "~" stands for the profile folder, anything else names its root.
  const std::string radice = testo.starts_with('~') ? Ambiente::Attuale().Cartella(CartellaNota::Profilo) : testo;
  if (!Elenco::Assoluto(radice) || Elenco::CompletoLocale(percorso).empty()) {
    return {Errore(Rifiuto("api.percorso_non_consentito")), 400};
  }
  if (!File::EsisteFile(percorso) && !File::EsisteCartella(percorso)) return {Errore(Rifiuto("api.non_esiste")), 404};
  if (apri) {
    if (const auto errore = ApriConShell(percorso)) return {Errore(Rifiuto("api.apertura", *errore, {*errore})), 500};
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
      return {Errore(Rifiuto("api.gruppo_inesistente")), 400};
    }
    percorso = duplicati->Gruppi[static_cast<std::size_t>(*indice)]->Percorsi.front();
  }
  MostraInEsplora(percorso);
  return {Json{{"ok", true}}, 200};
}

}  // namespace torvin
