#pragma once
// What the update asks of the machine, in one narrow seam: HTTP GETs, a program's version
// resource, the start of the installer and Explorer. Tests put a stand-in in its place.

#include "engine/base/sostituibile.h"
#include "host/aggiornamenti/indirizzo.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace torvin::Aggiornamenti {

// One GET whose response headers have arrived.
class Ricezione {
 public:
  virtual ~Ricezione() = default;
  virtual int Stato() const = 0;
  // The Content-Length; 0 when the server sent none.
  virtual std::int64_t Lunghezza() const = 0;
  // Up to n bytes of the body; 0 at its end. Throws when the transfer fails.
  virtual std::size_t Leggi(char* buffer, std::size_t n) = 0;
};

// An HTTP client with the channel's settings: 20-second time-outs, the User-Agent
// "TorvinLustrex/" + the program's version, "Cache-Control: no-cache".
class Client {
 public:
  virtual ~Client() = default;
  // Returns once the response headers have arrived; throws on failure.
  virtual std::unique_ptr<Ricezione> Get(const Indirizzo& indirizzo) = 0;
};

class Sistema {
 public:
  virtual ~Sistema() = default;
  // A new client for one operation.
  virtual std::unique_ptr<Client> NuovoClient() const = 0;
  // The file version of a program's version resource ("0.9.9.0"); empty without one.
  virtual std::string VersioneFile(const std::string& programma) const = 0;
  // Starts a program through the shell in `cartella`, without waiting; throws when it cannot.
  virtual void Avvia(const std::string& programma, const std::string& argomenti, const std::string& cartella) const = 0;
  // Shows the file selected in an Explorer window; does not wait, ignores failures.
  virtual void Mostra(const std::string& file) const = 0;

  // The one in use: the machine's own unless a test put a stand-in in its place.
  static const Sistema& Attuale();
};

// While alive, puts a test's stand-in in the machine's place (tests only).
using SistemaSostituito = Sostituzione<Sistema>;

// The machine's own, defined per platform.
const Sistema& SistemaDelComputer();

// "TorvinLustrex/" + the program's version.
std::string AgenteUtente();

}  // namespace torvin::Aggiornamenti
