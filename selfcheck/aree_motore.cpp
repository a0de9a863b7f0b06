// Engine areas: duplicates, large files, the Recycle Bin, display paths, measuring versus
// walking, and how findings add up (leftover folders included).

#include "engine/base/ambiente.h"
#include "engine/annullamento.h"
#include "engine/camminata.h"
#include "engine/cestino.h"
#include "engine/cestino_sistema.h"
#include "engine/base/file.h"
#include "engine/sezioni/duplicati.h"
#include "engine/formato.h"
#include "engine/sezioni/grandi.h"
#include "engine/impostazioni.h"
#include "engine/base/percorsi.h"
#include "engine/ritrovamento.h"
#include "engine/sezioni/residui.h"
#include "engine/base/unicode.h"
#include "selfcheck/aree.h"
#include "selfcheck/collaudo.h"
#include "selfcheck/ripristino.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace torvin::Collaudo {

namespace {

// Progress callback that throws away every message, so the scans run silently.
void Niente(const std::string&) {}

// The Recycle Bin area's folder in the profile and its two test files, at fixed names.
struct ProvaCestino {
  // Fixed folder under the profile. RimettiCestino removes it only when it carries the marker
  // file.
  std::string cartella;
  std::string file;   // moved to the Recycle Bin and put back
  std::string lungo;  // past 260 characters
};

// Only builds the paths and never touches the disk, so both the area and the restore get exactly
// the same names.
ProvaCestino DelCestino(const std::string& profilo) {
  ProvaCestino p;
  p.cartella = torvin::Percorsi::Unisci(profilo, "torvin-collaudo-cestino");
  p.file = torvin::Percorsi::Unisci(p.cartella, "da-cestinare.txt");
  // Components of 40 'p' characters are added until the folder path reaches 300 characters. For
  // example, a 34-character folder needs 7 components (34 + 7 × 41 = 321), so `lungo` is always
  // past 260.
  std::string profondo = p.cartella;
  while (profondo.size() < 300) profondo = torvin::Percorsi::Unisci(profondo, std::string(40, 'p'));
  p.lungo = torvin::Percorsi::Unisci(profondo, "lontano.txt");
  return p;
}

// Both test files get this text. The cleanup treats a Recycle Bin entry as ours only when its item
// still holds exactly this text.
constexpr std::string_view TestoDaCestinare = "ciao";

// Takes out of the Recycle Bin (under wine, the desktop trash) the entries whose record names one
// of the test files and that hold the test text: nothing else that lies there is ours.
void TogliDalCestino(const ProvaCestino& p) {
  // Ours means the recorded origin is one of the two test paths (case-insensitive) and the item
  // reads back as exactly the test text.
  const auto nostra = [&](const std::string& percorso, const std::string& elemento) {
    if (!UgualeIC(percorso, p.file) && !UgualeIC(percorso, p.lungo)) return false;
    std::string byte;
    return File::LeggiNostro(elemento, byte) && byte == TestoDaCestinare;
  };
  for (const auto& [record, scheda] : torvin::Cestino::Fotografia()) {
    // The record is deleted only after its item has gone. If deleting the item fails, the pair
    // stays whole instead of leaving a record that points at nothing.
    if (nostra(scheda.Origine, scheda.PercorsoR) && File::EliminaNostro(scheda.PercorsoR)) File::EliminaNostro(record);
  }
  namespace S = torvin::Cestino::Sistema;
  for (const auto& [record, scheda] : torvin::Cestino::FotografiaDesktop()) {
    // Desktop trash origins are Unix paths. An origin with no Windows form cannot be one of ours,
    // so it is skipped.
    const std::optional<std::string> windows = S::DaPercorsoUnix(scheda.Origine);
    if (windows && nostra(*windows, scheda.PercorsoR) && File::EliminaNostro(scheda.PercorsoR)) File::EliminaNostro(record);
  }
}

// The Recycle Bin entries the area's moves became, as its record names them: one a move at most.
std::vector<std::string> NelCestino(const Json& voce) {
  // A record with no "nel_cestino" means no move got as far as being written down, so there is
  // nothing to clean.
  if (!voce.is_object() || !voce.contains("nel_cestino")) return {};
  const Json& elenco = voce["nel_cestino"];
  // The area writes at most one entry per move, and there are two moves. Anything longer, or any
  // element that is not a string, throws Scartata, which rejects the whole record.
  if (!elenco.is_array() || elenco.size() > 2 ||
      !std::all_of(elenco.begin(), elenco.end(), [](const Json& e) { return e.is_string(); })) {
    throw Scartata("\"nel_cestino\" non e' un elenco di al piu' due percorsi");
  }
  return elenco.get<std::vector<std::string>>();
}

// Takes out the records of the area's own moves whose item has left the Recycle Bin (a restore
// killed between moving it back and removing its record): a record goes only when its item is one
// the area recorded, it names one of the test files, and nothing stands where its item was.
// False when one of them could not be removed.
bool TogliSchedeSole(const ProvaCestino& p, const std::vector<std::string>& elementi, std::vector<std::string>& detti) {
  // Nothing recorded: no snapshot is read and the result is success.
  if (elementi.empty()) return true;
  bool tutte = true;
  const auto togli = [&](const std::string& record, const std::string& origine, const std::string& elemento, bool esatto) {
    const bool registrato = std::any_of(elementi.begin(), elementi.end(), [&](const std::string& e) {
      return esatto ? e == elemento : UgualeIC(e, elemento);
    });
    // All three conditions must hold: the item is one the area recorded, the origin is a test
    // file, and nothing exists at the item's path.
    if (!registrato || (!UgualeIC(origine, p.file) && !UgualeIC(origine, p.lungo))) return;
    // Any outcome other than Assente (present, or an error while checking) keeps the record, so a
    // record is never dropped for an item that might still be there.
    if (File::FileSemplice(elemento).Come != File::Esito::Assente) return;
    // A failed deletion clears `tutte` but the loop continues, so the other records still get
    // their chance.
    if (File::EliminaNostro(record)) {
      detti.push_back("scheda del Cestino rimasta senza il suo file da un collaudo interrotto, tolta: " + record);
    } else {
      tutte = false;
    }
  };
  // Windows Recycle Bin paths are compared case-insensitively. The desktop trash below passes
  // `true` to get an exact comparison.
  for (const auto& [record, scheda] : torvin::Cestino::Fotografia()) togli(record, scheda.Origine, scheda.PercorsoR, false);
  namespace S = torvin::Cestino::Sistema;
  for (const auto& [record, scheda] : torvin::Cestino::FotografiaDesktop()) {
    // Unix names are exact.
    if (const std::optional<std::string> windows = S::DaPercorsoUnix(scheda.Origine)) togli(record, *windows, scheda.PercorsoR, true);
  }
  return tutte;
}

// Adds the entries a move became to the record's list; false when it became none.
bool Annota(const torvin::Cestino::Esito& esito, Json& nelCestino) {
  // Only moves that report a Recycle Bin location add an entry. Two moves with one location
  // between them grow the list by one and return true.
  const std::size_t prima = nelCestino.size();
  for (const auto& spostato : esito.Spostati) {
    if (spostato.Cestino) nelCestino.push_back(*spostato.Cestino);
  }
  return nelCestino.size() > prima;
}

}  // namespace

