/*
 * Implements the file helpers with std::filesystem and streams. They read and write whole files in
 * binary, create folder chains, delete files or trees, list names and test existence. Every
 * filesystem call takes an error_code, so failures come back as nullopt, false or an error message
 * rather than as exceptions. Only the two existence tests pass the path through Nativo; the other
 * functions use the path as given.
 */
#include "engine/base/file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace torvin::File {

namespace fs = std::filesystem;

namespace {

// A path from the page comes in Windows form; here, as there, "\" separates.
fs::path Nativo(std::string percorso) {
  // Each backslash becomes a slash in place, so "a\b.txt" turns into "a/b.txt".
  for (char& c : percorso) {
    if (c == '\\') c = '/';
  }
  return percorso;
}

}  // namespace

std::optional<std::string> Leggi(const std::string& percorso) {
  std::ifstream in(percorso, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream dati;
  // Streams the whole file into the buffer; an empty file yields an empty string, not nullopt.
  dati << in.rdbuf();
  // Only bad() is tested, so reaching the end of the file is not an error.
  if (in.bad()) return std::nullopt;
  return dati.str();
}

bool Scrivi(const std::string& percorso, std::string_view byte) {
  std::ofstream out(percorso, std::ios::binary | std::ios::trunc);
  out.write(byte.data(), static_cast<std::streamsize>(byte.size()));
  // A failed open makes the write do nothing and the flush report false, so one check covers open,
  // write and flush.
  return static_cast<bool>(out.flush());
}

bool Accoda(const std::string& percorso, std::string_view byte) {
  std::ofstream out(percorso, std::ios::binary | std::ios::app);
  out.write(byte.data(), static_cast<std::streamsize>(byte.size()));
  return static_cast<bool>(out.flush());
}

std::optional<std::string> CreaCartelleOErrore(const std::string& percorso) {
  std::error_code ec;
  // Folders already present along the chain are not an error; only ec decides.
  fs::create_directories(percorso, ec);
  if (ec) return ec.message();
  return std::nullopt;
}

bool Elimina(const std::string& percorso) { return Cancella(percorso) != Eliminazione::Fallita; }

Eliminazione Cancella(const std::string& percorso) {
  std::error_code ec;
  // remove returns false both when nothing was there and when removal failed. symlink_status looks
  // at a link itself, so a link whose target is gone still counts as present.
  if (fs::remove(percorso, ec)) return Eliminazione::Fatta;
  return fs::exists(fs::symlink_status(percorso, ec)) ? Eliminazione::Fallita : Eliminazione::Assente;
}

bool CancellaAlbero(const std::string& cartella) {
  std::error_code ec;
  // remove_all never follows a symbolic link: it removes the link itself.
  fs::remove_all(cartella, ec);
  // Success means the path is gone afterwards, whatever remove_all reported; a folder that was
  // never there also gives true.
  return !fs::exists(fs::symlink_status(cartella, ec));
}

std::vector<std::string> NomiInCartella(const std::string& cartella) {
  std::vector<std::string> nomi;
  std::error_code ec;
  // A folder that cannot be opened, or a failed step, ends the loop and returns the names
  // collected so far, in whatever order the directory yields them.
  for (fs::directory_iterator it(cartella, ec), fine; !ec && it != fine; it.increment(ec)) {
    nomi.push_back(it->path().filename().string());
  }
  return nomi;
}

bool EsisteFile(const std::string& percorso) {
  std::error_code ec;
  return fs::is_regular_file(Nativo(percorso), ec);
}

bool EsisteCartella(const std::string& percorso) {
  std::error_code ec;
  return fs::is_directory(Nativo(percorso), ec);
}

}  // namespace torvin::File
