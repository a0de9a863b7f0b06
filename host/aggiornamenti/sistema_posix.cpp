// The native stand-in: plain HTTP over POSIX sockets (enough for a feed on the loopback address;
// https needs the Windows build), no version resources, no installer and no Explorer.

#include "host/aggiornamenti/sistema.h"

#include "engine/base/unicode.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace torvin::Aggiornamenti {

namespace {

// The wait for one socket step, in milliseconds, when no deadline cuts it shorter; it matches the
// 20-second time-outs the Client promises.
constexpr int AttesaMs = 20000;

// Owns one socket descriptor and closes it on destruction; it can be moved but not copied, and a
// moved-from Presa holds -1 and closes nothing.
class Presa {
 public:
  explicit Presa(int fd = -1) : fd_(fd) {}
  ~Presa() {
    if (fd_ >= 0) ::close(fd_);
  }
  Presa(Presa&& altra) noexcept : fd_(std::exchange(altra.fd_, -1)) {}
  Presa(const Presa&) = delete;
  Presa& operator=(const Presa&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Turns an errno value into an exception whose text is the step's name followed by strerror's
// message.
[[noreturn]] void Lancia(const std::string& cosa, int errore) {
  throw std::runtime_error(cosa + ": " + std::strerror(errore));
}

// The wait allowed for the next step: the phase's own time-out, cut to what is left of the GET.
int Attesa(const Scadenza& scadenza, const std::string& cosa) {
  if (!scadenza) return AttesaMs;
  const auto resto = std::chrono::duration_cast<std::chrono::milliseconds>(*scadenza - std::chrono::steady_clock::now()).count();
  if (resto <= 0) throw std::runtime_error(cosa + ": tempo scaduto");
  // With 5 s left of the GET the wait is 5000 ms; with 90 s left it stays 20000, and the min also
  // keeps the value within int range.
  return static_cast<int>(std::min<long long>(resto, AttesaMs));
}

// Returns once the socket is ready for `eventi`; throws when the wait runs out first.
void Aspetta(int fd, short eventi, const Scadenza& scadenza, const std::string& cosa) {
  for (;;) {
    pollfd attesa{fd, eventi, 0};
    // The time-out is recomputed on each pass, so a poll interrupted by a signal (EINTR) does not
    // stretch the wait past the deadline.
    const int esito = ::poll(&attesa, 1, Attesa(scadenza, cosa));
    if (esito > 0) return;
    // Zero means the wait ran out with the socket still not ready.
    if (esito == 0) throw std::runtime_error(cosa + ": tempo scaduto");
    if (errno != EINTR) Lancia(cosa, errno);
  }
}

using Risolti = std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)>;

// getaddrinfo has no time-out of its own: with a deadline it runs on a thread of its own, which
// frees what it found when nobody waits for it any more.
Risolti Risolvi(const std::string& host, int porta, const Scadenza& scadenza) {
  struct Ricerca {
    std::mutex blocco;
    std::condition_variable fatto;
    bool finita = false;
    bool abbandonata = false;
    int esito = 0;
    addrinfo* risultati = nullptr;
  };
  // Shared between the caller and the lookup thread, so whichever outlives the other still finds
  // valid state; the lambda keeps its own copies of the host and port text for the same reason.
  const auto ricerca = std::make_shared<Ricerca>();
  const auto cerca = [ricerca, host, servizio = std::to_string(porta)] {
    addrinfo suggerimenti{};
    suggerimenti.ai_socktype = SOCK_STREAM;
    addrinfo* risultati = nullptr;
    const int esito = ::getaddrinfo(host.c_str(), servizio.c_str(), &suggerimenti, &risultati);
    std::lock_guard<std::mutex> tenuto(ricerca->blocco);
    // The caller gave up waiting and nobody will take the list, so the thread frees it itself.
    if (ricerca->abbandonata) {
      if (esito == 0) ::freeaddrinfo(risultati);
      return;
    }
    ricerca->esito = esito;
    ricerca->risultati = risultati;
    ricerca->finita = true;
    ricerca->fatto.notify_all();
  };
  // Without a deadline the lookup runs on this thread and may block as long as the resolver does.
  if (!scadenza) {
    cerca();
  } else {
    std::thread(cerca).detach();
    std::unique_lock<std::mutex> tenuto(ricerca->blocco);
    // The predicate guards against spurious wakeups; abandonment is set under the same lock the
    // thread takes, so the thread has either already published its result or will see the flag and
    // free the list.
    if (!ricerca->fatto.wait_until(tenuto, *scadenza, [&] { return ricerca->finita; })) {
      ricerca->abbandonata = true;
      throw std::runtime_error("nome del server non risolto: " + host + " (tempo scaduto)");
    }
  }
  // Reached only after the synchronous call or with finita set, so no one writes esito or
  // risultati any more.
  if (ricerca->esito != 0) {
    throw std::runtime_error("nome del server non risolto: " + host + " (" + ::gai_strerror(ricerca->esito) + ")");
  }
  // Ownership of the list passes to the caller; freeaddrinfo runs when the Risolti goes.
  return Risolti(ricerca->risultati, ::freeaddrinfo);
}

Presa Connetti(const std::string& host, int porta, const Scadenza& scadenza) {
  const Risolti elenco = Risolvi(host, porta, scadenza);
  // Kept only if no address gets tried; otherwise replaced by each address's failure in turn.
  int ultimo = ECONNREFUSED;
  // Addresses are tried in the resolver's order; each failure moves on to the next, keeping only
  // the latest error for the final message.
  for (const addrinfo* a = elenco.get(); a; a = a->ai_next) {
    // Non-blocking from creation so that connect returns at once and its wait can be bounded by
    // poll; close-on-exec keeps the descriptor out of programs started later.
    Presa presa(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
    if (presa.get() < 0) {
      ultimo = errno;
      continue;
    }
    if (::connect(presa.get(), a->ai_addr, a->ai_addrlen) != 0) {
      // EINPROGRESS is the usual answer of a non-blocking connect: the outcome is known only once
      // the socket becomes writable.
      if (errno != EINPROGRESS) {
        ultimo = errno;
        continue;
      }
      pollfd attesa{presa.get(), POLLOUT, 0};
      // Any result but 1, a time-out or a poll error, counts as a time-out for this address and
      // the next one is tried; Attesa still throws once the whole deadline has passed.
      if (::poll(&attesa, 1, Attesa(scadenza, "connessione a " + host)) != 1) {
        ultimo = ETIMEDOUT;
        continue;
      }
      int errore = 0;
      socklen_t n = sizeof errore;
      ::getsockopt(presa.get(), SOL_SOCKET, SO_ERROR, &errore, &n);
      // Writable does not mean connected: SO_ERROR holds the connect's real outcome, for example
      // ECONNREFUSED.
      if (errore != 0) {
        ultimo = errore;
        continue;
      }
    }
    // Non-blocking from here on: every send and receive waits in poll, bounded by the time-out.
    return presa;
  }
  // Reached when every address failed; the message carries the last error seen.
  Lancia("connessione non riuscita a " + host, ultimo);
}

// The body after the headers: first the bytes that came with the headers, then reads from the
// socket, stopped at Content-Length when one was given.
class RicezionePosix final : public Ricezione {
 public:
  RicezionePosix(Presa presa, Scadenza scadenza, int stato, std::int64_t lunghezza, std::string destinazione,
                 std::string giaArrivati)
      : presa_(std::move(presa)),
        scadenza_(scadenza),
        stato_(stato),
        lunghezza_(lunghezza),
        destinazione_(std::move(destinazione)),
        arrivati_(std::move(giaArrivati)) {}

  int Stato() const override { return stato_; }
  std::int64_t Lunghezza() const override { return lunghezza_; }
  std::string Destinazione() const override { return destinazione_; }

  std::size_t Leggi(char* buffer, std::size_t n) override {
    // With a known length, n is cut to what remains, so bytes past the declared body are never
    // delivered; with length 100 and 90 delivered, a read of 4096 asks for 10.
    if (lunghezza_ > 0) {
      if (consegnati_ >= lunghezza_) return 0;
      n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), lunghezza_ - consegnati_));
    }
    std::size_t dati = 0;
    // Bytes received together with the headers are handed out before the socket is read again.
    if (!arrivati_.empty()) {
      dati = std::min(n, arrivati_.size());
      std::memcpy(buffer, arrivati_.data(), dati);
      arrivati_.erase(0, dati);
    } else {
      ssize_t r;
      for (;;) {
        Aspetta(presa_.get(), POLLIN, scadenza_, "trasferimento interrotto");
        r = ::recv(presa_.get(), buffer, n, 0);
        // Retries only on interruption or a would-block; data, end of stream or any other error
        // leaves the loop.
        if (r >= 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) break;
      }
      if (r < 0) Lancia("trasferimento interrotto", errno);
      // End of stream before Content-Length is reached means a truncated body; without a length, 0
      // is simply the end, since the HTTP/1.0 server closes after the body.
      if (r == 0 && lunghezza_ > 0) throw std::runtime_error("trasferimento interrotto: il server ha chiuso prima della fine");
      dati = static_cast<std::size_t>(r);
    }
    // Counted for both sources, so the Content-Length cap covers the buffered bytes too.
    consegnati_ += static_cast<std::int64_t>(dati);
    return dati;
  }