// Three identical 6291456-byte files are made, one of them one folder down. d.bin has the same
// size but different bytes. p1/p2 are an identical 1024-byte pair that the checks expect not to
// form a group.
void Duplicati(const std::string& cartellaProva) {
  const std::string dup = torvin::Percorsi::Unisci(cartellaProva, "dup");
  const std::string sotto = torvin::Percorsi::Unisci(dup, "sotto");
  CreaCartelleDiProva(sotto);
  const std::string a = ByteCasuali(6291456, 1);
  for (const auto& percorso : {torvin::Percorsi::Unisci(dup, "a.bin"), torvin::Percorsi::Unisci(dup, "b.bin"),
                               torvin::Percorsi::Unisci(sotto, "c.bin")}) {
    ScriviDiProva(percorso, a);
  }
  ScriviDiProva(torvin::Percorsi::Unisci(dup, "d.bin"), ByteCasuali(6291456, 2));
  const std::string b = ByteCasuali(1024, 3);
  ScriviDiProva(torvin::Percorsi::Unisci(dup, "p1.bin"), b);
  ScriviDiProva(torvin::Percorsi::Unisci(dup, "p2.bin"), b);

  Camminata cammino;
  const RitrovamentoPtr f = Scansione::Duplicati(cammino, {dup}, Niente, Annullamento());

  Verifica("duplicati: un solo gruppo", f->Gruppi.size() == 1, "gruppi = " + std::to_string(f->Gruppi.size()));
  // Stops here when the group count is wrong, because `front()` and the later totals would
  // describe the wrong thing.
  if (f->Gruppi.size() != 1) return;
  const Gruppo& gruppo = *f->Gruppi.front();
  Verifica("duplicati: tre copie nel gruppo", gruppo.Percorsi.size() == 3,
           "copie = " + std::to_string(gruppo.Percorsi.size()));
  const bool fuori = std::none_of(gruppo.Percorsi.begin(), gruppo.Percorsi.end(),
                                  [](const std::string& p) { return p.ends_with("d.bin"); });
  Verifica("duplicati: il file diverso è fuori", fuori, Elenco(gruppo.Percorsi, true));
  const std::int64_t totale = f->Totale();
  // 12582912 = 2 × 6291456: of three copies one is kept, so the waste is two copies. That is also
  // why `Conteggio` is expected to be 2.
  Verifica("duplicati: il totale è lo spreco, non la somma", totale == 12582912,
           "totale = " + std::to_string(totale) + ", atteso 12582912");
  Verifica("duplicati: conteggio = copie in eccesso", f->Conteggio() == 2, "conteggio = " + std::to_string(f->Conteggio()));
}

