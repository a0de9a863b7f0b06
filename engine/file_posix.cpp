/*
 * Whole-file helpers over standard streams and std::filesystem that report success as a bool or an
 * empty optional rather than as error codes.
 */
#include "engine/file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace torvin::File {

namespace fs = std::filesystem;

std::optional<std::string> Leggi(const std::string& percorso) {
  std::ifstream in(percorso, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream dati;
  dati << in.rdbuf();
  // Only a stream fault (badbit) fails; reaching the end of the file is normal.
  if (in.bad()) return std::nullopt;
  return dati.str();
}

bool Scrivi(const std::string& percorso, std::string_view byte) {
  std::ofstream out(percorso, std::ios::binary | std::ios::trunc);
  out.write(byte.data(), static_cast<std::streamsize>(byte.size()));
  // The flush result shows whether every write reached the stream, and a failed open also shows up
  // here as false.
  return static_cast<bool>(out.flush());
}

bool Accoda(const std::string& percorso, std::string_view byte) {
  std::ofstream out(percorso, std::ios::binary | std::ios::app);
  out.write(byte.data(), static_cast<std::streamsize>(byte.size()));
  return static_cast<bool>(out.flush());
}

bool CreaCartelle(const std::string& percorso) {
  std::error_code ec;
  fs::create_directories(percorso, ec);
  // Success is judged by the folder existing afterwards, so one that was already present counts
  // too.
  return fs::is_directory(percorso, ec);
}

bool Elimina(const std::string& percorso) {
  std::error_code ec;
  fs::remove(percorso, ec);
  // symlink_status checks the link itself, so a dangling link that is left behind is not taken as
  // gone.
  return !fs::exists(fs::symlink_status(percorso, ec));
}

bool Sostituisci(const std::string& da, const std::string& a) { return std::rename(da.c_str(), a.c_str()) == 0; }

bool EsisteFile(const std::string& percorso) {
  std::error_code ec;
  return fs::is_regular_file(percorso, ec);
}

bool EsisteCartella(const std::string& percorso) {
  std::error_code ec;
  return fs::is_directory(percorso, ec);
}

}  // namespace torvin::File
