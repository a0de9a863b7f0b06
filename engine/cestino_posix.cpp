// The native build's stand-in for the shell and the Recycle Bin. The one "drive" is the folder
// $TORVIN_MACCHINA; a move renames the item into its "$Recycle.Bin\<SID>" folder and writes a
// version 2 "$I" record, as Windows does. A path outside that drive stays where it is (the
// stand-in never deletes anything), and so does a file that another descriptor holds locked with
// flock, the stand-in's notion of a file in use. Paths may carry Windows separators.
//
// With $TORVIN_CESTINO_DESKTOP set it plays wine instead: a move goes to the desktop trash of
// $XDG_DATA_HOME (or $HOME), an item under "files" and its ".trashinfo" record under "info", and
// a path's Unix form is the path itself.

#include "engine/cestino.h"
#include "engine/cestino_desktop.h"
#include "engine/cestino_posix.h"
#include "engine/cestino_sistema.h"

#include "engine/base/casuale.h"
#include "engine/base/file.h"
#include "engine/base/percorsi.h"
#include "engine/base/tempo_posix.h"

#include <dirent.h>
#include <poll.h>
#include <sys/inotify.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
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

std::string Variabile(const char* nome) {
  const char* v = std::getenv(nome);
  return v ? std::string(v) : std::string();
}

std::string Radice() { return Variabile("TORVIN_MACCHINA"); }

// The stand-in plays wine (see the top of this file).
bool ComeWine() { return !Variabile("TORVIN_CESTINO_DESKTOP").empty(); }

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

void Ricicla(const std::string& dato, const std::string& radice, const std::string& sid) {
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
    unsigned char caso[6];
    ByteCasuali(caso, sizeof caso);
    suffisso.clear();
    for (const unsigned char c : caso) suffisso.push_back(cifre[c % 36]);
    suffisso += estensione;
  } while (fs::exists(fs::symlink_status(cestino / ("$R" + suffisso), ec)) ||
           fs::exists(fs::symlink_status(cestino / ("$I" + suffisso), ec)));

  const std::int64_t peso = cartella ? 0 : static_cast<std::int64_t>(fs::file_size(percorso, ec));
  // The record first, then the item, as the shell does: a stop between the two leaves a record
  // without its item, never an item without its record.
  const fs::path scheda = cestino / ("$I" + suffisso);
  if (!File::Scrivi(scheda.string(), SchedaV2(dato, ec ? 0 : peso))) return;
  if (std::rename(percorso.c_str(), (cestino / ("$R" + suffisso)).c_str()) != 0) ::unlink(scheda.c_str());
}