void Grandi(const std::string& cartellaProva) {
  const std::string grandi = torvin::Percorsi::Unisci(cartellaProva, "grandi");
  CreaCartelleDiProva(grandi);
  // Both large files are above the threshold and piccolo.bin is below it. Only the back-dated file
  // should move from "large" to "old".
  const std::int64_t soglia = Impostazioni::SogliaGrandi();
  const int giorni = Impostazioni::Valore(Impostazioni::Leggi(), "large_age_days");
  FileDiMisura(torvin::Percorsi::Unisci(grandi, "recente.bin"), soglia + 1024);
  const std::string vecchio = torvin::Percorsi::Unisci(grandi, "vecchio.bin");
  FileDiMisura(vecchio, soglia + 2048);
  const double adesso = static_cast<double>(Ambiente::Attuale().OraUnixMs()) / 1000.0;
  // Back-dates the file by the age setting plus ten days. With a setting of 90, that is 100 ×
  // 86400 = 8640000 seconds before now.
  ImpostaUltimaScrittura(vecchio, adesso - (giorni + 10) * 86400.0);
  ScriviDiProva(torvin::Percorsi::Unisci(grandi, "piccolo.bin"), std::string(1024, '\0'));

  Camminata cammino;
  const auto [l, v] = Scansione::Grandi(cammino, {grandi}, Niente, Annullamento());
  Verifica("grandi: un solo file recente", l->Voci.size() == 1, "voci = " + std::to_string(l->Voci.size()));
  Verifica("vecchi: un solo file vecchio", v->Voci.size() == 1, "voci = " + std::to_string(v->Voci.size()));
  Verifica("grandi e vecchi sono disgiunti",
           l->Voci.size() == 1 && v->Voci.size() == 1 && l->Voci[0].Percorso != v->Voci[0].Percorso,
           "gli stessi file compaiono in tutti e due gli elenchi");
  Verifica("grandi: sola segnalazione", l->Modo == "report" && v->Modo == "report", l->Modo + " / " + v->Modo);
}

