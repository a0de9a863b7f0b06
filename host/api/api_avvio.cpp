// Switching startup entries on or off from the page. The page names groups of the two startup
// findings; each becomes the entry its group describes, and after the switch every group takes
// the state the registry holds now, so a refused or partial change shows as it really is. A place
// in the list is not trusted as what the user saw there: a page that says which entry it showed
// (its key and value name) is refused, with nothing switched, when a scan since put another there.

#include "host/api/api.h"

#include "engine/lingua.h"
#include "engine/sezioni/avvio.h"
#include "engine/base/unicode.h"

#include <map>
#include <mutex>
#include <optional>

namespace torvin {

namespace {

// Whether the group at `indice` is the entry the page says it showed there: each of "chiave" and
// "nome" that the page sent names that group's StartupApproved key and value name (as the
// registry compares them, ignoring case). A page that sends neither is taken at its index.
bool VoceMostrata(const Json& voce, const Ritrovamento& r, int indice) {
  const Json* chiave = Api::LeggiValore(voce, "chiave");
  const Json* nome = Api::LeggiValore(voce, "nome");
  if (!chiave && !nome) return true;
  if (indice < 0 || static_cast<std::size_t>(indice) >= r.Gruppi.size()) return false;
  const Gruppo& g = *r.Gruppi[static_cast<std::size_t>(indice)];
  const auto uguale = [](const Json* dato, const std::string& atteso) {
    return !dato || (dato->is_string() && UgualeIC(dato->get_ref<const std::string&>(), atteso));
  };
  return !g.ChiaveAvvio.empty() && uguale(chiave, g.ChiaveAvvio) && uguale(nome, g.NomeValore);
}

}  // namespace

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
    const bool avvio = r && r->Tipo.starts_with("avvio");
    if (avvio && indice && !VoceMostrata(voce, *r, *indice)) {
      return {Errore(Rifiuto("avvio.voce_cambiata")), 409};
    }
    if (!avvio || !indice || *indice < 0 || static_cast<std::size_t>(*indice) >= r->Gruppi.size()) {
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

  // Machine-wide entries the elevated command could not carry are told among the skipped.
  const auto [errore, applicati] = Avvio::Applica(scelte, attivo->get<bool>(), &saltati);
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
