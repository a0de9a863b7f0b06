#pragma once
// The desktop trash of freedesktop.org, where wine's shell sends what it recycles: the Recycle
// Bin of a program under wine. An item lies in the trash folder's "files", its record in "info"
// under the item's name followed by ".trashinfo":
//
//   [Trash Info]
//   Path=/home/anna/a%20b.txt        (the item's former Unix path, percent-encoded)
//   DeletionDate=2024-05-01T10:00:00
//
// Only the reading of that layout is here; what the system is asked lives with the mover.

#include <optional>
#include <string>
#include <string_view>

namespace torvin::Cestino::Desktop {

inline constexpr std::string_view Estensione = ".trashinfo";

// The user's trash folder (a Unix path): "Trash" in $XDG_DATA_HOME when that is an absolute
// path, else in "$HOME/.local/share"; none when the home is not an absolute path either.
std::optional<std::string> Cartella(std::string_view xdgDataHome, std::string_view home);

// The former Unix path that a record names; none when the record cannot be trusted: no
// "[Trash Info]" group first, a line of the group that is no key, "Path" or "DeletionDate"
// missing, empty or given twice, a malformed escape, or a path that is not absolute.
std::optional<std::string> LeggiInfo(std::string_view testo);

// "%XX" escapes back to their bytes; none for a "%" without two hex digits after it, or a NUL.
std::optional<std::string> Decodifica(std::string_view valore);
// The reverse, as records hold paths: every byte but "/" and the URI's unreserved ones escaped.
std::string Codifica(std::string_view percorso);

// The record of an item of a trash folder ("<trash>\files\NAME" -> "<trash>\info\NAME.trashinfo");
// none when the path is not in a folder named "files".
std::optional<std::string> InfoDi(std::string_view elemento);
// The item that a record describes ("<trash>\info\NAME.trashinfo" -> "<trash>\files\NAME");
// none when the path is not in a folder named "info" or its name is no more than ".trashinfo".
std::optional<std::string> ElementoDi(std::string_view info);

}  // namespace torvin::Cestino::Desktop
