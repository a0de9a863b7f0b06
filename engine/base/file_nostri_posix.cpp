#include "engine/base/file_nostri.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <cstdio>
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

class Descrittore {
 public:
  Descrittore() = default;
  explicit Descrittore(int fd) : fd_(fd) {}
  ~Descrittore() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descrittore(Descrittore&& altro) noexcept : fd_(std::exchange(altro.fd_, -1)) {}
  Descrittore& operator=(Descrittore&& altro) noexcept {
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
Nostro ApriNostro(const std::string& percorso, int segni, bool cartella, bool unNome, Descrittore& fd) {
  const Nostro nome = DalNome(percorso, cartella);
  if (nome.Come == Esito::Collegamento || nome.Come == Esito::Estraneo) return nome;
  if (nome && (segni & O_EXCL)) return Rifiuto(percorso, Esito::Estraneo, cartella);
  // Non-blocking, so that a FIFO put there cannot hold the open.
  fd = Descrittore(::open(Nativo(percorso).c_str(), segni | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (cartella ? O_DIRECTORY : 0), 0666));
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

// The one write loop: at the descriptor's position, or at `*posizione`, which it then moves on.
Nostro ScriviTutto(int fd, const std::string& percorso, std::string_view byte, std::int64_t* posizione = nullptr) {
  while (!byte.empty()) {
    const ssize_t scritti = posizione ? ::pwrite(fd, byte.data(), byte.size(), static_cast<off_t>(*posizione))
                                      : ::write(fd, byte.data(), byte.size());
    if (scritti < 0 && errno == EINTR) continue;
    if (scritti <= 0) return DaErrno(percorso, scritti < 0 ? errno : EIO);
    byte.remove_prefix(static_cast<std::size_t>(scritti));
    if (posizione) *posizione += scritti;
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
Nostro Svuota(int fd, const std::string& cartella, const std::string& perUltimo = {}) {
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
  const auto ultimo = std::find(nomi.begin(), nomi.end(), perUltimo);
  if (ultimo != nomi.end()) std::rotate(ultimo, ultimo + 1, nomi.end());
  for (const std::string& nome : nomi) {
    if (nome == perUltimo && !esito) break;
    const std::string figlio = cartella + "/" + nome;
    struct stat s{};
    if (::fstatat(fd, nome.c_str(), &s, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(s.st_mode)) {
      Descrittore sotto(::openat(fd, nome.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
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

Nostro ScriviNostro(const std::string& percorso, std::string_view byte) {
  Descrittore fd;
  Nostro n = ApriNostro(percorso, O_WRONLY | O_CREAT, false, true, fd);
  if (!n) return n;
  if (n = Tronca(fd.get(), percorso, 0); !n) return n;
  return ScriviTutto(fd.get(), percorso, byte);
}

Nostro AccodaNostro(const std::string& percorso, std::string_view byte) {
  Descrittore fd;
  Nostro n = ApriNostro(percorso, O_WRONLY | O_CREAT | O_APPEND, false, true, fd);
  return n ? ScriviTutto(fd.get(), percorso, byte) : n;
}

Nostro MisuraNostro(const std::string& percorso, std::int64_t lunghezza) {
  Descrittore fd;
  Nostro n = ApriNostro(percorso, O_WRONLY | O_CREAT, false, true, fd);
  if (!n) return n;
  if (n = Tronca(fd.get(), percorso, 0); !n) return n;
  return Tronca(fd.get(), percorso, lunghezza);
}

Nostro DataNostro(const std::string& percorso, double secondiUnix) {
  struct stat s{};
  const bool cartella = ::lstat(Nativo(percorso).c_str(), &s) == 0 && S_ISDIR(s.st_mode);
  Descrittore fd;
  // A file's time is its content's: not through a second name either.
  if (Nostro n = ApriNostro(percorso, O_RDONLY, cartella, !cartella, fd); !n) return n;
  struct timespec tempi[2];
  tempi[0].tv_nsec = UTIME_OMIT;
  tempi[1].tv_sec = static_cast<time_t>(secondiUnix);
  tempi[1].tv_nsec = 0;
  if (::futimens(fd.get(), tempi) != 0) return DaErrno(percorso, errno);
  return {};
}

Nostro CreaNostro(const std::string& percorso, std::string_view byte) {
  Descrittore fd;
  Nostro n = ApriNostro(percorso, O_WRONLY | O_CREAT | O_EXCL, false, true, fd);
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

Nostro SpostaNostro(const std::string& da, const std::string& a) {
  struct stat s{};
  if (::lstat(Nativo(da).c_str(), &s) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? Rifiuto(da, Esito::Assente, false) : DaErrno(da, errno);
  }
  if (S_ISLNK(s.st_mode)) return Rifiuto(da, Esito::Collegamento, S_ISDIR(s.st_mode));
  const bool cartella = S_ISDIR(s.st_mode);
  if (!cartella && !S_ISREG(s.st_mode)) return Rifiuto(da, Esito::Estraneo, false);
  // RENAME_NOREPLACE fails on anything at `a`, a link included, where rename would replace it.
  if (::renameat2(AT_FDCWD, Nativo(da).c_str(), AT_FDCWD, Nativo(a).c_str(), RENAME_NOREPLACE) == 0) return {};
  const int codice = errno;
  if (codice == EEXIST) {
    const Nostro li = DalNome(a, cartella);
    return li.Come == Esito::Collegamento ? li : Rifiuto(a, Esito::Estraneo, cartella);
  }
  return DaErrno(a, codice);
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

Nostro CancellaAlberoNostro(const std::string& cartella) { return CancellaAlberoNostro(cartella, {}); }

Nostro CancellaAlberoNostro(const std::string& cartella, const std::string& perUltimo) {
  Descrittore fd;
  Nostro n = ApriNostro(cartella, O_RDONLY, true, false, fd);
  if (!n) return n;
  if (n = Svuota(fd.get(), Nativo(cartella), perUltimo); !n) return n;
  if (::rmdir(Nativo(cartella).c_str()) != 0 && errno != ENOENT) return DaErrno(cartella, errno);
  return {};
}

CartellaTenuta CartellaTenuta::Tieni(const std::string& cartella, Nostro& esito) {
  // Nothing here stops a rename as Windows does; the descriptor checks what the path reached.
  Descrittore fd;
  esito = ApriNostro(cartella, O_RDONLY, true, false, fd);
  CartellaTenuta tenuta;
  if (!esito) return tenuta;
  tenuta.percorso_ = cartella;
  tenuta.tenuta_ = std::shared_ptr<void>(new int(fd.release()), [](void* aperta) {
    ::close(*static_cast<int*>(aperta));
    delete static_cast<int*>(aperta);
  });
  return tenuta;
}

std::shared_ptr<void> TieniSolo(const std::string& percorso, Nostro& esito) {
  Descrittore fd;
  esito = ApriNostro(percorso, O_RDWR | O_CREAT, false, true, fd);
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

Nostro ScaricaCartella(const std::string& cartella) {
  // Opened as the rename reached it, links on the way included (a data folder a user linked
  // elsewhere): only its entries are flushed, nothing is written through it.
  const Descrittore fd(::open(Nativo(cartella).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return DaErrno(cartella, errno);
  return ::fsync(fd.get()) == 0 ? Nostro{} : DaErrno(cartella, errno);
}

namespace {

// An advisory lock of the open file description: another open of the same file, in this process
// or another, is refused it until this one closes.
bool Esclusivo(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

std::shared_ptr<void> BloccaFile(const std::string& percorso, std::chrono::milliseconds attesa, Nostro& esito) {
  Descrittore fd;
  if (esito = ApriNostro(percorso, O_RDWR | O_CREAT, false, true, fd); !esito) return nullptr;
  const auto fine = std::chrono::steady_clock::now() + attesa;
  while (!Esclusivo(fd.get())) {
    if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= fine) {
      esito = {Esito::Fallito, percorso + ": tenuto da un altro processo del programma"};
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::shared_ptr<void>(new int(fd.release()), [](void* aperto) {
    ::close(*static_cast<int*>(aperto));
    delete static_cast<int*>(aperto);
  });
}

// Nothing here denies other openers as Windows' share modes do: the files are made new, never
// through a link, and kept open, so the callers' paths run natively; only the Windows build keeps
// others from writing them.

void Tenuto::Chiudi(std::intptr_t maniglia) { ::close(static_cast<int>(maniglia)); }

Tenuto Tenuto::Aperto(const std::string& percorso, std::intptr_t maniglia) {
  Tenuto tenuto(percorso, maniglia);
  tenuto.fine_ = tenuto.Lunghezza().value_or(0);
  return tenuto;
}

std::optional<std::int64_t> Tenuto::Lunghezza() const {
  struct stat s{};
  if (!*this || ::fstat(static_cast<int>(maniglia_), &s) != 0) return std::nullopt;
  return static_cast<std::int64_t>(s.st_size);
}

namespace {

// The hold of what opening the path with `segni` reaches, once it proved to be a plain file of ours.
Tenuto Tieni(const std::string& percorso, int segni, bool unNome, Nostro& esito, Tenuto (*aperto)(const std::string&, std::intptr_t)) {
  Descrittore fd;
  if (esito = ApriNostro(percorso, segni, false, unNome, fd); !esito) return {};
  return aperto(percorso, fd.release());
}

}  // namespace

Tenuto Tenuto::Crea(const std::string& percorso, Nostro& esito) {
  return Tieni(percorso, O_RDWR | O_CREAT | O_EXCL, true, esito, Aperto);
}

Tenuto Tenuto::ScrittoETenuto(const std::string& percorso, std::string_view byte, Nostro& esito) {
  {
    Descrittore scrittura;
    if (esito = ApriNostro(percorso, O_WRONLY | O_CREAT | O_EXCL, false, true, scrittura); !esito) return {};
    if (esito = ScriviTutto(scrittura.get(), percorso, byte); !esito) return {};
  }
  return Tieni(percorso, O_RDONLY, true, esito, Aperto);
}

Tenuto Tenuto::Resoconto(const std::string& percorso, Nostro& esito) {
  return Tieni(percorso, O_RDONLY | O_CREAT | O_EXCL, true, esito, Aperto);
}

Tenuto Tenuto::Apri(const std::string& percorso, Nostro& esito) { return Leggibile(percorso, esito); }

Tenuto Tenuto::Leggibile(const std::string& percorso, Nostro& esito) { return Tieni(percorso, O_RDONLY, false, esito, Aperto); }

Tenuto Tenuto::Accodato(const std::string& percorso, Nostro& esito) {
  Tenuto tenuto = Tieni(percorso, O_RDWR | O_CREAT, true, esito, Aperto);
  tenuto.allaFine_ = true;
  return tenuto;
}

Tenuto Tenuto::CreaEsclusivo(const std::string& percorso, Nostro& esito) {
  Tenuto tenuto = Tieni(percorso, O_RDWR | O_CREAT | O_EXCL, true, esito, Aperto);
  if (tenuto && !Esclusivo(static_cast<int>(tenuto.maniglia_))) {
    esito = DaErrno(percorso, errno);
    return {};
  }
  return tenuto;
}

Tenuto Tenuto::Lasciato(const std::string& percorso, Nostro& esito) {
  Tenuto tenuto = Tieni(percorso, O_RDWR, true, esito, Aperto);
  if (tenuto && !Esclusivo(static_cast<int>(tenuto.maniglia_))) {
    esito = {Esito::Fallito, percorso + ": ancora tenuto da chi lo scrive"};
    return {};
  }
  return tenuto;
}

Nostro Tenuto::Scarica() {
  if (!*this) return {Esito::Fallito, percorso_ + ": non e' tenuto"};
  return ::fsync(static_cast<int>(maniglia_)) == 0 ? Nostro{} : DaErrno(percorso_, errno);
}

namespace {

// Whether the open file is still the one at the path: a name removed or replaced since the open
// leads elsewhere.
bool AncoraLi(int fd, const std::string& percorso) {
  struct stat aperto{};
  struct stat nome{};
  return ::fstat(fd, &aperto) == 0 && ::lstat(Nativo(percorso).c_str(), &nome) == 0 && aperto.st_dev == nome.st_dev &&
         aperto.st_ino == nome.st_ino;
}

}  // namespace

Tenuto Tenuto::Svuotato(const std::string& percorso, Nostro& esito) {
  // Held exclusively while it is written, as Windows' share mode holds it there: a start that
  // removes what a killed writer left (TogliTemporaneo) leaves this one alone, and so does another
  // writer. A removal between the open and the lock leaves a name that leads elsewhere: opened again.
  for (int volta = 0;; ++volta) {
    Tenuto tenuto = Tieni(percorso, O_RDWR | O_CREAT, true, esito, Aperto);
    if (!tenuto) return {};
    const int fd = static_cast<int>(tenuto.maniglia_);
    if (!Esclusivo(fd)) {
      esito = {Esito::Fallito, percorso + ": in scrittura da un altro processo del programma"};
      return {};
    }
    if (!AncoraLi(fd, percorso)) {
      if (volta < 3) continue;
      esito = {Esito::Fallito, percorso + ": tolto mentre lo aprivo"};
      return {};
    }
    if (!(esito = Tronca(fd, percorso, 0))) return {};
    tenuto.fine_ = 0;
    return tenuto;
  }
}

Nostro TogliTemporaneo(const std::string& percorso) {
  const std::string temporaneo = Temporaneo(percorso);
  Descrittore fd;
  if (Nostro n = ApriNostro(temporaneo, O_RDONLY, false, true, fd); !n) return n;
  if (!Esclusivo(fd.get())) return {Esito::Fallito, temporaneo + ": in scrittura da un altro processo del programma"};
  // Removed under the lock, only while the name still leads to the file checked: a writer that
  // opens it now finds the name gone once it has the lock, and makes it anew.
  if (!AncoraLi(fd.get(), temporaneo)) return Rifiuto(temporaneo, Esito::Estraneo, false);
  if (::unlink(Nativo(temporaneo).c_str()) != 0 && errno != ENOENT) return DaErrno(temporaneo, errno);
  return {};
}

Nostro Tenuto::ScriviDallaFine(std::string_view byte) { return ScriviTutto(static_cast<int>(maniglia_), percorso_, byte, &fine_); }

std::optional<std::size_t> Tenuto::Leggi(std::int64_t posizione, char* buffer, std::size_t n) const {
  if (!*this) return std::nullopt;
  std::size_t totale = 0;
  while (totale < n) {
    const ssize_t letti = ::pread(static_cast<int>(maniglia_), buffer + totale, n - totale,
                                  static_cast<off_t>(posizione + static_cast<std::int64_t>(totale)));
    if (letti < 0 && errno == EINTR) continue;
    if (letti < 0) return std::nullopt;
    if (letti == 0) break;
    totale += static_cast<std::size_t>(letti);
  }
  return totale;
}

Nostro Tenuto::Elimina() {
  if (!*this) return {Esito::Fallito, percorso_ + ": non e' tenuto"};
  if (::unlink(Nativo(percorso_).c_str()) != 0 && errno != ENOENT) return DaErrno(percorso_, errno);
  return {};
}

}  // namespace torvin::File
