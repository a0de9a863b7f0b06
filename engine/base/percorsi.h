#pragma once
// Pieces of Windows paths as text; both "\" and "/" count as separators.

#include <string>
#include <string_view>

namespace torvin::Percorsi {

bool Separatore(char c);

// The folder that holds the path ("C:\a\b" -> "C:\a", "C:\a" -> "C:\"); the empty text for a
// root ("C:\", "\\server\share") or a bare name. A drive root keeps its "\": "C:" alone would
// mean the current folder of drive C.
std::string Madre(std::string_view percorso);

// The last component ("C:\a\b.txt" -> "b.txt"); trailing separators are ignored.
std::string_view Nome(std::string_view percorso);

// The last component without its extension ("C:\x\notepad.exe" -> "notepad", "a.b.c" -> "a.b");
// a name whose only dot leads it (".profile") keeps it.
std::string_view NomeSenzaEstensione(std::string_view percorso);

// The path without trailing separators, except those of a root ("D:\" stays "D:\").
std::string SenzaSeparatoriFinali(std::string_view percorso);

// Whether `percorso` lies inside `cartella`, ignoring case: it begins with the folder followed by
// a separator (a root such as "D:\" holds everything on it). A folder is not inside itself.
bool Dentro(std::string_view percorso, std::string_view cartella);

// Whether opening the path could reach another machine: "\\server\share", "\\?\UNC\...", a device
// path that names no drive letter ("\\?\GLOBALROOT\...", "\\.\pipe\..."), or a drive that the system
// reports as remote. Such a path is never opened for an icon or a listing: Windows would sign in
// to the server with the user's credentials. Give it a full path: a relative one is judged as
// written.
bool Remoto(std::string_view percorso);

// `cartella` + "\" + `nome`, without doubling a separator that is already there; a folder
// written with "/" only (a native path) is joined with "/".
std::string Unisci(std::string_view cartella, std::string_view nome);

namespace dettaglio {
// Whether the system reports the drive of that letter as a network drive; never natively.
bool UnitaRemota(char lettera);
}  // namespace dettaglio

}  // namespace torvin::Percorsi
