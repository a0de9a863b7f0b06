/*
 * Turns a code of the refusal list into the text and values a reply carries, and writes them into
 * a JSON reply. When no text is given, the row's source chooses it. ScriviRifiuto places the text
 * beside the code and values, and ErroreJson uses it for a whole error object.
 */
#include "engine/rifiuto.h"

#include "engine/base/file_nostri.h"
#include "engine/lingua.h"

namespace torvin {

Rifiuto::Rifiuto(torvin::Codice codice, std::vector<std::string> valori)
    : Id(codice.Testo()), Valori(std::move(valori)) {
  const VoceRifiuto& voce = codice.Voce();
  // A Dato row made without its text says its code rather than nothing.
  Testo = voce.Da == Fonte::Chiave  ? Lingua::FormattaSenzaAttesa(voce.Testo, Valori)
          : voce.Da == Fonte::Fisso ? Lingua::Componi(voce.Testo, Valori)
                                    : std::string(voce.Codice);
}

Rifiuto::Rifiuto(torvin::Codice codice, std::string testo, std::vector<std::string> valori)
    : Id(codice.Testo()), Testo(std::move(testo)), Valori(std::move(valori)) {}

void ScriviRifiuto(Json& risposta, std::string_view chiave, const Rifiuto& rifiuto) {
  const bool err = chiave == "err";
  const std::string k(chiave);
  risposta[k] = rifiuto.Testo;
  // For "err" the code goes under "codice"; otherwise a key "nota" gives "nota", "nota_codice" and
  // "nota_valori".
  risposta[err ? "codice" : k + "_codice"] = std::string(rifiuto.Id);
  if (rifiuto.Valori.empty()) return;
  Json valori = Json::array();
  for (const std::string& v : rifiuto.Valori) valori.push_back(v);
  risposta[err ? "valori" : k + "_valori"] = std::move(valori);
}

Json ErroreJson(const Rifiuto& rifiuto) {
  Json errore = Json::object();
  ScriviRifiuto(errore, "err", rifiuto);
  return errore;
}

Rifiuto RifiutoDi(const File::Nostro& esito) {
  switch (esito.Come) {
    // Each case uses the file layer's text both as the refusal's text and as its single value.
    case File::Esito::Collegamento: return Rifiuto("file.collegamento", esito.Errore, {esito.Errore});
    case File::Esito::Estraneo: return Rifiuto("file.estraneo", esito.Errore, {esito.Errore});
    case File::Esito::Assente: return Rifiuto("file.assente", esito.Errore, {esito.Errore});
    case File::Esito::TroppoGrande: return Rifiuto("file.troppo_grande", esito.Errore, {esito.Errore});
    // Fatto and Fallito fall through to file.fallito.
    case File::Esito::Fatto:
    case File::Esito::Fallito: break;
  }
  return Rifiuto("file.fallito", esito.Errore, {esito.Errore});
}

}  // namespace torvin
