#include "selfcheck/ripristino.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace torvin::Collaudo {

// An advisory lock, released by the system when the process ends however it ends.
std::shared_ptr<void> ApriEsclusivo(const std::string& percorso, File::Nostro& esito) {
  const int fd = ::open(percorso.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  struct stat s{};
  if (fd < 0 || ::fstat(fd, &s) != 0 || !S_ISREG(s.st_mode) || s.st_nlink > 1) {
    const bool collegamento = fd < 0 && errno == ELOOP;
    if (collegamento || fd >= 0 || errno == EISDIR) {
      const File::Esito come = collegamento ? File::Esito::Collegamento : File::Esito::Estraneo;
      esito = File::Rifiuto(percorso, come, false);
    }
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return nullptr;
  }
  esito = {};
  // Unlinked before it is let go, so a finished run leaves no file; unlink never follows a link.
  return std::shared_ptr<void>(new int(fd), [percorso](void* aperto) {
    ::unlink(percorso.c_str());
    ::close(*static_cast<int*>(aperto));
    delete static_cast<int*>(aperto);
  });
}

}  // namespace torvin::Collaudo
