// Engine areas: display paths and how findings add up.

#include "engine/ambiente.h"
#include "engine/cestino.h"
#include "engine/file.h"
#include "engine/formato.h"
#include "engine/percorsi.h"
#include "engine/ritrovamento.h"
#include "selfcheck/aree.h"
#include "selfcheck/collaudo.h"

#include <algorithm>

namespace torvin::Collaudo {

void Cestino() {
  const std::string profilo = Ambiente::Attuale().Cartella(CartellaNota::Profilo);
  const std::string cartella = torvin::Percorsi::Unisci(profilo, "torvin-collaudo-cestino");
  // A folder of that name that is not ours stays untouched: the area does not run.
  if (!CreaCartellaNostra(cartella)) {
    Fallisci("cestino: non riesco a preparare la prova", "non riesco a creare " + cartella);
    return;
  }
  struct Rimuovi {
    const std::string& c;
    ~Rimuovi() { RimuoviCartellaNostra(c); }
  } allaFine{cartella};

  const std::string file = torvin::Percorsi::Unisci(cartella, "da-cestinare.txt");
  if (!File::Scrivi(file, "ciao")) throw std::runtime_error("non riesco a scrivere " + file);

  const torvin::Cestino::Esito esito = torvin::Cestino::Sposta({file});
  Verifica("cestino: il file è stato spostato", esito.Spostati.size() == 1 && esito.Falliti.empty(),
           "ok = " + std::to_string(esito.Spostati.size()) + ", falliti = " + std::to_string(esito.Falliti.size()));
  Verifica("cestino: non è più al suo posto", !File::EsisteFile(file), "il file è ancora lì");
  if (esito.Spostati.size() != 1) return;
  const auto& dove = esito.Spostati.front().Cestino;
  Verifica("cestino: so dove è finito", dove.has_value(), "scheda $I non trovata o illeggibile");
  if (!dove) return;
  const auto errore = torvin::Cestino::Ripristina(file, dove);
  Verifica("cestino: rimesso a posto", !errore, errore.value_or(""));
  const auto contenuto = File::Leggi(file);
  Verifica("cestino: il contenuto è intatto", contenuto && *contenuto == "ciao",
           contenuto ? "contenuto diverso" : "il file non è tornato");
}

void Percorsi() {
  const std::string profilo = Ambiente::Attuale().Cartella(CartellaNota::Profilo);
  const std::string p = torvin::Percorsi::Unisci(torvin::Percorsi::Unisci(profilo, "Desktop"), "prova.txt");
  const std::string q = Formato::Tilde(p);
  Verifica("percorsi: la cartella utente diventa ~", !q.empty() && q.front() == '~', q);
  Verifica("percorsi: nel contratto la barra è dritta", q.find('\\') == std::string::npos, q);
  const std::string indietro = Formato::Espandi(q);
  Verifica("percorsi: andata e ritorno", indietro == p, q + " -> " + indietro);
  std::string rovesciata = q;
  std::replace(rovesciata.begin(), rovesciata.end(), '/', '\\');
  Verifica("percorsi: accetto anche la barra rovesciata", Formato::Espandi(rovesciata) == p, q);
}

namespace {

GruppoPtr Gruppo(std::int64_t peso, std::vector<std::string> percorsi) {
  auto g = std::make_shared<torvin::Gruppo>();
  g->Peso = peso;
  g->Percorsi = std::move(percorsi);
  return g;
}

Ritrovamento DiProgrammi(std::vector<GruppoPtr> gruppi) {
  Ritrovamento r("x", "x", "report", "");
  r.Tipo = "apps";
  r.Gruppi = std::move(gruppi);
  return r;
}

}  // namespace

void Conti() {
  const auto totale = [](const Ritrovamento& r) { return r.Totale(); };

  const auto stessa = totale(DiProgrammi({Gruppo(100, {"C:\\Programmi\\Adobe"}), Gruppo(100, {"C:\\Programmi\\Adobe"})}));
  Verifica("conti: la stessa cartella non si conta due volte", stessa == 100,
           "totale " + std::to_string(stessa) + " invece di 100");

  const auto dentro =
      totale(DiProgrammi({Gruppo(100, {"C:\\Programmi\\Adobe"}), Gruppo(30, {"C:\\Programmi\\Adobe\\Premiere"})}));
  Verifica("conti: quello che sta dentro non si aggiunge", dentro == 100,
           "totale " + std::to_string(dentro) + " invece di 100");

  const auto due = totale(DiProgrammi({Gruppo(100, {"C:\\Programmi\\Adobe"}), Gruppo(30, {"C:\\Programmi\\Adobex"})}));
  Verifica("conti: due cartelle diverse restano due", due == 130,
           "totale " + std::to_string(due) + " invece di 130: \"Adobex\" scambiata per dentro \"Adobe\"");

  Ritrovamento file("x", "x", "delete", "");
  file.Voci = {{"C:\\a\\cache", 50, 0}, {"C:\\a\\cache", 50, 0}, {"C:\\b", 7, 0}};
  const auto elenchi = totale(file);
  Verifica("conti: vale anche per gli elenchi di file", elenchi == 57,
           "totale " + std::to_string(elenchi) + " invece di 57");

  Ritrovamento duplicati("d", "d", "delete", "");
  duplicati.Gruppi = {Gruppo(10, {"a", "b", "c"})};
  const auto spreco = totale(duplicati);
  Verifica("conti: i duplicati contano ancora lo spreco", spreco == 20,
           "totale " + std::to_string(spreco) + " invece di 20");

  Informa("conti: i controlli sui residui dei programmi non sono ancora disponibili in questa versione");
}

}  // namespace torvin::Collaudo
