#include "host/aggiornamenti/file_nuovo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace torvin::Aggiornamenti {

namespace {

[[noreturn]] void Lancia(const std::string& cosa, int errore) {
  throw std::runtime_error(cosa + ": " + std::generic_category().message(errore));
}

}  // namespace

FileNuovo::FileNuovo(const std::string& percorso) : percorso_(percorso) {
  const int fd = ::open(percorso.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) Lancia("non riesco a creare " + percorso, errno);
  h_ = fd;
}

FileNuovo::~FileNuovo() {
  if (h_ >= 0) ::close(static_cast<int>(h_));
}

void FileNuovo::Scrivi(const char* dati, std::size_t n) {
  while (n > 0) {
    const ssize_t scritti = ::write(static_cast<int>(h_), dati, n);
    if (scritti < 0 && errno == EINTR) continue;
    if (scritti <= 0) Lancia("non riesco a scrivere " + percorso_, scritti < 0 ? errno : EIO);
    dati += scritti;
    n -= static_cast<std::size_t>(scritti);
  }
}

void FileNuovo::Chiudi() {
  const int fd = static_cast<int>(std::exchange(h_, -1));
  if (fd >= 0 && ::close(fd) != 0) Lancia("non riesco a chiudere " + percorso_, errno);
}

bool SpostaSeLibero(const std::string& da, const std::string& a) {
  // A hard link fails when anything stands at `a`, where rename would replace it.
  if (::link(da.c_str(), a.c_str()) != 0) {
    if (errno == EEXIST) return false;
    Lancia("non riesco a spostare " + da, errno);
  }
  ::unlink(da.c_str());
  return true;
}

bool CreaCartellaNuova(const std::string& percorso) {
  if (::mkdir(percorso.c_str(), 0755) == 0) return true;
  if (errno == EEXIST) return false;
  Lancia("non riesco a creare " + percorso, errno);
}

bool Rimando(const std::string& percorso) {
  struct stat st;
  return ::lstat(percorso.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace torvin::Aggiornamenti