void Peso(const std::string& cartellaProva) {
  const std::string peso = torvin::Percorsi::Unisci(cartellaProva, "peso");
  const std::string bin = torvin::Percorsi::Unisci(peso, "bin");
  const std::string moduli = torvin::Percorsi::Unisci(peso, "node_modules");
  CreaCartelleDiProva(bin);
  CreaCartelleDiProva(moduli);
  FileDiMisura(torvin::Percorsi::Unisci(peso, "visibile.bin"), 1000);
  FileDiMisura(torvin::Percorsi::Unisci(bin, "nascosto.bin"), 2000);
  FileDiMisura(torvin::Percorsi::Unisci(moduli, "nascosto.bin"), 4000);

  // Dimensione must count every file under the folder: 1000 + 2000 + 4000 = 7000. The walk below
  // must see only the 1000 outside bin and node_modules.
  const std::int64_t misurati = Camminata::Dimensione(peso, Annullamento());
  Verifica("la misura conta anche le cartelle escluse dalle scansioni", misurati == 7000,
           "misurati " + std::to_string(misurati) + " invece di 7000");
  Camminata cammino;
  std::int64_t visti = 0;
  for (const VoceFile& f : cammino.File(peso, Annullamento())) visti += f.Peso;
  Verifica("la scansione invece continua a saltarle", visti == 1000,
           "la scansione ha visto " + std::to_string(visti) + " invece di 1000");
}

// The record is parsed first, so a malformed one throws before anything on disk is touched. An
// empty profile gives false without any cleanup.
bool RimettiCestino(const Json& voce, std::vector<std::string>& detti) {
  const std::vector<std::string> elementi = NelCestino(voce);
  const std::string profilo = Ambiente::Attuale().Cartella(CartellaNota::Profilo);
  if (profilo.empty()) return false;
  const ProvaCestino p = DelCestino(profilo);
  const File::Nostro stato = File::CartellaSemplice(p.cartella);
  // A link where the folder should be rejects the record instead of following the link.
  if (stato.Come == File::Esito::Collegamento) throw Scartata(stato.Errore);
  // Only what left our own marked folder: a file of that name from anyone else's is not ours.
  if (stato && File::FileSemplice(torvin::Percorsi::Unisci(p.cartella, Contrassegno))) TogliDalCestino(p);
  // The orphan records are handled even when the folder is not ours, because TogliSchedeSole
  // checks each record on its own terms.
  const bool schede = TogliSchedeSole(p, elementi, detti);
  // `schede` is already computed, so the folder removal and the record cleanup both always run.
  // The result is true only when both succeeded.
  return Tolta(RimuoviCartellaNostra(p.cartella)) && schede;
}

