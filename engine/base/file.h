#pragma once
// Whole-file reads and writes of the program's own small files, by UTF-8 path.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvin::File {

// The file's bytes; none when it is missing or cannot be read.
std::optional<std::string> Leggi(const std::string& percorso);
// Writes the bytes, replacing any file of that name; false on failure.
bool Scrivi(const std::string& percorso, std::string_view byte);
// Appends the bytes, creating the file when missing; false on failure.
bool Accoda(const std::string& percorso, std::string_view byte);
// Creates the folder and any missing parents; true when it exists afterwards.
bool CreaCartelle(const std::string& percorso);
// The same; none on success, else the system's message.
std::optional<std::string> CreaCartelleOErrore(const std::string& percorso);
// Deletes a file; true when it is gone afterwards (also when it never existed).
bool Elimina(const std::string& percorso);
enum class Eliminazione {
  Fatta,    // this call deleted it
  Assente,  // nothing was there to delete
  Fallita,  // it is still there
};
// Deletes a file, telling one that this call deleted from one that was already gone, for a caller
// that counts what it deleted.
Eliminazione Cancella(const std::string& percorso);
// Removes a folder with everything in it. A link or junction inside is removed itself, never
// followed, so nothing outside the folder is touched. True when the folder is gone afterwards.
bool CancellaAlbero(const std::string& cartella);
// The names of the entries of a folder (without "." and ".."); empty when it cannot be listed.
std::vector<std::string> NomiInCartella(const std::string& cartella);
bool EsisteFile(const std::string& percorso);
bool EsisteCartella(const std::string& percorso);

// The text without a leading UTF-8 byte-order mark.
std::string_view SenzaBom(std::string_view testo);
inline constexpr std::string_view Bom = "\xEF\xBB\xBF";

}  // namespace torvin::File
