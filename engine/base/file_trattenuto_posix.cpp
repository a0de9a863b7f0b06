// POSIX has no share modes: the file is written new and kept open, and read back as on Windows,
// so the callers' paths run natively; only the Windows build keeps others from writing it.

#include "engine/base/file_trattenuto.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

namespace torvin::File {

namespace {

std::string Errore() { return std::strerror(errno); }

}  // namespace

std::optional<std::string> CreaCartellaNuova(const std::string& percorso) {
  const std::filesystem::path cartella(percorso);
  std::error_code ec;
  if (cartella.has_parent_path()) std::filesystem::create_directories(cartella.parent_path(), ec);
  if (ec) return ec.message();
  if (::mkdir(percorso.c_str(), 0700) != 0) return Errore();
  return std::nullopt;
}

void Trattenuto::Chiudi(std::intptr_t maniglia) { ::close(static_cast<int>(maniglia)); }

std::optional<std::string> Trattenuto::Scrivi(const std::string& percorso, std::string_view byte, Trattenuto& tenuto) {
  tenuto.Rilascia();
  const int scrittura = ::open(percorso.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (scrittura < 0) return Errore();
  for (std::string_view resto = byte; !resto.empty();) {
    const ssize_t n = ::write(scrittura, resto.data(), resto.size());
    if (n <= 0) {
      const std::string errore = Errore();
      ::close(scrittura);
      return errore;
    }
    resto.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(scrittura);
  const int lettura = ::open(percorso.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (lettura < 0) return Errore();
  Trattenuto tenuta(lettura);
  std::string letti(byte.size() + 1, '\0');
  std::size_t n = 0;
  for (ssize_t pezzo; n < letti.size() && (pezzo = ::read(lettura, letti.data() + n, letti.size() - n)) > 0;) {
    n += static_cast<std::size_t>(pezzo);
  }
  if (std::string_view(letti.data(), n) != byte) return "il file è stato cambiato da un altro programma: " + percorso;
  ::lseek(lettura, 0, SEEK_SET);
  tenuto = std::move(tenuta);
  return std::nullopt;
}

}  // namespace torvin::File
