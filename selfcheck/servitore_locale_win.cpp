// Winsock's header must come before <windows.h>.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "selfcheck/servitore_locale.h"

#include "engine/base/errori_win.h"

#include <stdexcept>

namespace torvin::Collaudo::Prese {

namespace {

// Winsock is started once for the process and left running.
void Avvia() {
  // The startup result is kept in a function-local static, so WSAStartup runs once even with
  // concurrent callers, and a failure is thrown again on every later call with the same code.
  static const int esito = [] {
    WSADATA dati;
    return ::WSAStartup(MAKEWORD(2, 2), &dati);
  }();
  if (esito != 0) throw ErroreWindows("Winsock non si avvia", static_cast<DWORD>(esito));
}

}  // namespace

std::intptr_t Ascolta(int porta, int& portaEffettiva) {
  Avvia();
  const SOCKET presa = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (presa == INVALID_SOCKET) throw ErroreWindows("socket", static_cast<DWORD>(::WSAGetLastError()));
  // Without it another program could bind the same port over ours.
  const BOOL si = TRUE;
  ::setsockopt(presa, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&si), sizeof si);
  sockaddr_in indirizzo{};
  indirizzo.sin_family = AF_INET;
  indirizzo.sin_port = htons(static_cast<u_short>(porta));
  indirizzo.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(presa, reinterpret_cast<sockaddr*>(&indirizzo), sizeof indirizzo) != 0 || ::listen(presa, 8) != 0) {
    // Read before closesocket, which may reset the thread's last error.
    const int errore = ::WSAGetLastError();
    ::closesocket(presa);
    throw ErroreWindows("porta " + std::to_string(porta), static_cast<DWORD>(errore));
  }
  // Reads back the port the system chose when 0 was asked.
  int n = sizeof indirizzo;
  ::getsockname(presa, reinterpret_cast<sockaddr*>(&indirizzo), &n);
  portaEffettiva = ntohs(indirizzo.sin_port);
  return static_cast<std::intptr_t>(presa);
}

std::intptr_t Accetta(std::intptr_t ascolto, int attesaMs) {
  WSAPOLLFD attesa{static_cast<SOCKET>(ascolto), POLLRDNORM, 0};
  // Both a timeout (0) and SOCKET_ERROR map to -1, which the server loop treats as nothing to
  // accept.
  if (::WSAPoll(&attesa, 1, attesaMs) != 1) return -1;
  const SOCKET presa = ::accept(static_cast<SOCKET>(ascolto), nullptr, nullptr);
  // INVALID_SOCKET is an unsigned all-ones value; it is mapped to -1 explicitly so callers can
  // test for a negative result.
  return presa == INVALID_SOCKET ? -1 : static_cast<std::intptr_t>(presa);
}

int Ricevi(std::intptr_t presa, char* buffer, int n, int attesaMs) {
  WSAPOLLFD attesa{static_cast<SOCKET>(presa), POLLRDNORM, 0};
  if (::WSAPoll(&attesa, 1, attesaMs) != 1) return 0;
  // recv gives SOCKET_ERROR (-1) on failure and 0 when the client closed, matching the header's
  // contract.
  return ::recv(static_cast<SOCKET>(presa), buffer, n, 0);
}

bool Invia(std::intptr_t presa, const std::string& dati) {
  std::size_t inviati = 0;
  while (inviati < dati.size()) {
    const int n = ::send(static_cast<SOCKET>(presa), dati.data() + inviati, static_cast<int>(dati.size() - inviati), 0);
    if (n <= 0) return false;
    inviati += static_cast<std::size_t>(n);
  }
  return true;
}

void Chiudi(std::intptr_t presa) {
  // SD_SEND first tells the client that no more bytes follow the queued response, before the
  // socket is released.
  if (presa >= 0) {
    ::shutdown(static_cast<SOCKET>(presa), SD_SEND);
    ::closesocket(static_cast<SOCKET>(presa));
  }
}

}  // namespace torvin::Collaudo::Prese