 private:
  Presa presa_;
  Scadenza scadenza_;
  int stato_;
  std::int64_t lunghezza_;
  std::string destinazione_;
  // Body bytes that arrived with the headers and are not yet delivered.
  std::string arrivati_;
  std::int64_t consegnati_ = 0;
};

class ClientPosix final : public Client {
 public:
  std::unique_ptr<Ricezione> Get(const Indirizzo& indirizzo, Scadenza scadenza) override {
    // Only plain http: no TLS is spoken here.
    if (indirizzo.Schema != "http") {
      throw std::runtime_error("questa build parla solo http, non " + indirizzo.Schema);
    }
    std::string host = indirizzo.Host;
    // Brackets around an IPv6 literal are removed for getaddrinfo, while the Host header below
    // keeps them as written.
    if (host.starts_with('[')) host = host.substr(1, host.size() - 2);
    Presa presa = Connetti(host, indirizzo.Porta, scadenza);
    // HTTP/1.0: the server answers without chunks and closes at the end.
    const std::string richiesta = "GET " + indirizzo.Percorso + " HTTP/1.0\r\nHost: " + indirizzo.Host + ":" +
                                  std::to_string(indirizzo.Porta) + "\r\nUser-Agent: " + AgenteUtente() +
                                  "\r\nCache-Control: no-cache\r\nAccept: */*\r\nConnection: close\r\n\r\n";
    // send may take only part of the request, so the loop resumes from inviati until all has gone;
    // MSG_NOSIGNAL turns a closed peer into EPIPE rather than SIGPIPE.
    for (std::size_t inviati = 0; inviati < richiesta.size();) {
      Aspetta(presa.get(), POLLOUT, scadenza, "richiesta non inviata");
      const ssize_t n = ::send(presa.get(), richiesta.data() + inviati, richiesta.size() - inviati, MSG_NOSIGNAL);
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      // A return of 0 sets no errno, so it is reported as EPIPE.
      if (n <= 0) Lancia("richiesta non inviata", n < 0 ? errno : EPIPE);
      inviati += static_cast<std::size_t>(n);
    }
    std::string arrivati;
    std::size_t fineTesta;
    // Reads until the blank line that ends the headers; body bytes read in the same chunks stay in
    // arrivati.
    while ((fineTesta = arrivati.find("\r\n\r\n")) == std::string::npos) {
      // Caps the headers at 64 KiB plus one chunk, so a server that never ends them cannot grow
      // the buffer without bound.
      if (arrivati.size() > 65536) throw std::runtime_error("intestazioni della risposta troppo lunghe");
      char buffer[4096];
      Aspetta(presa.get(), POLLIN, scadenza, "nessuna risposta");
      const ssize_t r = ::recv(presa.get(), buffer, sizeof buffer, 0);
      if (r < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (r < 0) Lancia("nessuna risposta", errno);
      if (r == 0) throw std::runtime_error("il server ha chiuso senza rispondere");
      arrivati.append(buffer, static_cast<std::size_t>(r));
    }
    const std::string testa = arrivati.substr(0, fineTesta);
    // The status line must read like "HTTP/1.1 302 Found": the code's three digits sit at
    // positions 9 to 11, here giving 302.
    if (!testa.starts_with("HTTP/1.") || testa.size() < 12 || testa[8] != ' ') {
      throw std::runtime_error("risposta HTTP non valida");
    }
    const int stato = std::atoi(testa.substr(9, 3).c_str());
    std::int64_t lunghezza = 0;
    std::string destinazione;
    // Walks the header lines after the status line, each starting just past a CRLF; the last has
    // none after it because the search stopped before the blank line.
    for (std::size_t riga = testa.find("\r\n"); riga != std::string::npos;) {
      const std::size_t fine = testa.find("\r\n", riga + 2);
      const std::string campo = testa.substr(riga + 2, fine == std::string::npos ? std::string::npos : fine - riga - 2);
      // Names are matched ignoring case, and a later duplicate overrides an earlier one; the
      // offsets 15 and 9 skip each header's name and colon.
      if (IniziaConIC(campo, "Content-Length:")) lunghezza = std::atoll(campo.c_str() + 15);
      if (IniziaConIC(campo, "Location:")) {
        destinazione = campo.substr(9);
        while (!destinazione.empty() && (destinazione.front() == ' ' || destinazione.front() == '\t')) destinazione.erase(0, 1);
        while (!destinazione.empty() && (destinazione.back() == ' ' || destinazione.back() == '\t')) destinazione.pop_back();
      }
      riga = fine;
    }
    // Hands on the socket and the body bytes already read past the four characters of CRLFCRLF.
    return std::make_unique<RicezionePosix>(std::move(presa), scadenza, stato, lunghezza, std::move(destinazione),
                                            arrivati.substr(fineTesta + 4));
  }
};

// Only GETs work here: no version resource is reported, Avvia throws and Mostra does nothing.
class SistemaPosix final : public Sistema {
 public:
  std::unique_ptr<Client> NuovoClient() const override { return std::make_unique<ClientPosix>(); }
  std::string VersioneFile(const std::string&) const override { return ""; }
  void Avvia(const std::string& programma, const std::string&, const std::string&) const override {
    throw std::runtime_error("questa build non avvia programmi Windows: " + programma);
  }
  void Mostra(const std::string&) const override {}
};

}  // namespace

// One instance for the whole program, initialized once on first use, as C++ guarantees even with
// concurrent callers.
const Sistema& SistemaDelComputer() {
  static const SistemaPosix sistema;
  return sistema;
}

}  // namespace torvin::Aggiornamenti
