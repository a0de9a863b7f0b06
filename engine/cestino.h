#pragma once
// Moves files and folders to the Recycle Bin through the shell, and finds out which Recycle Bin
// entry each became, so that the journal can put it back later. Nothing is deleted outright.
// Under wine the shell recycles to the user's desktop trash (cestino_desktop.h): there an entry is
// the item under the trash's "files", and its record the ".trashinfo" in "info".

#include "engine/base/elenco.h"
#include "engine/rifiuto.h"
#include "engine/base/hash_testo.h"
#include "engine/base/unicode.h"

#include <cstdint>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace torvin::Cestino {

struct Spostato {
  std::string Percorso;                // as given
  std::optional<std::string> Cestino;  // the "$R" entry (or trash item) it became; none when not found
  Elenco::Identita Cartella;           // the folder it left, as its mover read it; unknown when not
};

struct Esito {
  std::vector<Spostato> Spostati;   // what this move sent to the Recycle Bin
  std::vector<std::string> Falliti;  // still there afterwards, or a path the shell cannot take
  // Not there: gone before the move, or the same file as an earlier path that was moved.
  // Neither handed to the shell nor counted as moved.
  std::vector<std::string> Assenti;
};

// One "$I" record of the snapshot: the former path it names and its "$R" entry (not checked).
struct Scheda {
  std::string Origine;
  std::string PercorsoR;
};
// Keyed by the full path of the "$I" file.
using Istantanea = std::map<std::string, Scheda, MinoreIC>;
// The desktop trash's records, keyed exactly by their full path (a Unix folder may hold names
// that differ only in case); Origine is the Unix path a record names, PercorsoR its item.
using IstantaneaDesktop = std::map<std::string, Scheda>;

// The records of a Recycle Bin are read within this many bytes: a "$I" record holds one path of
// at most 32,767 characters after its 28-byte header; a desktop trash record a percent-encoded
// Unix path. Anything longer is not a record of ours to read.
inline constexpr std::int64_t MassimoScheda = 28 + 2 * 32768;

namespace Sistema {
class NomiNuovi;
}

// One request's moves, path by path, each handed to the shell on its own, so that each is checked
// right before its own move. Finding the Recycle Bin entries they became costs what the moves
// cost, however full the Recycle Bin is: the folders where records land are watched from before
// the first move, and only the records that came meanwhile are read, within MassimoScheda and
// never through a link. Where a watch could not tell everything, the folder is read after all,
// and the records written since the request began are taken for its own.
class Spostamento {
 public:
  Spostamento();
  ~Spostamento();
  Spostamento(const Spostamento&) = delete;
  Spostamento& operator=(const Spostamento&) = delete;

  // Hands the path to the shell; true when nothing stands there afterwards. `cartella`: the
  // identity of the folder it leaves, for the journal.
  bool Sposta(const std::string& percorso, const Elenco::Identita& cartella = {});
  // Every path moved, in order, each with the Recycle Bin entry it became.
  std::vector<Spostato> Concludi();

 private:
  // A folder where the records of moves land: the user's Recycle Bin on a drive, or the desktop
  // trash's "info".
  struct Osservata {
    std::string Cartella;
    bool Desktop = false;
    std::unique_ptr<Sistema::NomiNuovi> Nuovi;
    std::unordered_set<std::string, HashTestoFn, std::equal_to<>> Visti;  // record names it told of
  };
  static bool NomeDiScheda(const Osservata& o, std::string_view nome);
  void Raccogli(int attesaMs);
  std::size_t Schede() const;

  std::vector<Osservata> osservate_;
  std::optional<std::string> trash_;  // under wine, the desktop trash
  std::uint64_t inizio_ = 0;          // when the request began, as a file time
  std::vector<Spostato> spostati_;
  std::vector<std::optional<std::string>> unix_;  // each moved path's Unix form, taken before its move
};

