// POSIX has no share modes: the files are made new, never through a link, and kept open, and read
// back as on Windows, so the callers' paths run natively; only the Windows build keeps others
// from writing them.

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

// Reads errno, so it must run before any other call can change it.
std::string Errore() { return std::strerror(errno); }

}  // namespace

void Trattenuto::Chiudi(std::intptr_t maniglia) { ::close(static_cast<int>(maniglia)); }

// Only the parents go through create_directories. The last step is mkdir, which fails when
// anything, folder or link, already sits at the path.
std::optional<std::string> Trattenuto::Cartella(const std::string& percorso, Trattenuto& tenuta) {
  tenuta.Rilascia();
  const std::filesystem::path cartella(percorso);
  std::error_code ec;
  if (cartella.has_parent_path()) std::filesystem::create_directories(cartella.parent_path(), ec);
  if (ec) return ec.message();
  if (::mkdir(percorso.c_str(), 0700) != 0) return Errore();
  // O_NOFOLLOW with O_DIRECTORY makes this fail if the path is no longer a plain folder since
  // mkdir.
  const int aperta = ::open(percorso.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (aperta < 0) return Errore();
  tenuta = Trattenuto(aperta);
  return std::nullopt;
}

std::optional<std::string> Trattenuto::Scrivi(const std::string& percorso, std::string_view byte, Trattenuto& tenuto) {
  tenuto.Rilascia();
  // O_EXCL with O_CREAT refuses any existing name, links included, so the bytes land only in a
  // file made by this call, with 0600 permissions.
  const int scrittura = ::open(percorso.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (scrittura < 0) return Errore();
  // write may accept fewer bytes than asked, so the loop advances by n; zero or an error stops it.
  for (std::string_view resto = byte; !resto.empty();) {
    const ssize_t n = ::write(scrittura, resto.data(), resto.size());
    if (n <= 0) {
      // Captured before close, which may overwrite errno.
      const std::string errore = Errore();
      ::close(scrittura);
      return errore;
    }
    resto.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(scrittura);
  // Reopened read-only to be held; the read-back compares through this same descriptor.
  const int lettura = ::open(percorso.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (lettura < 0) return Errore();
  Trattenuto tenuta(lettura);
  // One byte more than written would show a file grown since.
  if (tenuta.Leggi(byte.size() + 1) != byte) return "il file è stato cambiato da un altro programma: " + percorso;
  tenuto = std::move(tenuta);
  return std::nullopt;
}

std::optional<std::string> Trattenuto::Resoconto(const std::string& percorso, Trattenuto& tenuto) {
  tenuto.Rilascia();
  // Created new and exclusively, but opened read-only; the descriptor serves Leggi to read the
  // report back.
  const int file = ::open(percorso.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (file < 0) return Errore();
  tenuto = Trattenuto(file);
  return std::nullopt;
}

std::optional<std::string> Trattenuto::Leggi(std::size_t massimo) const {
  if (!Tiene()) return std::nullopt;
  std::string dati;
  char pezzo[16384];
  for (;;) {
    // pread starts at the count of bytes gathered so far, so the descriptor's own position is
    // never moved or relied on.
    const ssize_t n = ::pread(static_cast<int>(maniglia_), pezzo, sizeof pezzo, static_cast<off_t>(dati.size()));
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    // dati.size() never exceeds massimo here, so the subtraction cannot wrap: with massimo 11 and
    // 10 bytes held, a 2-byte chunk is refused.
    if (static_cast<std::size_t>(n) > massimo - dati.size()) return std::nullopt;
    dati.append(pezzo, static_cast<std::size_t>(n));
  }
  return dati;
}

}  // namespace torvin::File
