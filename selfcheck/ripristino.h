#pragma once
// What the self-test changes on the machine, recorded before each change in a recovery file of
// the data folder (written whole and swapped in, so a kill never leaves half a record), so that
// the next start of the program puts back what a killed run left. A run holds the self-test's
// lock for its whole length: the lock dies with the process, so a recovery file whose lock can be
// taken belongs to a run that is gone.

#include "engine/base/json.h"
#include "engine/base/sostituibile.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace torvin::Collaudo {

// "collaudo-ripristino.json" and "collaudo-in-corso" in the data folder.
std::string FileDiRipristino();
std::string FileDelBlocco();

// The self-test's lock, held while the object lives; empty when another process holds it.
class Blocco {
 public:
  static Blocco Prendi();
  explicit operator bool() const { return static_cast<bool>(tenuto_); }

 private:
  std::shared_ptr<void> tenuto_;
};

// At every start of the program: when no run holds the lock, each entry of a recovery file left
// behind is put back and dropped; what cannot be put back yet (the firewall without
// administrator rights) stays for a later start. Nothing happens while a run is alive.
void RimettiRimasti();
// The same, for a caller that already holds the lock.
void RimettiRimastiSottoBlocco();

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
  // by the destructor.
  bool Rimetti() const;

 private:
  std::uint64_t numero_;
  Json voce_;
};

// The recorded entries, by "cosa": how each is put back after a kill. True when it is back.
bool RimettiVoce(const Json& voce);

// A file's former bytes as a record holds them: base64, or null when there was no file.
Json ComeEra(const std::optional<std::string>& byte);
// Puts such a file back: its bytes written, or the file removed; false when the record is not of
// that form or the write fails.
bool RimettiFile(const std::string& percorso, const Json& comeEra);

// The moment right after an area made a recorded change. Nothing happens in the program; a test
// puts a stand-in here to stop a run exactly there.
struct Sosta {
  virtual ~Sosta() = default;
  virtual void DopoIlCambio(const std::string& cosa) const = 0;
  static const Sosta& Attuale();
};
using SostaSostituita = Sostituzione<Sosta>;
void DopoIlCambio(const std::string& cosa);

// The platform half of the lock: the file opened for this process alone (deleted when closed,
// where the system can); null when another process has it.
std::shared_ptr<void> ApriEsclusivo(const std::string& percorso);

}  // namespace torvin::Collaudo