// The same moved paths, each with the Recycle Bin entry it became, found afterwards among the
// records written since `dalleMs` (Unix milliseconds) whose entry is there: for moves whose request
// ended before it could say (a killed process).
std::vector<Spostato> Ritrova(std::vector<Spostato> spostati, std::int64_t dalleMs);

// Each path in turn, as Spostamento moves them. A path given twice is moved and listed once; one
// gone before its turn (also as a further path of an entry already moved) is Assente.
Esito Sposta(const std::vector<std::string>& percorsi);

// Whether the shell can be handed the path as it is: shorter than MAX_PATH, no wildcard, and no
// name that ends in a dot or a space (the shell would trim it and act on another file).
bool PerLaShell(std::string_view percorso);

// Puts a Recycle Bin entry back at its former place; none on success, else the reason.
// Never overwrites anything. Both paths may come from a file another program wrote: the entry
// must be a "$R" one right in this user's Recycle Bin folder of a local drive (or an item right in
// the desktop trash's "files"), its record beside it must name that place, and the place must be
// a full path on a local drive; otherwise nothing is moved or deleted.
// `cartella`, when known, is the identity of the folder the entry left: it comes back only into
// that folder, or into one made anew where that folder no longer is. A folder that is gone is
// made level by level under the nearest one that is there, each inside the one above it as held
// (Sistema::Tenuta): that nearest folder must be reached from the drive's root without a link or
// junction on the way and lie on the volume of the folder the entry left; otherwise the entry
// stays in the Recycle Bin and nothing is made.
std::optional<std::string> Ripristina(const std::string& origine, const std::optional<std::string>& percorsoCestino,
                                      const Elenco::Identita& cartella = {});

// Puts many entries back, one after another, by the rules above. What those rules ask of the
// system that is the same for every entry (the drives, the user's identifier, the desktop trash's
// folder) is looked up once, when the restore begins, and a folder made or found for one entry is
// not made again for the next: a long list costs one pass over its entries.
class Ripristino {
 public:
  Ripristino();
  // None when it is back; else why it stays, with its code ("ripristino.").
  std::optional<Rifiuto> Rimetti(const std::string& origine, const std::optional<std::string>& percorsoCestino,
                                 const Elenco::Identita& cartella = {});
  // Whether the entry whose identity was `voce` is back at `origine`, put there by a restore that
  // stopped before it could say so: it left the Recycle Bin, and what stands at the place is that
  // very entry, by identity. Its record, still there and naming that place, is removed then, or
  // the Recycle Bin would list an item that is gone. Only an entry that Rimetti would have moved
  // is looked at (this user's Recycle Bin, a local place).
  bool Tornato(const std::string& origine, const std::optional<std::string>& percorsoCestino, const Elenco::Identita& voce);

 private:
  std::vector<std::string> dischi_;
  std::optional<std::string> sid_;
  std::optional<std::string> desktop_;
  std::set<std::string> cartelle_;                   // found there or made
  std::map<std::string, Elenco::Identita> fatte_;  // made by this restore, as made
};

// The identity of a Recycle Bin entry as it is now (a link as itself); unknown when nothing is there.
Elenco::Identita IdentitaVoce(const std::string& percorsoCestino);

// What a test may watch of a restore: the moment an entry is back at its place and its record is
// not yet removed. Put in place with Sostituzione<Osservatore> (engine/base/sostituibile.h).
struct Osservatore {
  std::function<void(const std::string& origine)> Rimesso;
};

// Roots of the fixed and removable drives, in the system's order.
std::vector<std::string> Dischi();

// Every "$I" record of the current user on those drives, each read within MassimoScheda and
// never through a link.
Istantanea Fotografia();
// Every record of the user's desktop trash that can be trusted; empty outside wine.
IstantaneaDesktop FotografiaDesktop();

// The former path that an "$I" file records; none when the file is not a record we can read: a
// link, anything but a plain file, one longer than MassimoScheda.
std::optional<std::string> LeggiScheda(const std::string& percorsoI);
// The same rules on the record's bytes.
std::optional<std::string> LeggiSchedaDaByte(std::string_view byte);

}  // namespace torvin::Cestino
