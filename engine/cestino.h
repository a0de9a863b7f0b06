#pragma once
// Moves files and folders to the Recycle Bin through the shell, and finds out which Recycle Bin
// entry each became, so that the journal can put it back later. Nothing is deleted outright.
// Under wine the shell recycles to the user's desktop trash (cestino_desktop.h): there an entry is
// the item under the trash's "files", and its record the ".trashinfo" in "info".

#include "engine/base/unicode.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace torvin::Cestino {

struct Spostato {
  std::string Percorso;                // as given
  std::optional<std::string> Cestino;  // the "$R" entry (or trash item) it became; none when not found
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

// All paths in one shell operation. A file given twice (in another letter case, or by another
// path that reaches it) is moved and listed once.
Esito Sposta(const std::vector<std::string>& percorsi);

// Of copies of one file, those that may go so that a kept one stays: none when no kept copy is
// there any more, and never a path that reaches a kept copy itself (one file under two paths).
std::vector<std::string> AltreCopie(const std::vector<std::string>& tenute, const std::vector<std::string>& candidate);

// Whether the shell can be handed the path as it is: shorter than MAX_PATH, no wildcard, and no
// name that ends in a dot or a space (the shell would trim it and act on another file).
bool PerLaShell(std::string_view percorso);

// Puts a Recycle Bin entry back at its former place; none on success, else the reason.
// Never overwrites anything. Both paths may come from a file another program wrote: the entry
// must be a "$R" one right in this user's Recycle Bin folder of a local drive (or an item right in
// the desktop trash's "files"), its record beside it must name that place, and the place must be
// a full path on a local drive; otherwise nothing is moved or deleted.
std::optional<std::string> Ripristina(const std::string& origine, const std::optional<std::string>& percorsoCestino);

// Puts many entries back, one after another, by the rules above. What those rules ask of the
// system that is the same for every entry (the drives, the user's identifier, the desktop trash's
// folder) is looked up once, when the restore begins, and a folder made or found for one entry is
// not made again for the next: a long list costs one pass over its entries.
class Ripristino {
 public:
  Ripristino();
  std::optional<std::string> Rimetti(const std::string& origine, const std::optional<std::string>& percorsoCestino);

 private:
  std::vector<std::string> dischi_;
  std::optional<std::string> sid_;
  std::optional<std::string> desktop_;
  std::set<std::string> cartelle_;
};

// Roots of the fixed and removable drives, in the system's order.
std::vector<std::string> Dischi();

// Every "$I" record of the current user on those drives.
Istantanea Fotografia();
// Every record of the user's desktop trash that can be trusted; empty outside wine.
IstantaneaDesktop FotografiaDesktop();

// The former path that an "$I" file records; none when the file is not a record we can read.
std::optional<std::string> LeggiScheda(const std::string& percorsoI);
// The same rules on the record's bytes.
std::optional<std::string> LeggiSchedaDaByte(std::string_view byte);

}  // namespace torvin::Cestino
