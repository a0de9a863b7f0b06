/*
 * Frames, builds and parses DevTools messages and keeps the commands awaiting replies. Lettore
 * cuts the pipe's bytes into texts, and Sessione::Ricevi parses each one with Leggi. It then
 * routes the message to the callback that Comanda stored under its id, or else to Evento. After
 * Chiudi, stored and later callbacks get a made-up error reply through Fallisci.
 */
#include "host/chromium/cdp.h"

namespace torvin::Cdp {

std::vector<std::string> Lettore::Aggiungi(std::string_view byte) {
  std::vector<std::string> messaggi;
  for (;;) {
    const std::size_t fine = byte.find('\0');
    if (fine == std::string_view::npos) break;
    // A message may span calls: "ab\0c" gives ["ab"] and keeps "c", and a later "d\0" gives
    // ["cd"].
    resto_.append(byte.substr(0, fine));
    // An empty text between two NULs carries nothing.
    if (!resto_.empty()) messaggi.push_back(std::move(resto_));
    resto_.clear();
    byte.remove_prefix(fine + 1);
  }
  resto_.append(byte);
  return messaggi;
}

std::string Comando(std::int64_t id, std::string_view metodo, const Json& parametri, std::string_view sessione) {
  Json comando = Json::object();
  comando["id"] = id;
  comando["method"] = metodo;
  // Any non-object parametri, null included, goes out as {}.
  comando["params"] = parametri.is_object() ? parametri : Json::object();
  if (!sessione.empty()) comando["sessionId"] = sessione;
  std::string testo = TestoJson(comando);
  testo += '\0';
  return testo;
}

std::optional<Messaggio> Leggi(std::string_view testo) {
  std::optional<Json> valore = ProvaLeggiJson(testo);
  if (!valore || !valore->is_object()) return std::nullopt;
  Messaggio messaggio;
  if (const auto id = valore->find("id"); id != valore->end() && id->is_number_integer()) {
    messaggio.Id = id->get<std::int64_t>();
  }
  if (const auto metodo = valore->find("method"); metodo != valore->end() && metodo->is_string()) {
    messaggio.Metodo = metodo->get<std::string>();
  }
  if (const auto parametri = valore->find("params"); parametri != valore->end() && parametri->is_object()) {
    messaggio.Parametri = std::move(*parametri);
  }
  if (const auto risultato = valore->find("result"); risultato != valore->end() && risultato->is_object()) {
    messaggio.Risultato = std::move(*risultato);
  }
  if (const auto errore = valore->find("error"); errore != valore->end()) {
    const auto testoErrore = errore->is_object() ? errore->find("message") : errore->end();
    // An error object's message string is kept; any other error value is stored as its JSON text,
    // so Errore is set whenever the key exists.
    messaggio.Errore = testoErrore != errore->end() && testoErrore->is_string() ? testoErrore->get<std::string>()
                                                                               : TestoJson(*errore);
  }
  if (const auto sessione = valore->find("sessionId"); sessione != valore->end() && sessione->is_string()) {
    messaggio.Sessione = sessione->get<std::string>();
  }
  return messaggio;
}

std::string JsonDelValore(const Json& risultato) {
  if (!risultato.is_object() || risultato.contains("exceptionDetails")) return "null";
  const auto oggetto = risultato.find("result");
  if (oggetto == risultato.end() || !oggetto->is_object()) return "null";
  if (const auto valore = oggetto->find("value"); valore != oggetto->end()) return TestoJson(*valore);
  // NaN, the infinities and BigInt have no JSON form; JSON.stringify writes -0 as 0.
  if (const auto speciale = oggetto->find("unserializableValue");
      speciale != oggetto->end() && speciale->is_string() && *speciale == "-0") {
    return "0";
  }
  return "null";
}

void Sessione::Comanda(std::string_view metodo, const Json& parametri, std::string_view sessione, Risposta poi) {
  if (chiusa_) {
    if (poi) Fallisci(std::move(poi));
    return;
  }
  // Ids start at 1 and only grow. A command sent without poi is not stored, so Ricevi drops its
  // reply.
  const std::int64_t id = prossimo_++;
  if (poi) attese_.emplace(id, std::move(poi));
  invia_(Comando(id, metodo, parametri, sessione));
}

void Sessione::Ricevi(std::string_view testo) {
  const std::optional<Messaggio> messaggio = Leggi(testo);
  if (!messaggio) return;
  if (messaggio->Id) {
    const auto attesa = attese_.find(*messaggio->Id);
    if (attesa == attese_.end()) return;
    // The callback is moved out and erased before it runs, so it may send commands or close the
    // session without touching the entry in use.
    const Risposta poi = std::move(attesa->second);
    attese_.erase(attesa);
    poi(*messaggio);
  } else if (!messaggio->Metodo.empty() && Evento) {
    Evento(*messaggio);
  }
}

void Sessione::Chiudi() {
  if (chiusa_) return;
  chiusa_ = true;
  // The waits are taken out first, so attese_ is empty before any callback runs, and they fail in
  // ascending id order.
  auto attese = std::move(attese_);
  attese_.clear();
  for (auto& [id, poi] : attese) Fallisci(std::move(poi));
}

void Sessione::Fallisci(Risposta poi) {
  auto fallisci = [poi = std::move(poi)] {
    Messaggio fallito;
    fallito.Errore = "Chromium non risponde più";
    poi(fallito);
  };
  if (Rimanda) {
    Rimanda(std::move(fallisci));
  } else {
    fallisci();
  }
}

}  // namespace torvin::Cdp
