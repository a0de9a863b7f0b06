// The native build's stand-in for the shell and the Recycle Bin. The one "drive" is the folder
// $TORVIN_MACCHINA; a move renames the item into its "$Recycle.Bin\<SID>" folder and writes a
// version 2 "$I" record, as Windows does. A path outside that drive stays where it is (the
// stand-in never deletes anything), and so does a file that another descriptor holds locked with
// flock, the stand-in's notion of a file in use. Paths may carry Windows separators.

#include "engine/cestino.h"
#include "engine/cestino_posix.h"
#include "engine/cestino_sistema.h"

#include "engine/base/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>
#include <system_error>

namespace torvin::Cestino {

namespace fs = std::filesystem;

namespace {

std::string Nativo(std::string percorso) {
  for (char& c : percorso) {
    if (c == '\\') c = '/';
  }
  return percorso;
}

std::string Radice() {
  const char* v = std::getenv("TORVIN_MACCHINA");
  return v ? std::string(v) : std::string();
}

bool Sotto(const std::string& percorso, const std::string& radice) {
  if (radice.empty() || percorso.size() <= radice.size() || percorso.compare(0, radice.size(), radice) != 0) {
    return false;
  }
  return radice.back() == '/' || percorso[radice.size()] == '/';
}

std::mutex bloccoAzione;
std::function<void()> azioneDurante;

void Scrivi64(std::string& b, std::int64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<char>((static_cast<std::uint64_t>(v) >> (8 * i)) & 0xFF));
}

std::string SchedaV2(const std::string& origine, std::int64_t peso) {
  const std::u16string percorso = Utf16(origine);
  std::string b;
  Scrivi64(b, 2);
  Scrivi64(b, peso);
  Scrivi64(b, 0);
  const auto caratteri = static_cast<std::uint32_t>(percorso.size() + 1);
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((caratteri >> (8 * i)) & 0xFF));
  for (char16_t u : percorso) {
    b.push_back(static_cast<char>(u & 0xFF));
    b.push_back(static_cast<char>(u >> 8));
  }
  b.append(2, '\0');
  return b;
}

bool InUso(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool occupato = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return occupato;
}

void Ricicla(const std::string& dato, const std::string& radice, const std::string& sid, std::mt19937_64& caso) {
  const std::string percorso = Nativo(dato);
  if (!Sotto(percorso, radice)) return;
  std::error_code ec;
  const fs::file_status stato = fs::symlink_status(percorso, ec);
  if (ec || !fs::exists(stato)) return;
  const bool cartella = fs::is_directory(stato);
  if (!cartella && InUso(percorso)) return;

  const fs::path cestino = fs::path(radice) / "$Recycle.Bin" / sid;
  fs::create_directories(cestino, ec);
  if (ec) return;
  const std::string nome = fs::path(percorso).filename().string();
  const auto punto = nome.rfind('.');
  const std::string estensione = (!cartella && punto != std::string::npos && punto > 0) ? nome.substr(punto) : "";
  static const char cifre[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string suffisso;
  do {
    suffisso.clear();
    for (int i = 0; i < 6; ++i) suffisso.push_back(cifre[caso() % 36]);
    suffisso += estensione;
  } while (fs::exists(fs::symlink_status(cestino / ("$R" + suffisso), ec)) ||
           fs::exists(fs::symlink_status(cestino / ("$I" + suffisso), ec)));

  const std::int64_t peso = cartella ? 0 : static_cast<std::int64_t>(fs::file_size(percorso, ec));
  if (std::rename(percorso.c_str(), (cestino / ("$R" + suffisso)).c_str()) != 0) return;
  File::Scrivi((cestino / ("$I" + suffisso)).string(), SchedaV2(dato, ec ? 0 : peso));
}

}  // namespace

void Finto::DuranteOperazione(std::function<void()> azione) {
  std::lock_guard<std::mutex> tieni(bloccoAzione);
  azioneDurante = std::move(azione);
}

std::vector<std::string> Dischi() {
  const std::string radice = Radice();
  std::error_code ec;
  if (radice.empty() || !fs::is_directory(radice, ec)) return {};
  return {radice};
}

namespace Sistema {

std::optional<std::string> Sid() { return "S-1-5-21-0-0-0-" + std::to_string(::getuid()); }

std::optional<std::string> LeggiFile(const std::string& percorso) { return File::Leggi(Nativo(percorso)); }

void OperazioneCestino(const std::vector<std::string>& percorsi) {
  std::function<void()> azione;
  {
    std::lock_guard<std::mutex> tieni(bloccoAzione);
    azione = azioneDurante;
  }
  if (azione) azione();
  const std::string radice = Radice();
  const auto sid = Sid();
  std::mt19937_64 caso{std::random_device{}()};
  for (const std::string& p : percorsi) Ricicla(p, radice, *sid, caso);
}

Presenza Stato(const std::string& percorso) {
  struct stat st;
  if (::lstat(Nativo(percorso).c_str(), &st) == 0) return Presenza::Presente;
  return (errno == ENOENT || errno == ENOTDIR) ? Presenza::Assente : Presenza::Ignota;
}

Elenco::Identita Identita(const std::string& percorso, bool segui) {
  return Elenco::IdentitaDi(Nativo(percorso), segui);
}

bool ECartella(const std::string& percorso) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(Nativo(percorso), ec));
}

std::optional<std::string> CreaCartelle(const std::string& percorso) {
  return File::CreaCartelleOErrore(Nativo(percorso));
}

std::optional<std::string> Muovi(const std::string& da, const std::string& a, bool) {
  // rename() would replace an empty folder or a file at the target; Windows refuses both.
  if (Stato(a) != Presenza::Assente) return std::generic_category().message(EEXIST);
  if (std::rename(Nativo(da).c_str(), Nativo(a).c_str()) != 0) return std::generic_category().message(errno);
  return std::nullopt;
}

void EliminaFile(const std::string& percorso) { ::unlink(Nativo(percorso).c_str()); }

}  // namespace Sistema

}  // namespace torvin::Cestino
