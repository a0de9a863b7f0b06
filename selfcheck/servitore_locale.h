#pragma once
// The self-test's feed server: HTTP on 127.0.0.1, every request answered with the current text as
// JSON. The text is replaced by the main thread while the serving thread reads it, under a lock.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace torvin::Collaudo {

class ServitoreLocale {
 public:
  // Listens on the port (0: any free one); throws when it cannot, as when the port is taken.
  explicit ServitoreLocale(int porta);
  // Stops listening and waits for the serving thread.
  ~ServitoreLocale();
  ServitoreLocale(const ServitoreLocale&) = delete;
  ServitoreLocale& operator=(const ServitoreLocale&) = delete;

  int Porta() const { return porta_; }
  // The text the next requests get.
  void Servi(std::string testo);

 private:
  void Ciclo();
  std::string Testo();

  std::intptr_t ascolto_;
  int porta_ = 0;
  std::atomic<bool> fermo_{false};
  std::mutex blocco_;
  std::string testo_;
  std::thread filo_;
};

// The platform's sockets, as the server uses them.
namespace Prese {
// A listening TCP socket on 127.0.0.1; throws with the system's reason.
std::intptr_t Ascolta(int porta, int& portaEffettiva);
// The next connection, or -1 when none arrived within the wait.
std::intptr_t Accetta(std::intptr_t ascolto, int attesaMs);
// Bytes received (0 at the end or after the wait); negative on failure.
int Ricevi(std::intptr_t presa, char* buffer, int n, int attesaMs);
bool Invia(std::intptr_t presa, const std::string& dati);
void Chiudi(std::intptr_t presa);
}  // namespace Prese

}  // namespace torvin::Collaudo
