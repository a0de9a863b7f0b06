#pragma once
// The program's data folder, where it keeps its own files, and the action journal
// "registro.jsonl" in it: one compact JSON object per line for every move to the Recycle Bin
// and every uninstall note, so that moves can be listed and undone.

#include "engine/cestino.h"
#include "engine/base/file_nostri.h"
#include "engine/base/json.h"
#include "engine/rifiuto.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvin::Registro {

// "TorvinLustrex" in the user's local application data; created by its first writer.
std::string CartellaDati();
// Makes the data folder when it is missing; every writer of a file there calls it first, and
// writes the file as one of ours (engine/base/file_nostri.h). While the process has administrator
// rights a data folder that is a link or junction is refused: the user can make one, and every
// file written there would land where it points.
File::Nostro PreparaCartellaDati();

// Held across every read, append and rewrite of the journal file within this process. Appends
// and rewrites also take the lock file "registro.blocco" in the data folder, which binds every
// process of the program (two windows): a rewrite never drops a line another process appended.
std::mutex& Blocco();
// How long a writer waits for another process to end its turn on the journal; past it the write
// is given up and says so. A test shortens it with Sostituzione<Attesa>.
struct Attesa {
  std::chrono::milliseconds Turno{10000};
};

// What a test may run after each line of an entry is written: false stops the write there, as a
// full disk or a power cut would, with the lines before it in the journal.
struct DopoLaRiga {
  std::function<bool(std::size_t scritte)> Prosegui;
};

// One request's record, begun before anything it records is done: a move that could not be
// journalled could not be undone from the program, so a mover begins this first and moves nothing
// when it cannot. Beginning checks that the journal can be written and makes the request's side
// file "registro-in-corso-<id>.jsonl" in the data folder, held by this process; each move is
// added to it, flushed, before it happens, and a move whose line could not be written does not
// happen; the end folds it into one journal entry and deletes it. A request that never ends (the
// process killed, a power cut) leaves the side file, which the next reader of the journal folds in
// as an entry marked "interrotta", keeping only the lines whose file reached the Recycle Bin.
// Files are ours, opened as themselves, never through a link.
class Aperto {
 public:
  static Aperto Apri();
  Aperto() = default;
  Aperto(Aperto&&) noexcept = default;
  Aperto& operator=(Aperto&&) = delete;
  // A request that ends without its entry (an exception) folds what it moved at once.
  ~Aperto();
  explicit operator bool() const { return static_cast<bool>(corso_); }
  // Why it is not open, or why the last line or entry was not written; with its code
  // ("registro.occupato": another process kept the journal past the wait; "registro.non_scritto":
  // the system refused the write).
  const std::string& Errore() const { return errore_; }
  Rifiuto Perche() const { return Rifiuto(codice_, {errore_}); }
  // Records one path right before its move, flushed. False when the line could not be written
  // whole: then the path must not move, nor anything after it.
  [[nodiscard]] bool Aggiungi(const std::string& percorso, const Elenco::Identita& cartella, std::int64_t byte);
  // Appends the entry, on a line of its own, flushed; none when its whole line was written, else
  // why not.
  std::optional<std::string> Accoda(const Json& voce);
  // Journals the request's moves as its entry: one item per moved path, with the Recycle Bin entry
  // it became and the identity of the folder it left ("cartella", when known). Written, the side
  // file goes; not written, it stays for the next reader of the journal to fold in.
  std::optional<std::string> Scrivi(const std::string& azione, const std::vector<Cestino::Spostato>& spostati,
                                    std::int64_t byte);

 private:
  File::Tenuto corso_;
  std::string id_;
  std::size_t aggiunti_ = 0;
  std::string errore_;
  torvin::Codice codice_ = "registro.non_scritto";
};

// Folds into the journal every side file whose request no process runs any more: of a request's
// moves, those whose file is in the Recycle Bin and that no line of the request lists yet (a
// request's lines name it in "richiesta", or by their id); of a restore, the marks of the items it
// put back. A side file goes only once all it holds is in the journal.
void RaccogliInterrotte();

