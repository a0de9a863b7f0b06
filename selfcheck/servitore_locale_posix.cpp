/*
 * Implements the server's socket calls with POSIX sockets: every descriptor is close-on-exec,
 * every wait goes through poll with a timeout, and a timeout is reported as no connection (-1) or
 * no bytes (0) rather than as an error.
 */
#include "selfcheck/servitore_locale.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace torvin::Collaudo::Prese {

std::intptr_t Ascolta(int porta, int& portaEffettiva) {
  const int presa = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (presa < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  // Lets a new run listen while connections of the last one linger closing; a port that another
  // program listens on is still refused.
  const int si = 1;
  ::setsockopt(presa, SOL_SOCKET, SO_REUSEADDR, &si, sizeof si);
  sockaddr_in indirizzo{};
  indirizzo.sin_family = AF_INET;
  indirizzo.sin_port = htons(static_cast<std::uint16_t>(porta));
  indirizzo.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(presa, reinterpret_cast<sockaddr*>(&indirizzo), sizeof indirizzo) != 0 || ::listen(presa, 8) != 0) {
    // errno is saved first, since close may overwrite it before the message is built.
    const int errore = errno;
    ::close(presa);
    throw std::runtime_error("porta " + std::to_string(porta) + ": " + std::strerror(errore));
  }
  // With port 0 the system picks one; getsockname reads back which, so Porta() reports the real
  // port.
  socklen_t n = sizeof indirizzo;
  ::getsockname(presa, reinterpret_cast<sockaddr*>(&indirizzo), &n);
  portaEffettiva = ntohs(indirizzo.sin_port);
  return presa;
}

std::intptr_t Accetta(std::intptr_t ascolto, int attesaMs) {
  pollfd attesa{static_cast<int>(ascolto), POLLIN, 0};
  // A timeout (0) and a poll error, an interrupted wait included, both count as no connection; the
  // caller just loops.
  if (::poll(&attesa, 1, attesaMs) != 1) return -1;
  const int presa = ::accept4(static_cast<int>(ascolto), nullptr, nullptr, SOCK_CLOEXEC);
  return presa < 0 ? -1 : presa;
}

int Ricevi(std::intptr_t presa, char* buffer, int n, int attesaMs) {
  pollfd attesa{static_cast<int>(presa), POLLIN, 0};
  if (::poll(&attesa, 1, attesaMs) != 1) return 0;
  return static_cast<int>(::recv(static_cast<int>(presa), buffer, static_cast<std::size_t>(n), 0));
}

bool Invia(std::intptr_t presa, const std::string& dati) {
  std::size_t inviati = 0;
  while (inviati < dati.size()) {
    // MSG_NOSIGNAL turns a client that already closed into an EPIPE failure instead of a SIGPIPE
    // that would end the process.
    const ssize_t n = ::send(static_cast<int>(presa), dati.data() + inviati, dati.size() - inviati, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    inviati += static_cast<std::size_t>(n);
  }
  return true;
}

void Chiudi(std::intptr_t presa) {
  if (presa >= 0) ::close(static_cast<int>(presa));
}

}  // namespace torvin::Collaudo::Prese
