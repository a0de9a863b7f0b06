#pragma once
// What the self-test changes on the machine, recorded before each change in a recovery file of
// the data folder (written whole and swapped in, so a kill never leaves half a record), so that
// the next start of the program puts back what a killed run left. A run holds the self-test's
// lock for its whole length: the lock dies with the process, so a recovery file whose lock can be
// taken belongs to a run that is gone. The data folder is one the user can write, and the
// self-test runs as administrator: the lock, the record and its swap are opened as themselves,
// never through a link (engine/base/file_nostri.h).

#include "engine/base/file_nostri.h"
#include "engine/base/json.h"
#include "engine/base/sostituibile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace torvin::Collaudo {

// "collaudo-ripristino.json" and "collaudo-in-corso" in the data folder.
std::string FileDiRipristino();
std::string FileDelBlocco();

// The self-test's lock, held while the object lives; empty when another process holds it, or
// when it is refused: a link or anything not ours where the lock, the record or its swap should
// be, or a data folder that is a link while the process has administrator rights.
class Blocco {
 public:
  static Blocco Prendi();
  explicit operator bool() const { return static_cast<bool>(tenuto_); }
  // Why it was refused; empty when it is held, or held by another run.
  const std::string& Rifiuto() const { return rifiuto_; }

 private:
  std::shared_ptr<void> tenuto_;
  std::string rifiuto_;
};

// At every start of the program: when no run holds the lock, a swap file that a killed run left
// half-done goes, and each entry of a recovery file left behind is put back and dropped; what
// cannot be put back yet (the firewall without administrator rights, a folder another program
// holds open) stays for a later start. Entries that name the same thing are merged first, the
// oldest kept, since it holds the state from before any run; an entry that cannot be acted on (an
// unknown kind, fields of the wrong shape, a link where a thing of ours should be) is dropped at
// once; a record that names more things than a run records (VociMassime) is set aside unplayed,
// as one too large is. Nothing happens while a run is alive.
void RimettiRimasti();
// The same, for a caller that already holds the lock; says what it dropped without putting it
// back, what it kept for a later start, and what it removed that no run would otherwise tell (a
// Recycle Bin record left without its item), one text each, so that the self-test reports them.
struct Rimessi {
  std::vector<std::string> Scartate;
  std::vector<std::string> Rimandate;
  std::vector<std::string> Detti;
};
Rimessi RimettiRimastiSottoBlocco();

// The most things a record names: one of each kind an area records, and the run folders of runs
// whose folder could not be removed yet. A run records no more; a record that names more is not
// one a run wrote.
inline constexpr std::size_t VociMassime = 64;
// The thing an entry names: its kind, for a run folder its name, for the Recycle Bin area the
// entries its moves became. Entries with one key are one.
std::string Chiave(const Json& voce);
// The entries with one of each key, the first of each, in their order.
std::vector<Json> Unite(const std::vector<Json>& voci);

// Thrown by the playback of an entry that cannot be acted on: it is reported and dropped, where
// an entry that merely cannot be put back yet stays.
class Scartata : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One recorded change. The constructor adds the entry to the recovery file before the area
// changes anything (and throws when it cannot: the change must then not be made); the destructor
// drops it once the area has put the thing back.
class Promemoria {
 public:
  explicit Promemoria(Json voce);
  ~Promemoria();
  Promemoria(const Promemoria&) = delete;
  Promemoria& operator=(const Promemoria&) = delete;

  // Puts the thing back as recorded (what a start after a kill would do); the entry is dropped
  // by the destructor, unless the thing could not be put back now: then it stays for a later
  // start, which tries again (Scartata, for an entry that cannot be acted on, drops it).
  bool Rimetti();
  // The same; what it removed that the report names is added to `detti`.
  bool Rimetti(std::vector<std::string>& detti);
  // The entry as the area knows it now (the Recycle Bin entries its moves became), in the record
  // before the area goes on; throws when it cannot be written.
  void Aggiorna(Json voce);
  // Keeps the entry for a later start.
  void Resta();

 private:
  std::uint64_t numero_;
  Json voce_;
};

// The recorded entries, by "cosa": how each is put back after a kill. True when it is back;
// throws Scartata for an entry that cannot be acted on. What it removed that the report names is
// added to `detti`.
bool RimettiVoce(const Json& voce, std::vector<std::string>& detti);

// The member of an entry; throws Scartata when it is missing.
const Json& Campo(const Json& voce, const char* chiave);
// Whether a folder of ours is gone, from what removing it answered: gone, never there, or not
// ours and so left alone. Throws Scartata for a link standing there; false when the system
// refused (a later start tries again).
bool Tolta(const File::Nostro& esito);

// A file's former bytes as a record holds them, read as a start reads the file: base64, or null
// when there is none, or one past the bound (set aside, as any start sets it aside). Throws when a
// file there cannot be read, or a link or anything else stands in its place: it could not be put
// back, nor is it ours to change.
Json ComeEra(const std::string& percorso);
// Puts such a file back: its bytes written, or the file removed; false when the write fails.
// Throws Scartata when the record is not of that form, or a link stands at the path.
bool RimettiFile(const std::string& percorso, const Json& comeEra);

// A moment of a run: right after an area made a recorded change, or between two steps of one (a
// folder made and its mark, a record written and swapped in). Nothing happens in the program; a
// test puts a stand-in here to stop a run exactly there.
struct Sosta {
  virtual ~Sosta() = default;
  virtual void DopoIlCambio(const std::string& cosa) const = 0;
  static const Sosta& Attuale();
};
using SostaSostituita = Sostituzione<Sosta>;
void DopoIlCambio(const std::string& cosa);

}  // namespace torvin::Collaudo
