// The native listing: a POSIX folder reported the way Windows would list it. A symbolic link
// stands for a reparse point; pipes, sockets and devices have no Windows counterpart here and
// are left out, so nothing downstream ever opens one.

#include "engine/base/elenco.h"

#include "engine/base/percorsi.h"
#include "engine/base/tempo_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

namespace torvin::Elenco {

namespace {

constexpr std::uint32_t AttributoArchivio = 0x20;
Esito DaErrno(int errore, Dettagli& dettagli) {
  if (errore == ENOENT || errore == ENOTDIR) return Esito::Assente;
  dettagli.Negato = errore == EACCES || errore == EPERM;
  return Esito::Illeggibile;
}

class Cartella {
 public:
  explicit Cartella(DIR* d) : d_(d) {}
  ~Cartella() {
    if (d_) ::closedir(d_);
  }
  Cartella(const Cartella&) = delete;
  Cartella& operator=(const Cartella&) = delete;
  DIR* get() const { return d_; }

 private:
  DIR* d_;
};

// An entry as a Windows listing reports it; none for what has no Windows counterpart here.
std::optional<Voce> DaStat(const char* nome, const struct stat& st) {
  Voce v;
  if (S_ISDIR(st.st_mode)) {
    v.Attributi = AttributoCartella;
  } else if (S_ISREG(st.st_mode)) {
    v.Attributi = AttributoArchivio;
    v.Peso = static_cast<std::int64_t>(st.st_size);
  } else if (S_ISLNK(st.st_mode)) {
    v.Attributi = AttributoReparse;
  } else {
    return std::nullopt;
  }
  v.Nome.assign(nome, std::strlen(nome));
  v.Scrittura = FileTimeDa(st.st_mtim);
  v.Id = {static_cast<std::uint64_t>(st.st_ino), 0};
  return v;
}

Identita DiStat(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), {static_cast<std::uint64_t>(st.st_ino), 0}};
}

}  // namespace

Esito DelSistema(const std::string& cartella, std::vector<Voce>& voci, Identita& propria) {
  Dettagli dettagli;
  const Esito esito = DelSistemaConDettagli(cartella, voci, dettagli);
  propria = dettagli.Propria;
  return esito;
}

Esito DelSistemaConDettagli(const std::string& cartella, std::vector<Voce>& voci, Dettagli& dettagli) {
  voci.clear();
  dettagli = {};
  Identita& propria = dettagli.Propria;
  Cartella d(::opendir(cartella.c_str()));
  if (!d.get()) return DaErrno(errno, dettagli);
  struct stat sua;
  if (::fstat(::dirfd(d.get()), &sua) == 0) propria = DiStat(sua);
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(d.get());
    if (!e) {
      if (errno != 0) {
        voci.clear();
        return Esito::Illeggibile;
      }
      break;
    }
    const char* nome = e->d_name;
    if (nome[0] == '.' && (nome[1] == '\0' || (nome[1] == '.' && nome[2] == '\0'))) continue;
    struct stat st;
    if (::fstatat(::dirfd(d.get()), nome, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // Gone between readdir and fstatat: nothing to report.
      if (errno != ENOENT) dettagli.NonLeggibili.emplace_back(nome);
      continue;
    }
    if (auto v = DaStat(nome, st)) voci.push_back(std::move(*v));
  }
  return Esito::Letto;
}

Esito VoceDelSistema(const std::string& percorso, Voce& voce, Identita& cartella) {
  cartella = {};
  const std::string madre = Percorsi::Madre(percorso);
  const std::string nome(Percorsi::Nome(percorso));
  if (madre.empty() || nome.empty()) return Esito::Illeggibile;
  // The folder as a listing opens it (a link on the way followed), the name within it as itself.
  const int fd = ::open(madre.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    Dettagli dettagli;
    return DaErrno(errno, dettagli);
  }
  struct stat st;
  Esito esito = Esito::Letto;
  if (::fstat(fd, &st) == 0) cartella = DiStat(st);
  if (::fstatat(fd, nome.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    Dettagli dettagli;
    esito = DaErrno(errno, dettagli);
  } else if (auto v = DaStat(nome.c_str(), st)) {
    voce = std::move(*v);
  } else {
    esito = Esito::Illeggibile;  // a pipe, socket or device: nothing a scan offers
  }
  ::close(fd);
  return esito;
}

Identita IdentitaDi(const std::string& percorso, bool segui) {
  struct stat st;
  if (percorso.empty() || (segui ? ::stat(percorso.c_str(), &st) : ::lstat(percorso.c_str(), &st)) != 0) return {};
  return {static_cast<std::uint64_t>(st.st_dev), {static_cast<std::uint64_t>(st.st_ino), 0}};
}

std::string FormaLunga(const std::string& percorso) {
  if (percorso.empty()) return {};
  char* risolto = ::realpath(percorso.c_str(), nullptr);
  if (!risolto) return {};
  std::string forma(risolto);
  std::free(risolto);
  return forma;
}

std::string Completo(const std::string& percorso) {
  if (percorso.empty()) return {};
  // Windows paths stand for the machine the native build plays; they are full as they are.
  if (Percorsi::DaRadice(percorso)) return percorso;
  std::string nativo = percorso;
  for (char& c : nativo) {
    if (c == '\\') c = '/';
  }
  std::error_code ec;
  const auto completo = std::filesystem::absolute(nativo, ec);
  return ec ? std::string() : completo.lexically_normal().string();
}

bool Assoluto(std::string_view percorso) { return Percorsi::DaRadice(percorso) || percorso.starts_with('/'); }

}  // namespace torvin::Elenco
