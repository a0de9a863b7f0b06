// The routes that page through a finding's items and move what a scan found to the Recycle Bin.
// A route that moves only reads its body into what the user named (Piano::Richiesta); the plan
// (engine/piano) does the rest, and the route words what came of it.

#include "host/api/api.h"

#include "engine/base/ambiente.h"
#include "engine/base/unicode.h"
#include "engine/lingua.h"
#include "engine/piano/piano.h"

#include <algorithm>
#include <mutex>

namespace torvin {

namespace {

// A list of the reply, cut to its first 8 like "saltati", with its whole length beside it (the key
// with "_n" added) when cut.
void Conta(Json& risposta, const char* chiave, const std::vector<std::string>& voci) {
  if (voci.size() > 8) risposta[std::string(chiave) + "_n"] = voci.size();
}

void Lista(Json& risposta, const char* chiave, const std::vector<std::string>& voci) {
  if (voci.empty()) return;
  risposta[chiave] = Api::PrimiSaltati(voci);
  Conta(risposta, chiave, voci);
}

void Lista(Json& risposta, const char* chiave, const Piano::Elencati& voci) {
  if (voci.Vuoto()) return;
  risposta[chiave] = voci.Voci;
  if (voci.Totale > static_cast<std::int64_t>(voci.Voci.size())) risposta[std::string(chiave) + "_n"] = voci.Totale;
}

}  // namespace

bool Api::LeggiVisti(const Json& corpo, std::optional<std::vector<std::string>>& visti) {
  const Json* valore = LeggiValore(corpo, "visti");
  if (!valore) return true;
  if (!valore->is_array()) return false;
  std::vector<std::string> testi;
  for (const Json& voce : *valore) {
    if (!voce.is_string()) return false;
    testi.push_back(voce.get_ref<const std::string&>());
  }
  visti = std::move(testi);
  return true;
}

Risposta Api::RispostaPiano(const Piano::Esito& esito, bool conSaltati) {
  Json risposta = esito.Perche ? Errore(*esito.Perche) : Esito(esito.Spostati, esito.Falliti);
  if (conSaltati) {
    risposta["saltati"] = PrimiSaltati(esito.Saltati);
    Conta(risposta, "saltati", esito.Saltati);
  }
  Lista(risposta, "cambiati", esito.Cambiati);
  // A request refused whole for what changed says why in its "err"; a folder that changed adds
  // that a program may be using it.
  const bool rifiutoIntero = !esito.Errore.empty() && esito.Stato == 409;
  if (esito.CartellaCambiata) {
    Nota(risposta, "motivo", Rifiuto("piano.cartella_in_uso"));
  } else if (!esito.Cambiati.empty() && !rifiutoIntero) {
    Nota(risposta, "motivo", Rifiuto("piano.cambiato"));
  }
  Lista(risposta, "spariti", esito.Spariti);
  Lista(risposta, "ultima_copia", esito.UltimaCopia);
  Lista(risposta, "con_cartella", esito.ConLaCartella);
  Lista(risposta, "doppi", esito.Doppi);
  Lista(risposta, "tenuta_cambiata", esito.TenutaCambiata);
  Lista(risposta, "trattenuti", esito.Trattenuti);
  Lista(risposta, "non_spostati", esito.NonSpostati);
  // A refusal for the journal's sake already says why in its "err".
  if (esito.NonRegistrato && !esito.Perche) Nota(risposta, "non_registrato", *esito.NonRegistrato);
  if (esito.InAttesa) risposta["in_attesa"] = true;
  return {std::move(risposta), esito.Stato};
}

Risposta Api::Voci(const Json& corpo) {
  const RitrovamentoPtr r = coordinatore_->TrovaRitrovamento(LeggiTesto(corpo, "id").value_or(""));
  if (!r) return {Errore(Rifiuto("api.categoria_inesistente")), 400};
  const std::string ordine = LeggiTesto(corpo, "ordine").value_or("spazio");
  const OrdineVoci come = ordine == "nome" ? OrdineVoci::Nome : ordine == "data" ? OrdineVoci::Data : OrdineVoci::Spazio;
  const int da = std::max(0, LeggiIntero(corpo, "da").value_or(0));
  const int quante = std::clamp(LeggiIntero(corpo, "quante").value_or(500), 1, 20000);

  // Only the page asked for is copied; the finding keeps its items sorted in each order.
  std::vector<Voce> pagina;
  std::size_t conteggio = 0;
  {
    std::lock_guard<std::mutex> tieni(coordinatore_->Blocco());
    const std::vector<std::size_t>& posizioni = r->Ordine(come);
    conteggio = posizioni.size();
    for (std::size_t i = static_cast<std::size_t>(da); i < posizioni.size() && pagina.size() < static_cast<std::size_t>(quante); ++i) {
      pagina.push_back(r->Voci[posizioni[i]]);
    }
  }

  Json elementi = Json::array();
  const std::string profilo = Ambiente::Attuale().Cartella(CartellaNota::Profilo);
  for (const Voce& v : pagina) elementi.push_back(Motore::VoceJson(v, profilo));
  Json risposta = Json::object();
  risposta["count"] = conteggio;
  risposta["da"] = da;
  risposta["items"] = std::move(elementi);
  return {std::move(risposta), 200};
}

Risposta Api::Cestina(const Json& corpo) {
  Piano::Richiesta richiesta{Piano::Rotta::Categoria, LeggiTesto(corpo, "id").value_or("")};
  return RispostaPiano(Piano::Esegui(*coordinatore_, richiesta), false);
}

Risposta Api::CestinaSelezione(const Json& corpo) {
  const Json* selezione = LeggiLista(corpo, "sel");
  if (!selezione || selezione->empty() || selezione->size() > 500) return {Errore(Rifiuto("api.selezione_non_valida")), 400};
  Piano::Richiesta richiesta{Piano::Rotta::Selezione};
  for (const Json& voce : *selezione) {
    if (!voce.is_object()) continue;
    Piano::Scelta scelta;
    scelta.Id = LeggiTesto(voce, "id");
    const std::string id = scelta.Id.value_or("?");
    const Json* gruppoChiesto = LeggiValore(voce, "group");
    const auto indice = LeggiIntero(voce, "group");
    const Json* percorsoChiesto = LeggiValore(voce, "path");
    const Json* esattoChiesto = LeggiValore(voce, "path_esatto");
    const auto testo = LeggiTesto(voce, "path");
    if (gruppoChiesto && !indice) {
      // A group that is not a 32-bit integer names no group: never the finding's loose items.
      scelta.Tipo = Piano::Scelta::Cosa::Nulla;
      scelta.Nome = id + "#" + (gruppoChiesto->is_number() ? TestoJson(*gruppoChiesto) : "?");
    } else if (percorsoChiesto && !percorsoChiesto->is_null() && !percorsoChiesto->is_string() && !esattoChiesto) {
      // Likewise a path of another kind than text names no item.
      scelta.Tipo = Piano::Scelta::Cosa::Nulla;
      // By count, not from a literal: there GCC 12 warns falsely of an overlap (-Wrestrict)
      // inside std::string's copy.
      scelta.Nome.assign(1, '?');
    } else if (indice) {
      scelta.Tipo = Piano::Scelta::Cosa::Gruppo;
      scelta.Gruppo = *indice;
      if (!LeggiVisti(voce, scelta.Visti)) return RifiutoLista("visti");
    } else if ((testo && !testo->empty()) || esattoChiesto) {
      // A name that is not valid Unicode is matched by its exact form only, never by its
      // look-alike text, and named as it was looked for.
      scelta.Tipo = Piano::Scelta::Cosa::Voce;
      scelta.Percorso = LeggiPercorso(voce, "path");
      scelta.Nome = esattoChiesto ? LeggiTesto(voce, "path_esatto").value_or("?") : *testo;
    }
    richiesta.Selezione.push_back(std::move(scelta));
  }
  return RispostaPiano(Piano::Esegui(*coordinatore_, richiesta), true);
}

Risposta Api::Tieni(const Json& corpo) {
  Piano::Richiesta richiesta{Piano::Rotta::Tieni};
  richiesta.Gruppo = LeggiIntero(corpo, "group");
  richiesta.Tenuta = LeggiIntero(corpo, "keep");
  if (!LeggiVisti(corpo, richiesta.Visti)) return RifiutoLista("visti");
  return RispostaPiano(Piano::Esegui(*coordinatore_, richiesta), false);
}

Risposta Api::TieniTutti(const Json&) {
  return RispostaPiano(Piano::Esegui(*coordinatore_, {Piano::Rotta::TieniTutti}), false);
}

Risposta Api::ScartaCopie(const Json& corpo) {
  const auto scelti = LeggiTesti(corpo, "paths");
  if (!scelti) return RifiutoLista("paths");
  // Copies whose names are not valid Unicode, by their exact form.
  const auto esatti = LeggiTesti(corpo, "paths_esatti");
  if (!esatti) return RifiutoLista("paths_esatti");
  Piano::Richiesta richiesta{Piano::Rotta::Copie, LeggiTesto(corpo, "id").value_or("")};
  richiesta.Gruppo = LeggiIntero(corpo, "group");
  richiesta.Copie = *scelti;
  if (!LeggiVisti(corpo, richiesta.Visti)) return RifiutoLista("visti");
  for (const std::string& p : *esatti) {
    // One that does not decode names no copy, but was still a choice.
    richiesta.Copie.push_back(DaFormaEsatta(p).value_or(""));
  }
  return RispostaPiano(Piano::Esegui(*coordinatore_, richiesta), false);
}

}  // namespace torvin
