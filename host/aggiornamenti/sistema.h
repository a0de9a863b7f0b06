#pragma once
// What the update asks of the machine, in one narrow seam: HTTP GETs, a program's version
// resource, the start of the installer and Explorer. Tests put a stand-in in its place.

#include "engine/base/sostituibile.h"
#include "host/aggiornamenti/indirizzo.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace torvin::Aggiornamenti {

// The moment by which a whole GET must be over, from resolving the name to the last byte read;
// none when only each phase's own time-out bounds it.
using Scadenza = std::optional<std::chrono::steady_clock::time_point>;

// One GET whose response headers have arrived.
class Ricezione {
 public:
  virtual ~Ricezione() = default;
  virtual int Stato() const = 0;
  // The Content-Length; 0 when the server sent none.
  virtual std::int64_t Lunghezza() const = 0;
  // The Location header as the server wrote it; "" without one.
  virtual std::string Destinazione() const { return ""; }
  // Up to n bytes of the body; 0 at its end. Throws when the transfer fails or the GET's
  // deadline has passed.
  virtual std::size_t Leggi(char* buffer, std::size_t n) = 0;
};

// An HTTP client with the channel's settings: 20-second time-outs, the User-Agent
// "TorvinLustrex/" + the program's version, "Cache-Control: no-cache". It never follows a
// redirect itself: the caller judges where one leads (canale.h).
class Client {
 public:
  virtual ~Client() = default;
  // Returns once the response headers have arrived; throws on failure, and once `scadenza` has
  // passed, whatever the GET was doing then.
  virtual std::unique_ptr<Ricezione> Get(const Indirizzo& indirizzo, Scadenza scadenza) = 0;
  std::unique_ptr<Ricezione> Get(const Indirizzo& indirizzo) { return Get(indirizzo, std::nullopt); }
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
