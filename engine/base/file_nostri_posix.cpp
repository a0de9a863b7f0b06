#include "engine/base/file_nostri.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace torvin::File {

namespace {

// Here, as on Windows, "\" separates.
std::string Nativo(std::string percorso) {
  for (char& c : percorso) {
    if (c == '\\') c = '/';
  }
  return percorso;
}

class Aperto {
 public:
  Aperto() = default;
  explicit Aperto(int fd) : fd_(fd) {}
  ~Aperto() {
    if (fd_ >= 0) ::close(fd_);
  }
  Aperto(Aperto&& altro) noexcept : fd_(std::exchange(altro.fd_, -1)) {}
  Aperto& operator=(Aperto&& altro) noexcept {
    std::swap(fd_, altro.fd_);
    return *this;
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

Nostro DaErrno(const std::string& percorso, int codice) { return {Esito::Fallito, percorso + ": " + std::strerror(codice)}; }

Nostro DaStato(const struct stat& s, const std::string& percorso, bool cartella, bool unNome) {
  if (S_ISLNK(s.st_mode)) return Rifiuto(percorso, Esito::Collegamento, cartella);
  if (cartella ? !S_ISDIR(s.st_mode) : !S_ISREG(s.st_mode)) return Rifiuto(percorso, Esito::Estraneo, cartella);
  if (unNome && s.st_nlink > 1) return Rifiuto(percorso, Esito::Estraneo, cartella);
  return {};
}

Nostro DalNome(const std::string& percorso, bool cartella) {
  struct stat s{};
  if (::lstat(Nativo(percorso).c_str(), &s) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? Rifiuto(percorso, Esito::Assente, cartella) : DaErrno(percorso, errno);
  }
  return DaStato(s, percorso, cartella, false);
}

// Opens the path without following a link at its end, and checks what the descriptor reaches.
Nostro Apri(const std::string& percorso, int segni, bool cartella, bool unNome, Aperto& fd) {
  const Nostro nome = DalNome(percorso, cartella);
  if (nome.Come == Esito::Collegamento || nome.Come == Esito::Estraneo) return nome;
  if (nome && (segni & O_EXCL)) return Rifiuto(percorso, Esito::Estraneo, cartella);
  // Non-blocking, so that a FIFO put there cannot hold the open.
  fd = Aperto(::open(Nativo(percorso).c_str(), segni | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (cartella ? O_DIRECTORY : 0), 0666));
  if (!fd) {
    const int codice = errno;
    if (codice == ELOOP) return Rifiuto(percorso, Esito::Collegamento, cartella);
    if ((codice == ENOENT || codice == ENOTDIR) && !(segni & O_CREAT)) return Rifiuto(percorso, Esito::Assente, cartella);
    if (codice == EEXIST || codice == EISDIR) {
      const Nostro n = DalNome(percorso, cartella);
      return n.Come == Esito::Collegamento ? n : Rifiuto(percorso, Esito::Estraneo, cartella);
    }
    return DaErrno(percorso, codice);
  }
  struct stat s{};
  if (::fstat(fd.get(), &s) != 0) return DaErrno(percorso, errno);
  if (!cartella && ::fcntl(fd.get(), F_SETFL, segni & O_APPEND) != 0) return DaErrno(percorso, errno);
  return DaStato(s, percorso, cartella, unNome);
}

Nostro ScriviTutto(int fd, const std::string& percorso, std::string_view byte) {
  while (!byte.empty()) {
    const ssize_t scritti = ::write(fd, byte.data(), byte.size());
    if (scritti < 0 && errno == EINTR) continue;
    if (scritti <= 0) return DaErrno(percorso, errno);
    byte.remove_prefix(static_cast<std::size_t>(scritti));
  }
  return {};
}

Nostro Tronca(int fd, const std::string& percorso, std::int64_t lunghezza) {
  return ::ftruncate(fd, static_cast<off_t>(lunghezza)) == 0 ? Nostro{} : DaErrno(percorso, errno);
}

void Peggiore(Nostro& finora, Nostro esito) {
  if (esito || finora.Come == Esito::Collegamento) return;
  if (finora || esito.Come == Esito::Collegamento) finora = std::move(esito);
}

// Empties the folder open as `fd`, every step relative to an open folder: a name swapped for a
// link meanwhile is removed as a link, never entered.
Nostro Svuota(int fd, const std::string& cartella) {
  std::vector<std::string> nomi;
  {
    const int copia = ::dup(fd);
    DIR* elenco = copia >= 0 ? ::fdopendir(copia) : nullptr;
    if (!elenco) {
      if (copia >= 0) ::close(copia);
      return DaErrno(cartella, errno);
    }
    while (const dirent* voce = ::readdir(elenco)) {
      const std::string nome = voce->d_name;
      if (nome != "." && nome != "..") nomi.push_back(nome);
    }
    ::closedir(elenco);
  }
  Nostro esito;
  for (const std::string& nome : nomi) {
    const std::string figlio = cartella + "/" + nome;
    struct stat s{};
    if (::fstatat(fd, nome.c_str(), &s, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(s.st_mode)) {
      Aperto sotto(::openat(fd, nome.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!sotto) {
        Peggiore(esito, DaErrno(figlio, errno));
        continue;
      }
      Nostro dentro = Svuota(sotto.get(), figlio);
      if (!dentro) {
        Peggiore(esito, std::move(dentro));
        continue;
      }
      if (::unlinkat(fd, nome.c_str(), AT_REMOVEDIR) != 0) Peggiore(esito, DaErrno(figlio, errno));
    } else if (::unlinkat(fd, nome.c_str(), 0) != 0) {
      Peggiore(esito, DaErrno(figlio, errno));
    }
  }
  return esito;
}

}  // namespace

Nostro CartellaSemplice(const std::string& cartella) { return DalNome(cartella, true); }

Nostro FileSemplice(const std::string& percorso) { return DalNome(percorso, false); }

Nostro LeggiNostro(const std::string& percorso, std::string& byte, std::int64_t massimo) {
  Aperto fd;
  Nostro n = Apri(percorso, O_RDONLY, false, false, fd);
  if (!n) return n;
  struct stat s{};
  if (::fstat(fd.get(), &s) != 0) return DaErrno(percorso, errno);
  const Nostro troppo = Rifiuto(percorso, Esito::TroppoGrande, false);
  if (s.st_size > massimo) return troppo;
  std::string dati;
  char pezzo[65536];
  for (;;) {
    const ssize_t letti = ::read(fd.get(), pezzo, sizeof pezzo);
    if (letti < 0 && errno == EINTR) continue;
    if (letti < 0) return DaErrno(percorso, errno);
    if (letti == 0) break;
    dati.append(pezzo, static_cast<std::size_t>(letti));
    // One that grows meanwhile is read no further than a piece past the bound.
    if (static_cast<std::int64_t>(dati.size()) > massimo) return troppo;
  }
  byte = std::move(dati);
  return {};
}

Nostro ScriviNostro(const std::string& percorso, std::string_view byte) {
  Aperto fd;
  Nostro n = Apri(percorso, O_WRONLY | O_CREAT, false, true, fd);
  if (!n) return n;
  if (n = Tronca(fd.get(), percorso, 0); !n) return n;
  return ScriviTutto(fd.get(), percorso, byte);
}

Nostro AccodaNostro(const std::string& percorso, std::string_view byte) {
  Aperto fd;
  Nostro n = Apri(percorso, O_WRONLY | O_CREAT | O_APPEND, false, true, fd);
  return n ? ScriviTutto(fd.get(), percorso, byte) : n;
}

Nostro MisuraNostro(const std::string& percorso, std::int64_t lunghezza) {
  Aperto fd;
  Nostro n = Apri(percorso, O_WRONLY | O_CREAT, false, true, fd);
  if (!n) return n;
  if (n = Tronca(fd.get(), percorso, 0); !n) return n;
  return Tronca(fd.get(), percorso, lunghezza);
}

Nostro DataNostro(const std::string& percorso, double secondiUnix) {
  struct stat s{};
  if (::lstat(Nativo(percorso).c_str(), &s) != 0) return DaErrno(percorso, errno);
  if (S_ISLNK(s.st_mode)) return Rifiuto(percorso, Esito::Collegamento, false);
  struct timespec tempi[2];
  tempi[0].tv_nsec = UTIME_OMIT;
  tempi[1].tv_sec = static_cast<time_t>(secondiUnix);
  tempi[1].tv_nsec = 0;
  if (::utimensat(AT_FDCWD, Nativo(percorso).c_str(), tempi, AT_SYMLINK_NOFOLLOW) != 0) return DaErrno(percorso, errno);
  return {};
}

Nostro CreaNostro(const std::string& percorso, std::string_view byte) {
  Aperto fd;
  Nostro n = Apri(percorso, O_WRONLY | O_CREAT | O_EXCL, false, true, fd);
  return n ? ScriviTutto(fd.get(), percorso, byte) : n;
}

Nostro EliminaNostro(const std::string& percorso) {
  Nostro n = DalNome(percorso, false);
  if (!n) return n;
  // unlink never follows a link: one put there meanwhile goes itself.
  if (::unlink(Nativo(percorso).c_str()) != 0 && errno != ENOENT) return DaErrno(percorso, errno);
  return {};
}

Nostro SostituisciNostro(const std::string& da, const std::string& a) {
  if (Nostro n = DalNome(da, false); !n) return n;
  if (Nostro n = DalNome(a, false); !n && n.Come != Esito::Assente) return n;
  if (::rename(Nativo(da).c_str(), Nativo(a).c_str()) != 0) return DaErrno(a, errno);
  return {};
}

Nostro FaiCartellaNostra(const std::string& cartella) {
  if (::mkdir(Nativo(cartella).c_str(), 0777) != 0) {
    if (errno != EEXIST) return DaErrno(cartella, errno);
    const Nostro n = DalNome(cartella, true);
    return n.Come == Esito::Collegamento ? n : Rifiuto(cartella, Esito::Estraneo, true);
  }
  return {};
}

Nostro TogliCartellaVuota(const std::string& cartella) {
  Nostro n = DalNome(cartella, true);
  if (!n) return n;
  // rmdir never follows a link either.
  if (::rmdir(Nativo(cartella).c_str()) != 0 && errno != ENOENT) return DaErrno(cartella, errno);
  return {};
}

Nostro CancellaAlberoNostro(const std::string& cartella) {
  Aperto fd;
  Nostro n = Apri(cartella, O_RDONLY, true, false, fd);
  if (!n) return n;
  if (n = Svuota(fd.get(), Nativo(cartella)); !n) return n;
  if (::rmdir(Nativo(cartella).c_str()) != 0 && errno != ENOENT) return DaErrno(cartella, errno);
  return {};
}

namespace {

std::shared_ptr<void> Tenuto(Aperto fd) {
  return std::shared_ptr<void>(new int(fd.release()), [](void* aperto) {
    ::close(*static_cast<int*>(aperto));
    delete static_cast<int*>(aperto);
  });
}

int Fd(const std::shared_ptr<void>& aperto) { return *static_cast<const int*>(aperto.get()); }

}  // namespace

LetturaNostra LetturaNostra::Apri(const std::string& percorso, Nostro& esito) {
  Aperto fd;
  esito = torvin::File::Apri(percorso, O_RDONLY, false, false, fd);
  LetturaNostra lettura;
  if (!esito) return lettura;
  lettura.percorso_ = percorso;
  lettura.aperto_ = Tenuto(std::move(fd));
  return lettura;
}

Nostro LetturaNostra::Lunghezza(std::int64_t& byte) const {
  struct stat s{};
  if (::fstat(Fd(aperto_), &s) != 0) return DaErrno(percorso_, errno);
  byte = static_cast<std::int64_t>(s.st_size);
  return {};
}

Nostro LetturaNostra::Leggi(std::int64_t da, char* dove, std::size_t quanti, std::size_t& letti) const {
  for (;;) {
    const ssize_t n = ::pread(Fd(aperto_), dove, quanti, static_cast<off_t>(da));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return DaErrno(percorso_, errno);
    letti = static_cast<std::size_t>(n);
    return {};
  }
}

ScritturaNostra ScritturaNostra::Apri(const std::string& percorso, Nostro& esito) {
  Aperto fd;
  esito = torvin::File::Apri(percorso, O_WRONLY | O_CREAT, false, true, fd);
  if (esito) esito = Tronca(fd.get(), percorso, 0);
  ScritturaNostra scrittura;
  if (!esito) return scrittura;
  scrittura.percorso_ = percorso;
  scrittura.aperto_ = Tenuto(std::move(fd));
  return scrittura;
}

Nostro ScritturaNostra::Scrivi(std::string_view byte) {
  if (!aperto_) return {Esito::Fallito, percorso_ + ": non aperto"};
  return ScriviTutto(Fd(aperto_), percorso_, byte);
}

CartellaTenuta CartellaTenuta::Tieni(const std::string& cartella, Nostro& esito) {
  // Nothing here stops a rename as Windows does; the descriptor checks what the path reached.
  Aperto fd;
  esito = Apri(cartella, O_RDONLY, true, false, fd);
  CartellaTenuta tenuta;
  if (!esito) return tenuta;
  tenuta.percorso_ = cartella;
  tenuta.tenuta_ = std::shared_ptr<void>(new int(fd.release()), [](void* aperta) {
    ::close(*static_cast<int*>(aperta));
    delete static_cast<int*>(aperta);
  });
  return tenuta;
}

Coda Coda::Apri(const std::string& percorso, Nostro& esito) {
  Aperto fd;
  esito = File::Apri(percorso, O_WRONLY | O_CREAT | O_APPEND, false, true, fd);
  Coda coda;
  if (!esito) return coda;
  coda.percorso_ = percorso;
  coda.aperto_ = Tenuto(std::move(fd));
  return coda;
}

bool Coda::Vuota() const {
  struct stat s{};
  return aperto_ && ::fstat(Fd(aperto_), &s) == 0 && s.st_size == 0;
}

Nostro Coda::Accoda(std::string_view byte) {
  if (!aperto_) return Rifiuto(percorso_, Esito::Assente, false);
  return ScriviTutto(Fd(aperto_), percorso_, byte);
}

std::shared_ptr<void> TieniSolo(const std::string& percorso, Nostro& esito) {
  Aperto fd;
  esito = Apri(percorso, O_RDWR | O_CREAT, false, true, fd);
  if (!esito) return nullptr;
  // An advisory lock, released by the system when the process ends however it ends.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    esito = DaErrno(percorso, errno);
    return nullptr;
  }
  // Unlinked before it is let go, so a finished run leaves no file; unlink never follows a link.
  return std::shared_ptr<void>(new int(fd.release()), [nativo = Nativo(percorso)](void* aperto) {
    ::unlink(nativo.c_str());
    ::close(*static_cast<int*>(aperto));
    delete static_cast<int*>(aperto);
  });
}

}  // namespace torvin::File
