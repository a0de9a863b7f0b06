#include "selfcheck/collaudo.h"

#include <fcntl.h>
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

}  // namespace torvin::Collaudo
