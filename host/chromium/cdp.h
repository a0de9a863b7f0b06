#pragma once
// The DevTools protocol as Chromium speaks it over --remote-debugging-pipe: every command, reply
// and event is one JSON text followed by a NUL byte. Commands carry an id that their reply
// repeats; a command for one page carries the session id of that page.

#include "engine/base/base64.h"
#include "engine/base/json.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvin::Cdp {

// Cuts the byte stream into messages.
class Lettore {
 public:
  // The messages that these bytes complete, in order; a partial one waits for the rest.
  std::vector<std::string> Aggiungi(std::string_view byte);

 private:
  std::string resto_;
};

// One command as it goes down the pipe, NUL included.
std::string Comando(std::int64_t id, std::string_view metodo, const Json& parametri, std::string_view sessione);

struct Messaggio {
  std::optional<std::int64_t> Id;     // replies only
  std::string Metodo;                 // events only
  Json Parametri = Json::object();    // an event's params
  Json Risultato = Json::object();    // a reply's result
  std::optional<std::string> Errore;  // a reply's error message
  std::string Sessione;               // empty: the browser itself
};
// None for a text that is not a JSON object.
std::optional<Messaggio> Leggi(std::string_view testo);

using torvin::Base64;

// The value of a Runtime.evaluate reply as WebView2's ExecuteScript reports it: the value's JSON,
// "null" for undefined, for what JSON cannot hold and for a script that threw.
std::string JsonDelValore(const Json& risultato);

// The commands in flight and the routing of what comes back. One thread: the one that hands
// it the browser's messages, on which every reply callback and event also runs.
class Sessione {
 public:
  using Risposta = std::function<void(const Messaggio&)>;

  explicit Sessione(std::function<void(const std::string&)> invia) : invia_(std::move(invia)) {}

  // `poi` (may be empty) gets the reply later, or an error reply when the pipe closes first.
  void Comanda(std::string_view metodo, const Json& parametri, std::string_view sessione = {}, Risposta poi = nullptr);
  // One message from the browser.
  void Ricevi(std::string_view testo);
  // The pipe is gone: every command still waiting fails, and so does every later one, each
  // through Rimanda.
  void Chiudi();
  bool Chiusa() const { return chiusa_; }

  // Every event, in the order it came.
  std::function<void(const Messaggio&)> Evento;
  // Runs a failure's callback later, never inside the caller's own call; inline when unset.
  std::function<void(std::function<void()>)> Rimanda;

 private:
  // `poi` gets the error reply of a closed pipe, through Rimanda.
  void Fallisci(Risposta poi);

  std::function<void(const std::string&)> invia_;
  std::map<std::int64_t, Risposta> attese_;
  std::int64_t prossimo_ = 1;
  bool chiusa_ = false;
};

}  // namespace torvin::Cdp