// The record is written before anything is created, so an interruption at any later point leaves
// something for the next start to clean.
void Cestino() {
  const ProvaCestino p = DelCestino(Ambiente::Attuale().Cartella(CartellaNota::Profilo));
  const std::string& cartella = p.cartella;
  std::optional<Promemoria> promemoria;
  try {
    promemoria.emplace(Json{{"cosa", "cestino"}});
  } catch (const std::exception& e) {
    Fallisci("cestino: non riesco a preparare la prova", e.what());
    // This return happens before `allaFine` exists, so no restore is attempted for a record that
    // was never written.
    return;
  }
  // The folder goes at the end whatever happened, and whatever of ours is left in the Recycle Bin.
  struct Rimetti {
    std::optional<Promemoria>& promemoria;
    // The destructor runs on every return below, including the early ones. It swallows exceptions
    // because a throwing destructor during unwinding would terminate the program.
    ~Rimetti() {
      try {
        std::vector<std::string> detti;
        promemoria->Rimetti(detti);
        for (const std::string& detto : detti) Informa(detto);
      } catch (...) {
      }
    }
  } allaFine{promemoria};
  // A folder of that name that is not ours stays untouched: the area does not run.
  if (const File::Nostro fatta = CreaCartellaNostra(cartella, "cestino-vuota"); !fatta) {
    // When creation fails, the destructor still runs the restore, which leaves alone a folder
    // without the marker.
    Fallisci("cestino: non riesco a preparare la prova", "non riesco a creare " + fatta.Errore);
    return;
  }

  // A path past 260 characters: the shell cannot take it as it is. Whatever happens, a file
  // reported moved is gone and one still there is reported failed.
  const std::string& lungo = p.lungo;
  CreaCartelleDiProva(torvin::Percorsi::Madre(lungo));
  ScriviDiProva(lungo, TestoDaCestinare);
  // The check below accepts either outcome of this move. It only requires the reported result to
  // match whether the file is still on disk.
  const torvin::Cestino::Esito lontano = torvin::Cestino::Sposta({lungo});
  // Each entry a move became is in the record before the restore takes it back: a restore killed
  // after moving it back leaves its record, which then names nothing, for the next start to take.
  Json nelCestino = Json::array();
  // The record is rewritten only when this move produced an entry.
  if (Annota(lontano, nelCestino)) promemoria->Aggiorna(Json{{"cosa", "cestino"}, {"nel_cestino", nelCestino}});
  const bool resta = File::EsisteFile(lungo);
  Verifica("cestino: un percorso oltre 260 caratteri non è dato per spostato se resta",
           lontano.Spostati.size() == (resta ? 0u : 1u) && lontano.Falliti.size() == (resta ? 1u : 0u),
           "spostati = " + std::to_string(lontano.Spostati.size()) + ", falliti = " + std::to_string(lontano.Falliti.size()) +
               (resta ? ", il file è ancora lì" : ", il file non c'è più"));

  const std::string& file = p.file;
  ScriviDiProva(file, TestoDaCestinare);

  const torvin::Cestino::Esito esito = torvin::Cestino::Sposta({file});
  DopoIlCambio("cestino");
  // The same record list grows by this move's entry, and the record is updated before the restore
  // is attempted.
  if (Annota(esito, nelCestino)) promemoria->Aggiorna(Json{{"cosa", "cestino"}, {"nel_cestino", nelCestino}});
  Verifica("cestino: il file è stato spostato", esito.Spostati.size() == 1 && esito.Falliti.empty(),
           "ok = " + std::to_string(esito.Spostati.size()) + ", falliti = " + std::to_string(esito.Falliti.size()));
  Verifica("cestino: non è più al suo posto", !File::EsisteFile(file), "il file è ancora lì");
  // With no move, or more than one, there is no single entry to restore. The destructor cleans up
  // whatever is left.
  if (esito.Spostati.size() != 1) return;
  const auto& dove = esito.Spostati.front().Cestino;
  Verifica("cestino: so dove è finito", dove.has_value(), "scheda $I non trovata o illeggibile");
  if (!dove) return;
  // Ripristina returns an error text, or nothing on success. The content check after it reads the
  // file back to confirm the bytes survived the round trip.
  const auto errore = torvin::Cestino::Ripristina(file, dove);
  Verifica("cestino: rimesso a posto", !errore, errore.value_or(""));
  const auto contenuto = File::LeggiNostro(file);
  Verifica("cestino: il contenuto è intatto", contenuto && *contenuto == TestoDaCestinare,
           contenuto ? "contenuto diverso" : "il file non è tornato");
}

void Percorsi() {
  const std::string profilo = Ambiente::Attuale().Cartella(CartellaNota::Profilo);
  const std::string p = torvin::Percorsi::Unisci(torvin::Percorsi::Unisci(profilo, "Desktop"), "prova.txt");
  // The display form must start with '~' and use only forward slashes. Expanding it must give back
  // exactly `p`.
  const std::string q = Formato::Tilde(p);
  Verifica("percorsi: la cartella utente diventa ~", !q.empty() && q.front() == '~', q);
  Verifica("percorsi: nel contratto la barra è dritta", q.find('\\') == std::string::npos, q);
  const std::string indietro = Formato::Espandi(q);
  Verifica("percorsi: andata e ritorno", indietro == p, q + " -> " + indietro);
  std::string rovesciata = q;
  std::replace(rovesciata.begin(), rovesciata.end(), '/', '\\');
  // The same display form written with backslashes must expand to the same path.
  Verifica("percorsi: accetto anche la barra rovesciata", Formato::Espandi(rovesciata) == p, q);
}

namespace {

// The function name hides the type, so the type is written with its namespace.
GruppoPtr Gruppo(std::int64_t peso, std::vector<std::string> percorsi) {
  auto g = std::make_shared<torvin::Gruppo>();
  g->Peso = peso;
  g->Percorsi = std::move(percorsi);
  return g;
}

// A finding of type "apps" in report mode, so its total merges identical and nested folders.
Ritrovamento DiProgrammi(std::vector<GruppoPtr> gruppi) {
  Ritrovamento r("x", "x", "report", "");
  r.Tipo = "apps";
  r.Gruppi = std::move(gruppi);
  return r;
}

}  // namespace

