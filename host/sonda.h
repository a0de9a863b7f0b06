#pragma once
// The page probe of --sonda, apart from the window: the script wrapper, the polling rules and
// the text that ends up in the output file. The host supplies the two things it needs, a wait
// and a script run, both completing later on the UI thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace torvin {

// The completion of one script run in the page: the value as JSON text ("null" for
// undefined), nothing when there is no page, or the failure's message.
struct EsitoScript {
  std::optional<std::string> Valore;
  std::optional<std::string> Errore;
};

namespace Sonda {

struct Tempi {
  int AttesaIniziale = 3000;  // ms, for the page to settle
  int Intervallo = 500;       // ms between two reads of the answer
  int Giri = 360;             // reads before giving up
};

inline constexpr std::string_view Apertura = "window.__sonda = null; (async () => { ";
inline constexpr std::string_view Chiusura =
    " })().then(r => window.__sonda = String(r), e => window.__sonda = 'ERRORE NELLA SONDA: ' + (e && e.message || e));";
inline constexpr std::string_view ScriptLettura = "window.__sonda";
inline constexpr std::string_view Scaduta = "ERRORE: la sonda non ha risposto entro tre minuti";

// The probe script as the body of an async arrow function whose answer lands in window.__sonda.
std::string ScriptAvvolto(std::string_view codice);

// What one read of window.__sonda says.
struct Lettura {
  bool Pronta = false;  // false: no answer yet, read again
  std::string Testo;    // the file's text when ready
};
// Throws std::runtime_error when the page holds an answer that is not text.
Lettura Interpreta(const std::optional<std::string>& valore);

struct Ospite {
  std::function<void(int millisecondi, std::function<void()> poi)> Attendi;
  std::function<void(const std::string& script, std::function<void(const EsitoScript&)> poi)> EseguiScript;
};

// Starts one run and returns; `fine` receives the output text exactly once, after the last wait.
void Avvia(const Ospite& ospite, const Tempi& tempi, const std::string& codice,
           std::function<void(const std::string& testo)> fine);

// The probe over a page that may load more than once: each completed load of the page starts a
// run, and a script that reloads the page answers from the run that follows. A new run abandons
// the one before it (that run's pending waits and script completions are dropped unheard);
// `fine` receives the answer of the first run that ends, once.
class Giri {
 public:
  Giri(Ospite ospite, Tempi tempi, std::string codice, std::function<void(const std::string& testo)> fine);
  void PaginaCaricata();

 private:
  Ospite ospite_;
  Tempi tempi_;
  std::string codice_;
  std::function<void(const std::string&)> fine_;
  std::shared_ptr<unsigned> giro_ = std::make_shared<unsigned>(0);
  std::shared_ptr<bool> finito_ = std::make_shared<bool>(false);
};

}  // namespace Sonda
}  // namespace torvin
