// Switching startup entries on or off from the page. The page names groups of the two startup
// findings; each becomes the entry its group describes, and after the switch every group takes
// the state the registry holds now, so a refused or partial change shows as it really is.

#include "host/api/api.h"

#include "engine/sezioni/avvio.h"
#include "engine/base/unicode.h"

#include <map>
#include <mutex>
#include <optional>

namespace torvin {

Risposta Api::AvvioCambia(const Json& corpo) {
  const Json* voci = LeggiLista(corpo, "voci");
  // Either way round, never by default.
  const Json* attivo = LeggiValore(corpo, "attivo");
  if (!voci || voci->empty() || voci->size() > 200 || !attivo || !attivo->is_boolean()) {
    return {Errore(Rifiuto("api.selezione_non_valida")), 400};
  }

  std::vector<VoceAvvio> scelte;
  std::vector<std::string> saltati;
  for (const Json& voce : *voci) {
    if (!voce.is_object()) continue;
    const auto id = LeggiTesto(voce, "id");
    const auto indice = LeggiIntero(voce, "group");
    const RitrovamentoPtr r = id ? coordinatore_->TrovaRitrovamento(*id) : nullptr;
    std::lock_guard<std::mutex> tieni(coordinatore_->Blocco());
    if (!r || !r->Tipo.starts_with("avvio") || !indice || *indice < 0 ||
        static_cast<std::size_t>(*indice) >= r->Gruppi.size()) {
      saltati.push_back(id.value_or("?"));
      continue;
    }
    const Gruppo& g = *r->Gruppi[static_cast<std::size_t>(*indice)];
    if (g.ChiaveAvvio.empty()) {
      saltati.push_back(g.Nome);
      continue;
    }
    VoceAvvio scelta;
    scelta.Nome = g.Nome;
    scelta.Sistema = g.Admin;
    scelta.Chiave = g.ChiaveAvvio;
    scelta.NomeValore = g.NomeValore;
    scelte.push_back(std::move(scelta));
  }

  Json risposta = Json::object();
  if (scelte.empty()) {
    risposta["ok"] = 0;
    Nota(risposta, "err", Rifiuto("api.nessun_elemento_trattabile"));
    risposta["saltati"] = PrimiSaltati(saltati);
    return {std::move(risposta), 200};
  }

  const auto [errore, applicati] = Avvio::Applica(scelte, attivo->get<bool>());
  AvvioRinfresca();
  coordinatore_->Cambiato();
  risposta["ok"] = applicati;
  if (errore) Nota(risposta, "err", *errore);
  if (!saltati.empty()) risposta["saltati"] = PrimiSaltati(saltati);
  return {std::move(risposta), 200};
}

void Api::AvvioRinfresca() {
  // Key and value name joined by U+0000, which neither can hold.
  std::map<std::string, bool, MinoreIC> spente;
  for (const VoceAvvio& v : Avvio::Elenco()) spente.emplace(v.Chiave + '\0' + v.NomeValore, v.Disabilitato);
  for (const char* id : {"startup-user", "startup-system"}) {
    const RitrovamentoPtr r = coordinatore_->TrovaRitrovamento(id);
    if (!r) continue;
    std::lock_guard<std::mutex> tieni(coordinatore_->Blocco());
    for (const GruppoPtr& g : r->Gruppi) {
      const auto trovata = spente.find(g->ChiaveAvvio + '\0' + g->NomeValore);
      if (trovata != spente.end()) g->Spento = trovata->second;
    }
  }
}

}  // namespace torvin