void Conti() {
  const auto totale = [](const Ritrovamento& r) { return r.Totale(); };

  // The same folder twice at 100 counts once: 100.
  const auto stessa = totale(DiProgrammi({Gruppo(100, {"C:\\Programmi\\Adobe"}), Gruppo(100, {"C:\\Programmi\\Adobe"})}));
  Verifica("conti: la stessa cartella non si conta due volte", stessa == 100,
           "totale " + std::to_string(stessa) + " invece di 100");

  // A folder inside another adds nothing: 100, not 130.
  const auto dentro =
      totale(DiProgrammi({Gruppo(100, {"C:\\Programmi\\Adobe"}), Gruppo(30, {"C:\\Programmi\\Adobe\\Premiere"})}));
  Verifica("conti: quello che sta dentro non si aggiunge", dentro == 100,
           "totale " + std::to_string(dentro) + " invece di 100");

  // "Adobex" only shares a prefix with "Adobe", so both count: 100 + 30 = 130.
  const auto due = totale(DiProgrammi({Gruppo(100, {"C:\\Programmi\\Adobe"}), Gruppo(30, {"C:\\Programmi\\Adobex"})}));
  Verifica("conti: due cartelle diverse restano due", due == 130,
           "totale " + std::to_string(due) + " invece di 130: \"Adobex\" scambiata per dentro \"Adobe\"");

  Ritrovamento file("x", "x", "delete", "");
  // File lists merge too: the repeated cache counts once, so 50 + 7 = 57.
  file.Voci = {{"C:\\a\\cache", 50, 0}, {"C:\\a\\cache", 50, 0}, {"C:\\b", 7, 0}};
  const auto elenchi = totale(file);
  Verifica("conti: vale anche per gli elenchi di file", elenchi == 57,
           "totale " + std::to_string(elenchi) + " invece di 57");

  Ritrovamento duplicati("d", "d", "delete", "");
  // A group of 10 with three paths keeps counting the waste, 2 × 10 = 20, instead of merging
  // paths.
  duplicati.Gruppi = {Gruppo(10, {"a", "b", "c"})};
  const auto spreco = totale(duplicati);
  Verifica("conti: i duplicati contano ancora lo spreco", spreco == 20,
           "totale " + std::to_string(spreco) + " invece di 20");

  // Dentro must accept the folder itself and anything below it, refuse a name that only shares a
  // prefix, and never match when the set is empty.
  const torvin::Residui::Insieme morto{"C:\\Users\\tizio\\AppData\\Local\\ProgrammaMorto"};
  Verifica("conti: una cache dentro un residuo si riconosce",
           torvin::Residui::Dentro(morto, "C:\\Users\\tizio\\AppData\\Local\\ProgrammaMorto\\Cache"), "non riconosciuta");
  Verifica("conti: la cartella del residuo stessa si riconosce",
           torvin::Residui::Dentro(morto, "C:\\Users\\tizio\\AppData\\Local\\ProgrammaMorto"), "non riconosciuta");
  Verifica("conti: una cartella che comincia uguale non e' dentro",
           !torvin::Residui::Dentro(morto, "C:\\Users\\tizio\\AppData\\Local\\ProgrammaMortoDavvero\\Cache"),
           "scambiata per dentro");
  Verifica("conti: senza residui non si scarta niente", !torvin::Residui::Dentro({}, "C:\\qualsiasi\\Cache"),
           "scartata a vuoto");

  // DaEvitare may throw. The error becomes a failed check instead of ending the run.
  try {
    const torvin::Residui::Insieme evitati = torvin::Residui::DaEvitare(Annullamento());
    const std::string profilo = Ambiente::Attuale().Cartella(CartellaNota::Profilo);
    std::vector<std::string> fuori;
    for (const auto& e : evitati) {
      // Each folder to avoid must start with the profile path (case-insensitive). Any that does
      // not is listed in the failure detail.
      if (!IniziaConIC(e, profilo)) fuori.push_back(e);
    }
    Verifica("conti: i residui da evitare stanno tutti dentro casa", fuori.empty(), Elenco(fuori));
    Informa(std::to_string(evitati.size()) + " cartelle che la Pulizia non riproporra'");
  } catch (const std::exception& e) {
    Fallisci("conti: elenco residui non leggibile", e.what());
  }
}

}  // namespace torvin::Collaudo
