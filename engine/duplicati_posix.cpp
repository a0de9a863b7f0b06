/*
 * Gives a path's device, inode and link count, so paths naming one file compare equal; any failure
 * yields an empty identity.
 */
#include "engine/duplicati.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace torvin::Scansione {

Identita IdentitaFile(const std::string& percorso) {
  // O_NONBLOCK keeps opening a FIFO from blocking, and O_NOFOLLOW makes the open fail on a final
  // symbolic link.
  const int fd = ::open(percorso.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return {};
  struct stat st;
  const bool letto = ::fstat(fd, &st) == 0;
  ::close(fd);
  if (!letto) return {};
  return {true, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<int>(st.st_nlink)};
}

}  // namespace torvin::Scansione
