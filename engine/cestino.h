#pragma once
// Moves files and folders to the Recycle Bin through the shell, and finds out which Recycle Bin
// entry each became, so that the journal can put it back later. Nothing is deleted outright.

#include "engine/unicode.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvin::Cestino {

struct Spostato {
  std::string Percorso;                // as given
  std::optional<std::string> Cestino;  // the "$R" entry it became; none when not found
};

struct Esito {
  std::vector<Spostato> Spostati;
  std::vector<std::string> Falliti;
};

// One "$I" record of the snapshot: the former path it names and its "$R" entry (not checked).
struct Scheda {
  std::string Origine;
  std::string PercorsoR;
};
// Keyed by the full path of the "$I" file.
using Istantanea = std::map<std::string, Scheda, MinoreIC>;

// All paths in one shell operation. A path given twice, in any letter case, is moved and
// listed once.
Esito Sposta(const std::vector<std::string>& percorsi);

// Puts a Recycle Bin entry back at its former place; none on success, else the reason.
// Never overwrites anything.
std::optional<std::string> Ripristina(const std::string& origine, const std::optional<std::string>& percorsoCestino);

// Roots of the fixed and removable drives, in the system's order.
std::vector<std::string> Dischi();

// Every "$I" record of the current user on those drives.
Istantanea Fotografia();

// The former path that an "$I" file records; none when the file is not a record we can read.
std::optional<std::string> LeggiScheda(const std::string& percorsoI);
// The same rules on the record's bytes.
std::optional<std::string> LeggiSchedaDaByte(std::string_view byte);

}  // namespace torvin::Cestino
