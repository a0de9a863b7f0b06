// The routes of the action journal: listing it, and putting back what an action moved.

#include "host/api/api.h"

#include "engine/registro.h"

#include <optional>

namespace torvin {

Risposta Api::Log(const Json&) {
  Registro::Ultime ultime = Registro::LeggiUltime();
  if (ultime.Rifiuto) return {Errore(*ultime.Rifiuto), 409};
  Json risposta = Json::object();
  risposta["ops"] = std::move(ultime.Voci);
  // The page says when it shows only the newest of a longer journal.
  risposta["precedenti"] = ultime.Precedenti;
  return {std::move(risposta), 200};
}

Risposta Api::RipristinaOperazione(const Json& corpo) {
  const std::optional<int> indice = LeggiIntero(corpo, "index");
  const Registro::Ripristinata fatto = Registro::Ripristina(LeggiTesto(corpo, "op").value_or(""), indice);
  switch (fatto.Esito) {
    case Registro::Ripristinata::Come::Rifiutato:
      return {Errore(*fatto.Perche), 409};
    case Registro::Ripristinata::Come::NonTrovata:
      return {Errore(Rifiuto("api.operazione_non_trovata")), 400};
    case Registro::Ripristinata::Come::IndiceNonValido:
      return {Errore(Rifiuto("api.indice_non_valido")), 400};
    case Registro::Ripristinata::Come::Illeggibile:
      return {Errore(Rifiuto("api.operazione_illeggibile")), 400};
    case Registro::Ripristinata::Come::Fatto:
      break;
  }

  // Each message with its code beside it: "errs" keeps its texts, "errs_codici" says, position by
  // position, {"codice", "valori"}: the file name first, then what the reason's places hold.
  std::vector<std::string> errori;
  Json codici = Json::array();
  const auto aggiungi = [&](std::string testo, const Rifiuto& perche, std::vector<std::string> valori) {
    errori.push_back(std::move(testo));
    valori.insert(valori.end(), perche.Valori.begin(), perche.Valori.end());
    Json codice = Json::object();
    codice["codice"] = std::string(perche.Id);
    codice["valori"] = ListaJson(valori);
    codici.push_back(std::move(codice));
  };
  for (const auto& mancato : fatto.Mancati) {
    if (errori.size() >= 5) break;
    aggiungi(mancato.Nome + ": " + mancato.Perche.Testo, mancato.Perche, {mancato.Nome});
  }
  // Files back in place whose line still says otherwise: the user is told, the files stay.
  if (fatto.Segni) aggiungi(fatto.Segni->Testo, *fatto.Segni, {});
  coordinatore_->Cambiato();

  Json risposta = Json::object();
  risposta["ok"] = fatto.Rimessi;
  if (!errori.empty()) {
    risposta["errs"] = ListaJson(errori);
    risposta["errs_codici"] = std::move(codici);
  }
  return {std::move(risposta), 200};
}

}  // namespace torvin