// What a start does first: the replace temporaries a killed process left in the data folder go
// (never one that another process of the program is writing now), and the side files are folded in.
void AllAvvio();

// The same, for a caller with nothing to hold back: a failure is ignored (what the entry records
// has already happened).
void Scrivi(const std::string& azione, const std::vector<Cestino::Spostato>& spostati, std::int64_t byte);
// Journals a note: "tot" 0, "nota" true, one item per line.
void Annota(const std::string& azione, const std::vector<std::string>& righe);
// Appends one entry; a failure is ignored.
void Accoda(const Json& voce);
// The journal is read from its end: only its last lines are ever shown or restorable, and nothing
// before them is read, however long the file.
inline constexpr std::size_t RigheLette = 200;

// What a reader of the journal gets: the entries of its last 200 lines, newest first (unreadable
// lines skipped, and a line past the bound passed over unread), and whether older lines stand
// before them. When something other than a file of
// ours stands where the journal belongs (a link, a folder), no entry and the text that says so;
// a missing or unreadable journal has no entries.
struct Ultime {
  Json Voci = Json::array();
  bool Precedenti = false;
  std::optional<torvin::Rifiuto> Rifiuto;
};
Ultime LeggiUltime();
// The entries alone.
Json Leggi();
// The newest entry among the last 200 lines whose "id" is that text, or the refusal as above.
struct Trovata {
  std::optional<Json> Voce;
  std::optional<torvin::Rifiuto> Rifiuto;
};
Trovata Trova(std::string_view id);

// A journal item's path ("orig" or "trash") exactly as it was written. A name that is not valid
// Unicode (a lone surrogate, which Windows names may hold) leaves the JSON text with U+FFFD in
// its place, so the item also keeps the exact bytes, percent-encoded, under the key with
// "_esatto" added; the reader takes them back. None when neither key is there (or either is null);
// a path of another kind than text, or an exact form that does not decode, throws.
std::optional<std::string> PercorsoEsatto(const Json& elemento, std::string_view chiave);

// The identity of the folder a journal item left, as the move recorded it under "cartella"; none
// for a line written without it. A value that is not one throws: the line cannot say where its
// item may go back.
std::optional<Elenco::Identita> CartellaDi(const Json& elemento);

// What a restore of one entry came to; the route words it.
struct Ripristinata {
  enum class Come {
    Fatto,            // every item asked for was tried: back, or why not
    Rifiutato,        // the journal could not be read or taken its turn on (Perche): nothing moved
    NonTrovata,       // no entry of that id among the last 200 lines, or one without "items"
    IndiceNonValido,  // "index" outside the entry's items
    Illeggibile,      // an item asked for cannot say where it goes: nothing moved
  };
  struct Mancato {
    std::string Nome;  // the file name of the place it goes back to
    torvin::Rifiuto Perche;
  };
  Come Esito = Come::Fatto;
  std::optional<torvin::Rifiuto> Perche;
  int Rimessi = 0;
  std::vector<Mancato> Mancati;  // in the order they were tried
  // Items back whose marks could not be written: the restore's side file keeps them for the next
  // reader of the journal.
  std::optional<torvin::Rifiuto> Segni;
};
// Puts back the items of the entry `op` (all, or the one at `indice`) and marks them restored.
// The entry is read and its marks rewritten under the journal's turn, so that two restores of one
// entry (two windows) put back and count each item once; the items are claimed in a side file,
// each noted there right before it moves, so that a restore stopped anywhere leaves every item
// that is back marked after the next start.
Ripristinata Ripristina(std::string_view op, std::optional<std::int64_t> indice);

// Rewrites the file line by line into a new one swapped in its place: the newest line among the
// last 200 whose "id" is a key becomes that key's entry, every other line that reads as an entry
// is copied as its bytes, and lines that do not (empty, not JSON, not an object) are dropped. A
// line past the bound (LimiteRiga) is never parsed: it is copied as its bytes, in pieces, so that
// what it may hold stays in the file. Memory holds the last lines and one buffer, whatever the file's length. A failure leaves the
// file as it was; the result says why.
File::Nostro Riscrivi(const std::map<std::string, Json>& sostituzioni);

}  // namespace torvin::Registro