// As wine does: the item under its own name in "files" ("-2", "-3"... when that is taken), its
// record written first, so that no item is there without one.
void NelCestinoDesktop(const std::string& dato, const std::string& radice, const std::string& trash) {
  const std::string percorso = Nativo(dato);
  if (!Sotto(percorso, radice)) return;
  std::error_code ec;
  const fs::file_status stato = fs::symlink_status(percorso, ec);
  if (ec || !fs::exists(stato) || (!fs::is_directory(stato) && InUso(percorso))) return;

  const fs::path file = fs::path(trash) / "files";
  const fs::path info = fs::path(trash) / "info";
  fs::create_directories(file, ec);
  fs::create_directories(info, ec);
  const std::string base = fs::path(percorso).filename().string();
  std::string nome = base;
  const auto scheda = [&] { return info / (nome + std::string(Desktop::Estensione)); };
  for (int n = 2; fs::exists(fs::symlink_status(file / nome, ec)) || fs::exists(fs::symlink_status(scheda(), ec)); ++n) {
    nome = base + "-" + std::to_string(n);
  }
  const std::time_t adesso = std::time(nullptr);
  std::tm locale{};
  ::localtime_r(&adesso, &locale);
  char data[32];
  std::strftime(data, sizeof data, "%Y-%m-%dT%H:%M:%S", &locale);
  if (!File::Scrivi(scheda().string(), "[Trash Info]\nPath=" + Desktop::Codifica(percorso) + "\nDeletionDate=" + data + "\n")) {
    return;
  }
  if (std::rename(percorso.c_str(), (file / nome).c_str()) != 0) ::unlink(scheda().c_str());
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

std::optional<std::vector<std::pair<std::string, std::uint64_t>>> NomiFile(const std::string& cartella,
                                                                           std::string_view prefisso,
                                                                           std::string_view suffisso) {
  DIR* d = ::opendir(Nativo(cartella).c_str());
  if (!d) return std::nullopt;
  std::vector<std::pair<std::string, std::uint64_t>> nomi;
  // Only the names asked for are looked at on their own.
  for (;;) {
    errno = 0;
    const dirent* voce = ::readdir(d);
    if (!voce) break;
    const std::string_view nome = voce->d_name;
    if (voce->d_type == DT_DIR || nome == "." || nome == ".." || !IniziaConIC(nome, prefisso) || !nome.ends_with(suffisso)) continue;
    struct stat st;
    if (::fstatat(::dirfd(d), voce->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) continue;
    nomi.emplace_back(nome, FileTimeDa(st.st_mtim));
  }
  const bool errore = errno != 0;
  ::closedir(d);
  if (errore) return std::nullopt;
  return nomi;
}

struct NomiNuovi::Stato {
  int fd = -1;
  bool intera = false;
};

NomiNuovi::NomiNuovi(const std::string& cartella) : stato_(std::make_unique<Stato>()) {
  stato_->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (stato_->fd < 0) return;
  stato_->intera = ::inotify_add_watch(stato_->fd, Nativo(cartella).c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR) >= 0;
}

NomiNuovi::~NomiNuovi() {
  if (stato_->fd >= 0) ::close(stato_->fd);
}

bool NomiNuovi::Intera() const { return stato_->intera; }

std::vector<std::string> NomiNuovi::Raccogli(int attesaMs) {
  std::vector<std::string> nomi;
  if (!stato_->intera) return nomi;
  pollfd attesa{stato_->fd, POLLIN, 0};
  if (::poll(&attesa, 1, attesaMs) <= 0) return nomi;
  alignas(inotify_event) char buffer[65536];
  for (;;) {
    const ssize_t letti = ::read(stato_->fd, buffer, sizeof buffer);
    if (letti <= 0) break;
    for (ssize_t posto = 0; posto < letti;) {
      const auto* evento = reinterpret_cast<const inotify_event*>(buffer + posto);
      // The queue overflowed, or the folder itself went: what came meanwhile is not known.
      if (evento->mask & (IN_Q_OVERFLOW | IN_IGNORED)) stato_->intera = false;
      if (evento->len > 0) nomi.emplace_back(evento->name);
      posto += static_cast<ssize_t>(sizeof(inotify_event) + evento->len);
    }
  }
  return nomi;
}

void OperazioneCestino(const std::vector<std::string>& percorsi) {
  std::function<void()> azione;
  {
    std::lock_guard<std::mutex> tieni(bloccoAzione);
    azione = azioneDurante;
  }
  if (azione) azione();
  const std::string radice = Radice();
  if (const auto trash = CestinoDesktop()) {
    for (const std::string& p : percorsi) NelCestinoDesktop(p, radice, *trash);
    return;
  }
  const auto sid = Sid();
  for (const std::string& p : percorsi) Ricicla(p, radice, *sid);
}

Presenza Stato(const std::string& percorso) {
  struct stat st;
  if (::lstat(Nativo(percorso).c_str(), &st) == 0) return Presenza::Presente;
  return (errno == ENOENT || errno == ENOTDIR) ? Presenza::Assente : Presenza::Ignota;
}

Elenco::Identita Identita(const std::string& percorso, bool segui) {
  return Elenco::IdentitaDi(Nativo(percorso), segui);
}

void Tenuta::Chiudi() {
  if (aperta_) ::close(static_cast<int>(h_));
  aperta_ = false;
}

Tenuta Tenuta::Radice(const std::string& percorso, std::string& errore) {
  Tenuta radice;
  const int fd = ::open(Nativo(percorso).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    errore = std::generic_category().message(errno);
    return radice;
  }
  radice.h_ = fd;
  radice.aperta_ = true;
  return radice;
}

Tenuta::Passo Tenuta::Entra(const std::string& nome, Tenuta& dentro, std::string& errore) const {
  const int fd = ::openat(static_cast<int>(h_), nome.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return Passo::Assente;
    // A link met as the step's last name, or a file.
    if (errno == ELOOP || errno == ENOTDIR) return Passo::Altro;
    errore = std::generic_category().message(errno);
    return Passo::Errore;
  }
  dentro.Chiudi();
  dentro.h_ = fd;
  dentro.aperta_ = true;
  return Passo::Cartella;
}

Tenuta::Passo Tenuta::Crea(const std::string& nome, Tenuta& dentro, std::string& errore) const {
  if (::mkdirat(static_cast<int>(h_), nome.c_str(), 0777) != 0) {
    if (errno == EEXIST) return Passo::Altro;
    errore = std::generic_category().message(errno);
    return Passo::Errore;
  }
  const Passo fatto = Entra(nome, dentro, errore);
  return fatto == Passo::Assente ? Passo::Altro : fatto;
}

Elenco::Identita Tenuta::Identita() const {
  struct stat st;
  if (!aperta_ || ::fstat(static_cast<int>(h_), &st) != 0) return {};
  return {static_cast<std::uint64_t>(st.st_dev), {static_cast<std::uint64_t>(st.st_ino), 0}};
}

std::optional<Rifiuto> MuoviIn(const std::string& da, const std::string& a, const Elenco::Identita& madre) {
  const auto sistema = [] {
    const std::string messaggio = std::generic_category().message(errno);
    return Rifiuto("ripristino.sistema", messaggio, {messaggio});
  };
  const std::string cartella = Nativo(Percorsi::Madre(a));
  const std::string nome(Percorsi::Nome(a));
  const int fd = ::open(cartella.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return sistema();
  struct stat st;
  std::optional<Rifiuto> errore;
  if (::fstat(fd, &st) != 0) {
    errore = sistema();
  } else if (madre.Nota() && !(madre == Elenco::Identita{static_cast<std::uint64_t>(st.st_dev), {static_cast<std::uint64_t>(st.st_ino), 0}})) {
    errore = Rifiuto("ripristino.altra_cartella");
  } else if (::renameat2(AT_FDCWD, Nativo(da).c_str(), fd, nome.c_str(), RENAME_NOREPLACE) != 0) {
    // As Windows: never over a file or an empty folder that is there.
    errore = sistema();
  }
  ::close(fd);
  return errore;
}

void EliminaFile(const std::string& percorso) { ::unlink(Nativo(percorso).c_str()); }

std::optional<std::string> CestinoDesktop() {
  if (!ComeWine()) return std::nullopt;
  return Desktop::Cartella(Variabile("XDG_DATA_HOME"), Variabile("HOME"));
}

std::optional<std::string> PercorsoUnix(const std::string& percorso) {
  // As wine's: none when the folder is not there.
  const std::string nativo = Nativo(percorso);
  std::error_code ec;
  if (nativo.empty() || nativo.front() != '/' || !fs::is_directory(fs::path(nativo).parent_path(), ec)) return std::nullopt;
  return nativo;
}

std::optional<std::string> DaPercorsoUnix(const std::string& unix) { return unix; }

}  // namespace Sistema

}  // namespace torvin::Cestino
