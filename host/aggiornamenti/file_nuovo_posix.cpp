/*
 * Implements the fresh-file operations over POSIX calls. Every open passes O_NOFOLLOW and
 * O_CLOEXEC. Creation relies on O_EXCL, mkdir or link failing with EEXIST, so nothing already at a
 * path is reused or replaced. FileTenuto reads with pread at the caller's positions and writes
 * with pwrite at its tracked length fine_, never using the descriptor's own offset. Failures
 * become std::runtime_error through Lancia.
 */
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

// The message is the path-specific prefix followed by the errno's text from std::generic_category.
[[noreturn]] void Lancia(const std::string& cosa, int errore) {
  throw std::runtime_error(cosa + ": " + std::generic_category().message(errore));
}

}  // namespace

FileNuovo::FileNuovo(const std::string& percorso) : percorso_(percorso) {
  // O_CREAT with O_EXCL fails with EEXIST when anything, a symbolic link included, stands at the
  // path; the 0644 mode is further reduced by the process umask.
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
    // A write of 0 bytes is reported as EIO, so the loop cannot spin without progress.
    if (scritti <= 0) Lancia("non riesco a scrivere " + percorso_, scritti < 0 ? errno : EIO);
    dati += scritti;
    n -= static_cast<std::size_t>(scritti);
  }
}

void FileNuovo::Chiudi() {
  // The descriptor is swapped out before close, so the destructor never closes it a second time,
  // even when this throws.
  const int fd = static_cast<int>(std::exchange(h_, -1));
  if (fd >= 0 && ::close(fd) != 0) Lancia("non riesco a chiudere " + percorso_, errno);
}

// Natively nothing denies other openers: the stand-in keeps the one handle and refuses links.
FileTenuto FileTenuto::Crea(const std::string& percorso) {
  const int fd = ::open(percorso.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) Lancia("non riesco a creare " + percorso, errno);
  return FileTenuto(percorso, fd);
}

FileTenuto FileTenuto::Apri(const std::string& percorso) {
  const int fd = ::open(percorso.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) Lancia("non riesco a tenere " + percorso, errno);
  // Wrapping the descriptor first means the throws below close it through the destructor.
  FileTenuto file(percorso, fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) Lancia("non riesco a leggere " + percorso, errno);
  // Directories, FIFOs, devices and sockets are refused; only a regular file's size becomes fine_.
  if (!S_ISREG(st.st_mode)) throw std::runtime_error(percorso + " non e' un file semplice: non lo uso");
  file.fine_ = st.st_size;
  return file;
}

FileTenuto::FileTenuto(FileTenuto&& altro) noexcept
    : percorso_(std::move(altro.percorso_)), h_(std::exchange(altro.h_, -1)), fine_(altro.fine_) {}

FileTenuto::~FileTenuto() {
  if (h_ >= 0) ::close(static_cast<int>(h_));
}

void FileTenuto::Scrivi(const char* dati, std::size_t n) {
  while (n > 0) {
    // Each write lands at fine_, which advances by what was written, so appends stay in order
    // whatever reads come between.
    const ssize_t scritti = ::pwrite(static_cast<int>(h_), dati, n, fine_);
    if (scritti < 0 && errno == EINTR) continue;
    if (scritti <= 0) Lancia("non riesco a scrivere " + percorso_, scritti < 0 ? errno : EIO);
    dati += scritti;
    n -= static_cast<std::size_t>(scritti);
    fine_ += scritti;
  }
}

std::size_t FileTenuto::Leggi(std::int64_t posizione, char* buffer, std::size_t n) {
  std::size_t totale = 0;
  while (totale < n) {
    const ssize_t letti = ::pread(static_cast<int>(h_), buffer + totale, n - totale, posizione + static_cast<std::int64_t>(totale));
    if (letti < 0 && errno == EINTR) continue;
    if (letti < 0) Lancia("non riesco a leggere " + percorso_, errno);
    if (letti == 0) break;
    totale += static_cast<std::size_t>(letti);
  }
  return totale;
}

void FileTenuto::Elimina() {
  if (::unlink(percorso_.c_str()) != 0) Lancia("non riesco a eliminare " + percorso_, errno);
}

bool SpostaSeLibero(const std::string& da, const std::string& a) {
  // A hard link fails when anything stands at `a`, where rename would replace it.
  if (::link(da.c_str(), a.c_str()) != 0) {
    // EEXIST leaves both names as they were; once the link is made, the old name is removed.
    if (errno == EEXIST) return false;
    Lancia("non riesco a spostare " + da, errno);
  }
  ::unlink(da.c_str());
  return true;
}

bool CreaCartellaNuova(const std::string& percorso) {
  // A missing parent gives ENOENT and throws; only EEXIST, for any kind of entry, returns false.
  if (::mkdir(percorso.c_str(), 0755) == 0) return true;
  if (errno == EEXIST) return false;
  Lancia("non riesco a creare " + percorso, errno);
}

bool Rimando(const std::string& percorso) {
  struct stat st;
  return ::lstat(percorso.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace torvin::Aggiornamenti
