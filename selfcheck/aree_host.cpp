// Host areas: the language choice and the text table.

#include "engine/base/json.h"
#include "engine/lingua.h"
#include "engine/testi_tabella.h"
#include "selfcheck/aree.h"
#include "selfcheck/collaudo.h"
#include "selfcheck/ripristino_lingua.h"

namespace torvin::Collaudo {

void Lingua() {
  RipristinoLingua ripristino;
  const std::string k0 = ripristino.Codice();
  const Json elenco = torvin::Lingua::Elenco();
  const std::size_t offerte = elenco.contains("lingue") && elenco["lingue"].is_array() ? elenco["lingue"].size() : 0;

  Verifica("lingua: se ne offre piu' d'una", offerte > 1, std::to_string(offerte));
  Verifica("lingua: quella di adesso e' fra quelle offerte", torvin::Lingua::Disponibile(k0), k0);

  const bool rifiutata = !torvin::Lingua::Imposta("klingon");
  Verifica("lingua: una sconosciuta viene rifiutata", rifiutata && torvin::Lingua::Corrente() == k0,
           "accettata, o ha cambiato quella corrente");

  const bool inglese = torvin::Lingua::Imposta("en");
  Verifica("lingua: sceglierne una funziona", inglese && torvin::Lingua::Corrente() == "en", torvin::Lingua::Corrente());

  const std::string tradotta = torvin::Lingua::Testo("pag.impostazioni");
  Verifica("lingua: il motore traduce le proprie scritte", tradotta == "Settings", tradotta);

  const bool italiano = torvin::Lingua::Imposta("it");
  const std::string tornata = torvin::Lingua::Testo("pag.impostazioni");
  Verifica("lingua: tornando indietro torna anche la scritta", italiano && tornata == "Impostazioni", tornata);

  Verifica("lingua: una voce che non c'e' resta visibile",
           torvin::Lingua::Testo("questa.non.esiste") == "questa.non.esiste", "torna vuota: a schermo non si noterebbe");

  const Json dichiarate = torvin::Lingua::Elenco();
  const bool dichiara = dichiarate.is_object() && dichiarate.contains("lingua") && !dichiarate["lingua"].is_null() &&
                        dichiarate.contains("lingue") && dichiarate["lingue"].is_array() &&
                        dichiarate["lingue"].size() > 1;
  Verifica("lingua: il motore dichiara quali conosce", dichiara, TestoJson(dichiarate));

  const std::vector<std::string> mancanti = SenzaInglese();
  std::string primeSei;
  for (std::size_t i = 0; i < mancanti.size() && i < 6; ++i) primeSei += (i ? ", " : "") + mancanti[i];
  Verifica("lingua: ogni voce italiana ha la sua inglese", mancanti.empty(),
           std::to_string(mancanti.size()) + " senza traduzione: " + primeSei);

  Informa(std::to_string(offerte) + " lingue, " + std::to_string(NumeroTesti) + " voci nel motore; adesso: " +
          torvin::Lingua::Corrente());
}

}  // namespace torvin::Collaudo
