/*
 * Serves one text over HTTP on a background thread started by the constructor, one connection at a
 * time, answering each with whatever Servi last stored. The destructor raises the stop flag and
 * joins before closing the listening socket, so the loop never waits on a closed one.
 */
#include "selfcheck/servitore_locale.h"

namespace torvin::Collaudo {

ServitoreLocale::ServitoreLocale(int porta) {
  ascolto_ = Prese::Ascolta(porta, porta_);
  filo_ = std::thread([this] { Ciclo(); });
}

ServitoreLocale::~ServitoreLocale() {
  fermo_ = true;
  if (filo_.joinable()) filo_.join();
  Prese::Chiudi(ascolto_);
}

void ServitoreLocale::Servi(std::string testo) {
  std::lock_guard<std::mutex> tenuto(blocco_);
  testo_ = std::move(testo);
}

std::string ServitoreLocale::Testo() {
  std::lock_guard<std::mutex> tenuto(blocco_);
  return testo_;
}

void ServitoreLocale::Ciclo() {
  // Short waits, so the destructor's stop is seen at once; a failure ends the thread.
  while (!fermo_) {
    const std::intptr_t presa = Prese::Accetta(ascolto_, 50);
    if (presa < 0) continue;
    std::string richiesta;
    char buffer[4096];
    // The request is never parsed: reading stops at the blank line ending the headers, at 65536
    // bytes, or when a 2-second wait brings nothing.
    while (richiesta.find("\r\n\r\n") == std::string::npos && richiesta.size() < 65536) {
      const int n = Prese::Ricevi(presa, buffer, sizeof buffer, 2000);
      if (n <= 0) break;
      richiesta.append(buffer, static_cast<std::size_t>(n));
    }
    // Copied under the lock and sent after it is released, so Servi is never held up by a slow
    // client.
    const std::string corpo = Testo();
    Prese::Invia(presa, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(corpo.size()) +
                            "\r\nConnection: close\r\n\r\n" + corpo);
    Prese::Chiudi(presa);
  }
}

}  // namespace torvin::Collaudo
