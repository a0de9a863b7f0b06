#include "selfcheck/collaudo.h"
#include "selfcheck/ripristino.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace torvin::Collaudo {

void FileDiMisura(const std::string& percorso, std::int64_t lunghezza) {
  std::ofstream(percorso, std::ios::binary | std::ios::trunc);
  std::error_code ec;
  std::filesystem::resize_file(percorso, static_cast<std::uintmax_t>(lunghezza), ec);
  if (ec) throw std::runtime_error("non riesco a dare la misura a " + percorso + ": " + ec.message());
}

void ImpostaUltimaScrittura(const std::string& percorso, double secondiUnix) {
  struct timespec tempi[2];
  tempi[0].tv_nsec = UTIME_OMIT;
  tempi[1].tv_sec = static_cast<time_t>(secondiUnix);
  tempi[1].tv_nsec = 0;
  if (::utimensat(AT_FDCWD, percorso.c_str(), tempi, 0) != 0) {
    throw std::runtime_error("non riesco a datare " + percorso);
  }
}

// The native build runs no elevated step.
bool Amministratore() { return false; }

void TogliSeVuota(const std::string& cartella) { ::rmdir(cartella.c_str()); }

// An advisory lock, released by the system when the process ends however it ends.
std::shared_ptr<void> ApriEsclusivo(const std::string& percorso) {
  const int fd = ::open(percorso.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return nullptr;
  }
  // Unlinked before it is let go, so a finished run leaves no file.
  return std::shared_ptr<void>(new int(fd), [percorso](void* aperto) {
    ::unlink(percorso.c_str());
    ::close(*static_cast<int*>(aperto));
    delete static_cast<int*>(aperto);
  });
}

}  // namespace torvin::Collaudo
