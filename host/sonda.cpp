/*
 * Runs a probe script in the page and reports one final text. The code, wrapped between Apertura
 * and Chiusura, runs after an initial wait; then a reading script is polled every Intervallo, up
 * to Giri times, until Interpreta reports a ready result. A run ends once, through fine, with that
 * text, the Scaduta marker, or an "ERRORE: " message. Giri restarts the run on each page load,
 * lets only the latest run report, and reports at most once overall.
 */
#include "host/sonda.h"

#include "engine/base/json.h"

#include <memory>
#include <stdexcept>
#include <utility>

namespace torvin::Sonda {

std::string ScriptAvvolto(std::string_view codice) {
  std::string script(Apertura);
  script += codice;
  script += Chiusura;
  return script;
}

Lettura Interpreta(const std::optional<std::string>& valore) {
  // Having no value, "null" or "undefined" means not ready yet. Text that is not JSON is ready as
  // it stands. A JSON string is unwrapped, so "\"ok\"" gives ready "ok". Any other JSON throws,
  // which ends the run with ERRORE.
  if (!valore || *valore == "null" || *valore == "undefined") return {};
  const std::optional<Json> json = ProvaLeggiJson(*valore);
  if (!json) return {true, *valore};
  if (!json->is_string()) throw std::runtime_error("la risposta della sonda non è un testo: " + *valore);
  return {true, json->get<std::string>()};
}

namespace {

// One run, kept alive by the continuations that hold it.
class Giro : public std::enable_shared_from_this<Giro> {
 public:
  Giro(Ospite ospite, Tempi tempi, std::function<void(const std::string&)> fine)
      : ospite_(std::move(ospite)), tempi_(tempi), fine_(std::move(fine)) {}

  void Inizia(const std::string& codice) {
    Protetto([&] {
      // The wrapped script runs once after the initial wait; an error from it ends the run,
      // otherwise polling starts at reading 0.
      ospite_.Attendi(tempi_.AttesaIniziale, Passo([script = ScriptAvvolto(codice)](Giro& giro) {
        giro.ospite_.EseguiScript(script, giro.Risultato([](Giro& g, const EsitoScript& esito) {
          if (esito.Errore) throw std::runtime_error(*esito.Errore);
          g.Leggi(0);
        }));
      }));
    });
  }

 private:
  void Leggi(int letture) {
    // With Giri 3, readings 0, 1 and 2 are polled, and the call with 3 ends the run with Scaduta.
    if (letture >= tempi_.Giri) return Termina(std::string(Scaduta));
    ospite_.Attendi(tempi_.Intervallo, Passo([letture](Giro& giro) {
      giro.ospite_.EseguiScript(std::string(ScriptLettura), giro.Risultato([letture](Giro& g, const EsitoScript& esito) {
        if (esito.Errore) throw std::runtime_error(*esito.Errore);
        const Lettura lettura = Interpreta(esito.Valore);
        if (lettura.Pronta) return g.Termina(lettura.Testo);
        g.Leggi(letture + 1);
      }));
    }));
  }

  // Any failure of a step ends the run with "ERRORE: " and the failure's message.
  template <typename F>
  void Protetto(F&& passo) {
    try {
      passo();
    } catch (const std::exception& e) {
      Termina("ERRORE: " + std::string(e.what()));
    } catch (...) {
      Termina("ERRORE: errore sconosciuto");
    }
  }

  template <typename F>
  std::function<void()> Passo(F passo) {
    // Each continuation holds a shared_ptr to the run, so the Giro lives while a wait or script is
    // pending. The step is wrapped in Protetto because an exception from a posted step has no
    // caller to reach.
    return [giro = shared_from_this(), passo] { giro->Protetto([&] { passo(*giro); }); };
  }

  template <typename F>
  std::function<void(const EsitoScript&)> Risultato(F passo) {
    return [giro = shared_from_this(), passo](const EsitoScript& esito) {
      giro->Protetto([&] { passo(*giro, esito); });
    };
  }

  void Termina(const std::string& testo) {
    // Whatever the path, fine is called at most once per run.
    if (finito_) return;
    finito_ = true;
    fine_(testo);
  }

  Ospite ospite_;
  Tempi tempi_;
  std::function<void(const std::string&)> fine_;
  bool finito_ = false;
};

}  // namespace

void Avvia(const Ospite& ospite, const Tempi& tempi, const std::string& codice,
           std::function<void(const std::string& testo)> fine) {
  std::make_shared<Giro>(ospite, tempi, std::move(fine))->Inizia(codice);
}

Giri::Giri(Ospite ospite, Tempi tempi, std::string codice, std::function<void(const std::string&)> fine)
    : ospite_(std::move(ospite)), tempi_(tempi), codice_(std::move(codice)), fine_(std::move(fine)) {}

void Giri::PaginaCaricata() {
  if (*finito_) return;
  // Each load increments the shared counter. The wrapped Attendi and EseguiScript drop callbacks
  // belonging to an older run, so after a reload the earlier run stops silently.
  const unsigned questo = ++*giro_;
  auto attuale = [giro = giro_, questo] { return *giro == questo; };
  const Ospite ospite{
      [base = ospite_.Attendi, attuale](int millisecondi, std::function<void()> poi) {
        base(millisecondi, [attuale, poi = std::move(poi)] {
          if (attuale()) poi();
        });
      },
      [base = ospite_.EseguiScript, attuale](const std::string& script, std::function<void(const EsitoScript&)> poi) {
        base(script, [attuale, poi = std::move(poi)](const EsitoScript& esito) {
          if (attuale()) poi(esito);
        });
      }};
  Avvia(ospite, tempi_, codice_, [attuale, finito = finito_, fine = fine_](const std::string& testo) {
    // A result counts only from the current run, and only the first one, since the finito_ flag is
    // shared by every run.
    if (!attuale() || std::exchange(*finito, true)) return;
    fine(testo);
  });
}

}  // namespace torvin::Sonda
