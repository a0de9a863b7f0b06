// The native stand-in: plain HTTP over POSIX sockets (enough for a feed on the loopback address;
// https needs the Windows build), no version resources, no installer and no Explorer.

#include "host/aggiornamenti/sistema.h"

#include "engine/base/unicode.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <utility>

namespace torvin::Aggiornamenti {

namespace {

constexpr int AttesaMs = 20000;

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

[[noreturn]] void Lancia(const std::string& cosa, int errore) {
  throw std::runtime_error(cosa + ": " + std::strerror(errore));
}

Presa Connetti(const std::string& host, int porta) {
  addrinfo suggerimenti{};
  suggerimenti.ai_socktype = SOCK_STREAM;
  addrinfo* risultati = nullptr;
  if (const int esito = ::getaddrinfo(host.c_str(), std::to_string(porta).c_str(), &suggerimenti, &risultati); esito != 0) {
    throw std::runtime_error("nome del server non risolto: " + host + " (" + ::gai_strerror(esito) + ")");
  }
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> elenco(risultati, ::freeaddrinfo);
  int ultimo = ECONNREFUSED;
  for (const addrinfo* a = risultati; a; a = a->ai_next) {
    Presa presa(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
    if (presa.get() < 0) {
      ultimo = errno;
      continue;
    }
    if (::connect(presa.get(), a->ai_addr, a->ai_addrlen) != 0) {
      if (errno != EINPROGRESS) {
        ultimo = errno;
        continue;
      }
      pollfd attesa{presa.get(), POLLOUT, 0};
      if (::poll(&attesa, 1, AttesaMs) != 1) {
        ultimo = ETIMEDOUT;
        continue;
      }
      int errore = 0;
      socklen_t n = sizeof errore;
      ::getsockopt(presa.get(), SOL_SOCKET, SO_ERROR, &errore, &n);
      if (errore != 0) {
        ultimo = errore;
        continue;
      }
    }
    // Blocking from here on, each wait bounded by the time-out.
    ::fcntl(presa.get(), F_SETFL, ::fcntl(presa.get(), F_GETFL) & ~O_NONBLOCK);
    timeval tempo{AttesaMs / 1000, 0};
    ::setsockopt(presa.get(), SOL_SOCKET, SO_RCVTIMEO, &tempo, sizeof tempo);
    ::setsockopt(presa.get(), SOL_SOCKET, SO_SNDTIMEO, &tempo, sizeof tempo);
    return presa;
  }
  Lancia("connessione non riuscita a " + host, ultimo);
}

class RicezionePosix final : public Ricezione {
 public:
  RicezionePosix(Presa presa, int stato, std::int64_t lunghezza, std::string giaArrivati)
      : presa_(std::move(presa)), stato_(stato), lunghezza_(lunghezza), arrivati_(std::move(giaArrivati)) {}

  int Stato() const override { return stato_; }
  std::int64_t Lunghezza() const override { return lunghezza_; }

  std::size_t Leggi(char* buffer, std::size_t n) override {
    if (lunghezza_ > 0) {
      if (consegnati_ >= lunghezza_) return 0;
      n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), lunghezza_ - consegnati_));
    }
    std::size_t dati = 0;
    if (!arrivati_.empty()) {
      dati = std::min(n, arrivati_.size());
      std::memcpy(buffer, arrivati_.data(), dati);
      arrivati_.erase(0, dati);
    } else {
      ssize_t r;
      do {
        r = ::recv(presa_.get(), buffer, n, 0);
      } while (r < 0 && errno == EINTR);
      if (r < 0) Lancia("trasferimento interrotto", errno == EAGAIN ? ETIMEDOUT : errno);
      if (r == 0 && lunghezza_ > 0) throw std::runtime_error("trasferimento interrotto: il server ha chiuso prima della fine");
      dati = static_cast<std::size_t>(r);
    }
    consegnati_ += static_cast<std::int64_t>(dati);
    return dati;
  }

 private:
  Presa presa_;
  int stato_;
  std::int64_t lunghezza_;
  std::string arrivati_;
  std::int64_t consegnati_ = 0;
};

class ClientPosix final : public Client {
 public:
  std::unique_ptr<Ricezione> Get(const Indirizzo& indirizzo) override {
    if (indirizzo.Schema != "http") {
      throw std::runtime_error("questa build parla solo http, non " + indirizzo.Schema);
    }
    std::string host = indirizzo.Host;
    if (host.starts_with('[')) host = host.substr(1, host.size() - 2);
    Presa presa = Connetti(host, indirizzo.Porta);
    // HTTP/1.0: the server answers without chunks and closes at the end.
    const std::string richiesta = "GET " + indirizzo.Percorso + " HTTP/1.0\r\nHost: " + indirizzo.Host + ":" +
                                  std::to_string(indirizzo.Porta) + "\r\nUser-Agent: " + AgenteUtente() +
                                  "\r\nCache-Control: no-cache\r\nAccept: */*\r\nConnection: close\r\n\r\n";
    for (std::size_t inviati = 0; inviati < richiesta.size();) {
      const ssize_t n = ::send(presa.get(), richiesta.data() + inviati, richiesta.size() - inviati, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) Lancia("richiesta non inviata", n < 0 ? errno : EPIPE);
      inviati += static_cast<std::size_t>(n);
    }
    std::string arrivati;
    std::size_t fineTesta;
    while ((fineTesta = arrivati.find("\r\n\r\n")) == std::string::npos) {
      if (arrivati.size() > 65536) throw std::runtime_error("intestazioni della risposta troppo lunghe");
      char buffer[4096];
      const ssize_t r = ::recv(presa.get(), buffer, sizeof buffer, 0);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) Lancia("nessuna risposta", errno == EAGAIN ? ETIMEDOUT : errno);
      if (r == 0) throw std::runtime_error("il server ha chiuso senza rispondere");
      arrivati.append(buffer, static_cast<std::size_t>(r));
    }
    const std::string testa = arrivati.substr(0, fineTesta);
    if (!testa.starts_with("HTTP/1.") || testa.size() < 12 || testa[8] != ' ') {
      throw std::runtime_error("risposta HTTP non valida");
    }
    const int stato = std::atoi(testa.substr(9, 3).c_str());
    std::int64_t lunghezza = 0;
    for (std::size_t riga = testa.find("\r\n"); riga != std::string::npos;) {
      const std::size_t fine = testa.find("\r\n", riga + 2);
      const std::string campo = testa.substr(riga + 2, fine == std::string::npos ? std::string::npos : fine - riga - 2);
      if (IniziaConIC(campo, "Content-Length:")) lunghezza = std::atoll(campo.c_str() + 15);
      riga = fine;
    }
    return std::make_unique<RicezionePosix>(std::move(presa), stato, lunghezza, arrivati.substr(fineTesta + 4));
  }
};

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

const Sistema& SistemaDelComputer() {
  static const SistemaPosix sistema;
  return sistema;
}

}  // namespace torvin::Aggiornamenti
