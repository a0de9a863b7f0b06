#pragma once
// What the Recycle Bin mover asks of the system. Windows answers with the shell and the file
// system; the native build answers with a stand-in that keeps a Recycle Bin of the same layout
// under $TORVIN_MACCHINA, so the mover's own logic runs under the sanitizers too.

#include "engine/base/elenco.h"
#include "engine/rifiuto.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace torvin::Cestino::Sistema {

// The current user's security identifier in string form, upper-cased; none when unavailable.
std::optional<std::string> Sid();

// The names of the entries of a folder that are not folders and whose names begin with `prefisso`
// (ignoring case) and end with `suffisso`, with their last write times; none when it cannot be
// listed.
std::optional<std::vector<std::pair<std::string, std::uint64_t>>> NomiFile(const std::string& cartella,
                                                                           std::string_view prefisso,
                                                                           std::string_view suffisso);

// The names that appear in a folder from the moment this is made, as the system tells them when
// they come (a change watch), never by listing the folder: what a move added to a Recycle Bin of
// thousands of items costs what the move costs. Intera() is false when the system could not tell
// everything (the folder was not there, the watch did not start or lost track): the caller then
// looks at the folder itself.
class NomiNuovi {
 public:
  explicit NomiNuovi(const std::string& cartella);
  ~NomiNuovi();
  NomiNuovi(const NomiNuovi&) = delete;
  NomiNuovi& operator=(const NomiNuovi&) = delete;

  // The names added since the last call, waiting up to `attesaMs` for the first of them.
  std::vector<std::string> Raccogli(int attesaMs);
  bool Intera() const;

 private:
  struct Stato;
  std::unique_ptr<Stato> stato_;
};

// One shell operation recycling every path. It reports nothing: what it moved is judged
// afterwards by what is still there.
void OperazioneCestino(const std::vector<std::string>& percorsi);

enum class Presenza {
  Presente,
  Assente,  // the system said "file not found" or "path not found"
  Ignota,   // anything else (access denied, a device error): never taken for gone
};
// Whether a file or a folder is there (a link counts as itself), at any length of path.
Presenza Stato(const std::string& percorso);
// The identity of what is at the path (a link as itself, unless `segui`); unknown when nothing
// is there.
Elenco::Identita Identita(const std::string& percorso, bool segui = false);
// A folder held open. The drive's root is opened as it is; every folder below it is opened by its
// name inside the held one above, never following a link or junction at that step, and a folder
// is made the same way: what a step reaches is what stands under that name in that very folder.
class Tenuta {
 public:
  Tenuta() = default;
  ~Tenuta() { Chiudi(); }
  Tenuta(Tenuta&& altra) noexcept : h_(altra.h_), aperta_(std::exchange(altra.aperta_, false)) {}
  Tenuta& operator=(Tenuta&& altra) noexcept {
    if (this != &altra) {
      Chiudi();
      h_ = altra.h_;
      aperta_ = std::exchange(altra.aperta_, false);
    }
    return *this;
  }
  Tenuta(const Tenuta&) = delete;
  Tenuta& operator=(const Tenuta&) = delete;

  // The root of a drive; not held when it cannot be opened (`errore` says why).
  static Tenuta Radice(const std::string& percorso, std::string& errore);
  explicit operator bool() const { return aperta_; }

  enum class Passo {
    Cartella,     // a plain folder, now held in `dentro`
    Assente,      // nothing of that name
    Altro,        // a link or junction, or anything but a folder
    Errore,       // it could not be told (`errore` says why)
  };
  Passo Entra(const std::string& nome, Tenuta& dentro, std::string& errore) const;
  // Makes the folder `nome` here and holds it: Cartella, or Altro when anything stands under that
  // name by then, or Errore.
  Passo Crea(const std::string& nome, Tenuta& dentro, std::string& errore) const;
  Elenco::Identita Identita() const;

 private:
  void Chiudi();
  std::intptr_t h_ = 0;  // a descriptor, or a handle
  bool aperta_ = false;
};

// The refusal of MuoviIn when the folder at the target's place is no longer the one expected.
inline constexpr std::string_view AltraCartella = "la cartella di partenza non è più quella da cui è stato spostato";

// Moves the file or folder `da` to `a`, never over anything there, into the very folder that
// holds `a` now (links on the way followed) and only while that folder's identity is `madre`
// (when known): the folder is held open, checked and the entry renamed into it through that hold,
// so that a folder or link swapped in meanwhile cannot receive it. None on success, else
// "ripristino.altra_cartella" or the system's message ("ripristino.sistema").
std::optional<Rifiuto> MuoviIn(const std::string& da, const std::string& a, const Elenco::Identita& madre);
void EliminaFile(const std::string& percorso);

// Under wine, the user's desktop trash folder, where the shell sends what it recycles, as this
// program reaches it; none elsewhere.
std::optional<std::string> CestinoDesktop();
// The Unix path of a path, as the desktop trash records it, and back; none when there is none.
// The Unix form resolves the letter case of what is there; its folder must exist.
std::optional<std::string> PercorsoUnix(const std::string& percorso);
std::optional<std::string> DaPercorsoUnix(const std::string& unix);

}  // namespace torvin::Cestino::Sistema
