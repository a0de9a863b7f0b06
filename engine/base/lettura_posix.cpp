/*
 * Reads regular files on POSIX through a descriptor held in h_, where -1 means closed.
 * FileInLettura refuses a final symbolic link and any file that is not regular. It reads at
 * explicit positions with pread and passes hints through posix_fadvise. LetturaInAnticipo opens
 * its own descriptor and asks the kernel to fetch each stretch. The kernel does that fetching by
 * itself, so Attendi has nothing to wait for.
 */
#include "engine/base/lettura.h"

#include "engine/base/tempo_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace torvin {

FileInLettura::FileInLettura(const std::string& percorso) : h_(-1) {
  // Never blocks on a pipe nor follows a link put in the file's place since the walk saw it.
  const int fd = ::open(percorso.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return;
  struct stat st;
  // A FIFO, device or directory is closed at once and leaves h_ at -1. Aperto is then false and
  // every read gives none.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return;
  }
  h_ = fd;
}

FileInLettura::~FileInLettura() {
  if (h_ >= 0) ::close(static_cast<int>(h_));
}

bool FileInLettura::Aperto() const { return h_ >= 0; }

std::optional<std::int64_t> FileInLettura::Lunghezza() const {
  struct stat st;
  if (h_ < 0 || ::fstat(static_cast<int>(h_), &st) != 0) return std::nullopt;
  return static_cast<std::int64_t>(st.st_size);
}

std::optional<std::uint64_t> FileInLettura::UltimaScrittura() const {
  struct stat st;
  if (h_ < 0 || ::fstat(static_cast<int>(h_), &st) != 0) return std::nullopt;
  return FileTimeDa(st.st_mtim);
}

std::optional<std::size_t> FileInLettura::Leggi(std::int64_t posizione, void* buffer, std::size_t n) {
  if (h_ < 0) return std::nullopt;
  std::size_t letti = 0;
  // pread may return fewer bytes than asked, so the read loops. In a 10-byte file, position 6 with
  // n 8 reads 4 bytes; the next read returns 0, which ends the loop, and 4 is returned.
  while (letti < n) {
    const ssize_t r = ::pread(static_cast<int>(h_), static_cast<char*>(buffer) + letti, n - letti,
                              static_cast<off_t>(posizione) + static_cast<off_t>(letti));
    if (r < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (r == 0) break;
    letti += static_cast<std::size_t>(r);
  }
  return letti;
}

void FileInLettura::APezzi() {
  // An offset and length of 0 cover the whole file.
  if (h_ >= 0) ::posix_fadvise(static_cast<int>(h_), 0, 0, POSIX_FADV_RANDOM);
}

void FileInLettura::PerIntero() {
  if (h_ >= 0) ::posix_fadvise(static_cast<int>(h_), 0, 0, POSIX_FADV_SEQUENTIAL);
}

}  // namespace torvin

namespace torvin {

struct LetturaInAnticipo::Stato {
  int fd = -1;
};

LetturaInAnticipo::LetturaInAnticipo(const std::string& percorso, const std::vector<Tratto>& tratti)
    : stato_(std::make_unique<Stato>()) {
  const int fd = ::open(percorso.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return;
  stato_->fd = fd;
  struct stat st;
  // The descriptor is stored before this check, so the destructor closes it even when the file is
  // not regular.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  // The kernel queues the reads of each stretch and returns; several files ahead keep several
  // requests in flight.
  for (const Tratto& t : tratti) {
    if (t.Lunghezza > 0) ::posix_fadvise(fd, static_cast<off_t>(t.Da), static_cast<off_t>(t.Lunghezza), POSIX_FADV_WILLNEED);
  }
}

LetturaInAnticipo::~LetturaInAnticipo() {
  if (stato_->fd >= 0) ::close(stato_->fd);
}

void LetturaInAnticipo::Attendi() {}

}  // namespace torvin
