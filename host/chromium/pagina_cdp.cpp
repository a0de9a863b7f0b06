/*
 * Drives Chromium's page over the DevTools session in the terms the WebView2 host uses. Collega
 * turns on auto-attach. Scegli then keeps one page target and detaches the rest. Prepara sends a
 * fixed list of setup commands one at a time through Passo. Evento takes every session event:
 * attach and detach events are handled whatever their session, while page events count only from
 * the chosen page's session. Those page events keep the context and frame maps that give each
 * binding message its document's address. Paused requests go to RichiestaSospesa, and Finita
 * reports the page's end at most once.
 */
#include "host/chromium/pagina_cdp.h"

#include "engine/base/unicode.h"
#include "host/chromium/cartella_servita.h"
#include "host/chromium/chromium.h"

#include <memory>
#include <utility>
#include <vector>

namespace torvin::Cdp {

namespace {

// A missing member or a non-text value reads as "", so the callers below compare against "" rather
// than testing for presence.
std::string Testo(const Json& oggetto, const char* chiave) { return MembroTesto(oggetto, chiave).value_or(""); }

// Chromium passes only http and https requests through Fetch, where the host is asked first.
bool DaUnaRichiesta(std::string_view indirizzo) {
  // Only these two schemes count as loaded from a request. Navigata treats any other address
  // (about:, data:, blob:) as shown without the host having been asked.
  return IniziaConIC(indirizzo, "http://") || IniziaConIC(indirizzo, "https://");
}

// Any unknown or missing type falls back to Avviso.
TipoDialogo TipoDi(const std::string& tipo) {
  if (tipo == "confirm") return TipoDialogo::Conferma;
  if (tipo == "prompt") return TipoDialogo::Richiesta;
  if (tipo == "beforeunload") return TipoDialogo::PrimaDiUscire;
  return TipoDialogo::Avviso;
}

}  // namespace

void Pagina::Collega(std::function<void(const std::optional<std::string>&)> pronto) {
  // Every new target is attached paused, so that a window the page opens can be closed before
  // it loads anything; the targets that already exist are attached as they are.
  const Json parametri = {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}};
  // The reply may come before or after the attach events of pages that already exist, which is why
  // Scegli handles both orders.
  sessione_.Comanda("Target.setAutoAttach", parametri, {}, [this, pronto](const Messaggio& risposta) {
    if (risposta.Errore) return pronto(*risposta.Errore);
    Scegli(pronto);
  });
}

void Pagina::Scegli(std::function<void(const std::optional<std::string>&)> pronto) {
  // The attach events came first. The first entry in map order (smallest target id) is kept and
  // every other stored page is detached.
  if (!pagineAgganciate_.empty()) {
    const auto prima = pagineAgganciate_.begin();
    bersaglio_ = prima->first;
    sessionePagina_ = prima->second;
    for (auto altra = std::next(prima); altra != pagineAgganciate_.end(); ++altra) {
      sessione_.Comanda("Target.detachFromTarget", {{"sessionId", altra->second}});
    }
    pagineAgganciate_.clear();
    return Prepara(pronto);
  }
  // Not attached yet (the attach events may follow the reply): attach to the first page.
  sessione_.Comanda("Target.getTargets", Json::object(), {}, [this, pronto](const Messaggio& elenco) {
    if (elenco.Errore) return pronto(*elenco.Errore);
    std::string pagina;
    if (const auto bersagli = elenco.Risultato.find("targetInfos");
        bersagli != elenco.Risultato.end() && bersagli->is_array()) {
      for (const auto& b : *bersagli) {
        if (Testo(b, "type") == "page") {
          pagina = Testo(b, "targetId");
          break;
        }
      }
    }
    if (pagina.empty()) return pronto(std::string("Chromium non ha aperto la pagina"));
    // Set before the attach reply so that Agganciata sends later attach events for this id to the
    // duplicate-session branch instead of storing them.
    bersaglio_ = pagina;
    const Json parametri = {{"targetId", pagina}, {"flatten", true}};
    sessione_.Comanda("Target.attachToTarget", parametri, {}, [this, pronto](const Messaggio& aggancio) {
      if (aggancio.Errore) return pronto(*aggancio.Errore);
      sessionePagina_ = Testo(aggancio.Risultato, "sessionId");
      if (sessionePagina_.empty()) return pronto(std::string("Chromium non ha dato la sessione della pagina"));
      Prepara(pronto);
    });
  });
}

void Pagina::Prepara(std::function<void(const std::optional<std::string>&)> pronto) {
  // Held by shared_ptr because every reply callback in the chain needs the same list after this
  // call returns. Fetch.enable comes before the binding and bridge script, so the host already
  // sees the requests of any document loaded afterwards.
  auto passi = std::make_shared<std::vector<std::pair<const char*, Json>>>(std::vector<std::pair<const char*, Json>>{
      {"Page.enable", Json::object()},
      {"Runtime.enable", Json::object()},
      // Every request of the page comes to the host: the page folder is served from here and
      // a document of another origin can be refused before it loads.
      {"Fetch.enable", {{"patterns", Json::array({{{"urlPattern", "*"}, {"requestStage", "Request"}}})}}},
      {"Runtime.addBinding", {{"name", Chromium::NomeLegame}}},
      {"Page.addScriptToEvaluateOnNewDocument", {{"source", Chromium::ScriptCanale()}}},
  });
  Passo(passi, 0, std::move(pronto));
}

void Pagina::Passo(std::shared_ptr<std::vector<std::pair<const char*, Json>>> passi, std::size_t i,
                   std::function<void(const std::optional<std::string>&)> pronto) {
  // Reached after the last step's reply. The whole setup succeeded, and an empty list would
  // succeed at once.
  if (i == passi->size()) return pronto(std::nullopt);
  const auto& [metodo, parametri] = (*passi)[i];
  // Each step waits for the previous reply, and the first error ends the chain. For example, if
  // Runtime.enable fails, pronto gets its error and Fetch.enable is never sent.
  sessione_.Comanda(metodo, parametri, sessionePagina_, [this, passi, i, pronto](const Messaggio& r) {
    if (r.Errore) return pronto(*r.Errore);
    Passo(passi, i + 1, pronto);
  });
}

void Pagina::Evento(const Messaggio& evento) {
  const std::string& metodo = evento.Metodo;
  const Json& p = evento.Parametri;
  if (metodo == "Target.attachedToTarget") return Agganciata(p);
  if (metodo == "Target.detachedFromTarget") {
    // Only the loss of our own page's session ends the page; the detach events for sessions that
    // lascia let go are ignored.
    if (!sessionePagina_.empty() && Testo(p, "sessionId") == sessionePagina_) Finita();
    return;
  }
  // From here on, events from the browser session or from any other target's session are dropped.
  if (evento.Sessione.empty() || evento.Sessione != sessionePagina_) return;

  if (metodo == "Fetch.requestPaused") return RichiestaSospesa(p);
  if (metodo == "Runtime.executionContextCreated") {
    const Json& contesto = p.value("context", Json::object());
    if (contesto.contains("id") && contesto["id"].is_number_integer()) {
      // Maps a context id to the frame id in its auxData, or to "" when none is given.
      contesti_[contesto["id"].get<std::int64_t>()] = Testo(contesto.value("auxData", Json::object()), "frameId");
    }
  } else if (metodo == "Runtime.executionContextDestroyed") {
    if (p.contains("executionContextId") && p["executionContextId"].is_number_integer()) {
      contesti_.erase(p["executionContextId"].get<std::int64_t>());
    }
  } else if (metodo == "Runtime.executionContextsCleared") {
    contesti_.clear();
  } else if (metodo == "Runtime.bindingCalled") {
    if (Testo(p, "name") != Chromium::NomeLegame || !ascolti_.Messaggio) return;
    std::string indirizzo;
    if (p.contains("executionContextId") && p["executionContextId"].is_number_integer()) {
      const auto contesto = contesti_.find(p["executionContextId"].get<std::int64_t>());
      const auto frame = contesto != contesti_.end() ? frame_.find(contesto->second) : frame_.end();
      if (frame != frame_.end()) indirizzo = frame->second;
    }
    ascolti_.Messaggio(indirizzo, Testo(p, "payload"));
  } else if (metodo == "Page.javascriptDialogOpening") {
    Dialogo dialogo{TipoDi(Testo(p, "type")), Testo(p, "message"), Testo(p, "url"), Testo(p, "defaultPrompt")};
    // The flag is shared by every copy of rispondi, so only the first call sends
    // handleJavaScriptDialog. The captured session keeps the one the dialog opened on.
    auto risposto = std::make_shared<bool>(false);
    auto rispondi = [this, risposto, sessione = sessionePagina_](bool accetta, const std::string& testo) {
      if (std::exchange(*risposto, true)) return;
      Json parametri = {{"accept", accetta}};
      if (accetta) parametri["promptText"] = testo;
      sessione_.Comanda("Page.handleJavaScriptDialog", parametri, sessione);
    };
    if (ascolti_.Dialogo) {
      ascolti_.Dialogo(dialogo, rispondi);
    } else {
      // With no listener, the dialog is dismissed at once so the page is not left blocked on it.
      rispondi(false, {});
    }
  } else if (metodo == "Page.frameNavigated") {
    const Json& frame = p.value("frame", Json::object());
    // Every frame's address is recorded, but only the main frame (no parentId) counts as a
    // navigation of the page.
    frame_[Testo(frame, "id")] = Testo(frame, "url");
    if (frame.contains("parentId")) return;
    Navigata(Testo(frame, "url"), frame.contains("unreachableUrl"));
  } else if (metodo == "Page.navigatedWithinDocument") {
    frame_[Testo(p, "frameId")] = Testo(p, "url");
    // A same-document navigation changes the address without going through Navigata: no listener
    // is asked and ultimoAccettato_ stays as it was.
    if (Testo(p, "frameId") == bersaglio_) indirizzo_ = Testo(p, "url");
  } else if (metodo == "Page.frameDetached") {
    frame_.erase(Testo(p, "frameId"));
  } else if (metodo == "Page.loadEventFired") {
    // A refused document was already reported as false by Navigata, so its own load event is not
    // reported a second time.
    if (!rifiutata_ && ascolti_.NavigazioneFinita) ascolti_.NavigazioneFinita(!caricamentoFallito_);
  } else if (metodo == "Page.windowOpen") {
    // Kept for the next paused page that Agganciata sees, and preferred there over that target's
    // own url.
    ultimaFinestraAperta_ = Testo(p, "url");
  } else if (metodo == "Inspector.detached") {
    Finita();
  }
}

void Pagina::Navigata(const std::string& indirizzo, bool fallita) {
  indirizzo_ = indirizzo;
  caricamentoFallito_ = fallita;
  rifiutata_ = false;
  // A failed load records the address but is neither accepted nor put to the listener.
  if (fallita) return;
  if (DaUnaRichiesta(indirizzo)) {
    ultimoAccettato_ = indirizzo;
    return;
  }
  // Chromium's own first document (about:blank, the app window's empty data: page) comes before
  // any of ours and is no navigation of the page.
  if (ultimoAccettato_.empty() || !ascolti_.NavigazioneIniziata || !ascolti_.NavigazioneIniziata(indirizzo)) return;
  rifiutata_ = true;
  if (ascolti_.NavigazioneFinita) ascolti_.NavigazioneFinita(false);
  Naviga(ultimoAccettato_);
}

void Pagina::Agganciata(const Json& p) {
  const std::string sessione = Testo(p, "sessionId");
  const Json& info = p.value("targetInfo", Json::object());
  const std::string id = Testo(info, "targetId");
  const std::string tipo = Testo(info, "type");
  const bool inAttesa = MembroSiNo(p, "waitingForDebugger");
  // Resumes a paused target before detaching, so a target let go does not stay frozen waiting for
  // a debugger.
  auto lascia = [&] {
    if (inAttesa) sessione_.Comanda("Runtime.runIfWaitingForDebugger", Json::object(), sessione);
    sessione_.Comanda("Target.detachFromTarget", {{"sessionId", sessione}});
  };

  if (bersaglio_.empty()) {
    // Before the choice, only running pages are candidates; paused targets (windows the page
    // opened) and other types are let go.
    if (tipo == "page" && !inAttesa) {
      pagineAgganciate_.emplace(id, sessione);
    } else {
      lascia();
    }
    return;
  }
  if (id == bersaglio_) {
    // A second session on our own page (the automatic one arriving after we attached).
    if (sessione != sessionePagina_) sessione_.Comanda("Target.detachFromTarget", {{"sessionId", sessione}});
    return;
  }
  if (tipo == "page" && inAttesa) {
    // Cleared whichever way this ends, so a remembered address cannot be applied to a later
    // window.
    const std::string indirizzo = !ultimaFinestraAperta_.empty() ? ultimaFinestraAperta_ : Testo(info, "url");
    ultimaFinestraAperta_.clear();
    if (ascolti_.NuovaFinestra && ascolti_.NuovaFinestra(indirizzo)) {
      // Only a paused new page can be refused this way; closing it before it resumes means it
      // never loads anything.
      sessione_.Comanda("Target.closeTarget", {{"targetId", id}});
      return;
    }
  }
  lascia();
}

void Pagina::RichiestaSospesa(const Json& p) {
  const std::string richiesta = Testo(p, "requestId");
  const std::string indirizzo = Testo(p.value("request", Json::object()), "url");
  // The target id doubles as the main frame id, so only main-frame documents are put to the
  // listener.
  if (Testo(p, "resourceType") == "Document" && Testo(p, "frameId") == bersaglio_ && ascolti_.NavigazioneIniziata &&
      ascolti_.NavigazioneIniziata(indirizzo)) {
    // Aborted, not failed: Chromium keeps the current document instead of showing an error page.
    sessione_.Comanda("Fetch.failRequest", {{"requestId", richiesta}, {"errorReason", "Aborted"}}, sessionePagina_);
    if (ascolti_.NavigazioneFinita) ascolti_.NavigazioneFinita(false);
    return;
  }
  // No folder is served until MappaCartella is called. When Servi gives no answer, the request
  // falls through to continue.
  if (!host_.empty()) {
    if (const auto risposta = CartellaServita::Servi(indirizzo, host_, cartella_)) {
      const Json parametri = {
          {"requestId", richiesta},
          {"responseCode", risposta->Stato},
          {"responseHeaders", Json::array({{{"name", "Content-Type"}, {"value", risposta->Tipo}}})},
          {"body", Base64(risposta->Corpo)},
      };
      sessione_.Comanda("Fetch.fulfillRequest", parametri, sessionePagina_);
      return;
    }
  }
  // Each paused request gets exactly one of fail, fulfill or continue.
  sessione_.Comanda("Fetch.continueRequest", {{"requestId", richiesta}}, sessionePagina_);
}

void Pagina::Finita() {
  // Calls after the first (the detach event, Inspector.detached, the pipe's end) do nothing.
  if (std::exchange(chiusa_, true)) return;
  if (ascolti_.Chiusa) ascolti_.Chiusa();
}

void Pagina::AggiungiScript(const std::string& sorgente,
                            std::function<void(const std::optional<std::string>&, const std::optional<std::string>&)> poi) {
  sessione_.Comanda("Page.addScriptToEvaluateOnNewDocument", {{"source", sorgente}}, sessionePagina_,
                    [poi = std::move(poi)](const Messaggio& r) {
                      if (r.Errore) return poi(std::nullopt, r.Errore);
                      poi(Testo(r.Risultato, "identifier"), std::nullopt);
                    });
}

void Pagina::Naviga(const std::string& indirizzo) {
  sessione_.Comanda("Page.navigate", {{"url", indirizzo}}, sessionePagina_);
}

void Pagina::Valuta(const std::string& script, std::function<void(const Valutazione&)> poi) {
  const Json parametri = {{"expression", script}, {"returnByValue", true}, {"awaitPromise", false}};
  sessione_.Comanda("Runtime.evaluate", parametri, sessionePagina_, [poi = std::move(poi)](const Messaggio& r) {
    if (r.Errore) return poi({std::nullopt, r.Errore});
    poi({JsonDelValore(r.Risultato), std::nullopt});
  });
}

void Pagina::MappaCartella(const std::string& host, const std::string& cartella) {
  host_ = host;
  cartella_ = cartella;
}

void Pagina::Sfondo(int rosso, int verde, int blu, int alfa) {
  // Alpha goes from 0–255 to the protocol's 0–1; for example, 128 becomes about 0.502.
  const Json colore = {{"r", rosso}, {"g", verde}, {"b", blu}, {"a", alfa / 255.0}};
  sessione_.Comanda("Emulation.setDefaultBackgroundColorOverride", {{"color", colore}}, sessionePagina_);
}

void Pagina::FinestraDelBrowser(std::function<void(std::int64_t)> poi) {
  sessione_.Comanda("Browser.getWindowForTarget", {{"targetId", bersaglio_}}, {},
                    [poi = std::move(poi)](const Messaggio& r) {
                      const auto id = r.Risultato.find("windowId");
                      // On an error or a missing id, poi is never called, so Posiziona and Riduci
                      // then do nothing.
                      if (!r.Errore && id != r.Risultato.end() && id->is_number_integer()) poi(id->get<std::int64_t>());
                    });
}

void Pagina::Posiziona(int x, int y, int larghezza, int altezza) {
  if (larghezza <= 0 || altezza <= 0) return;
  FinestraDelBrowser([this, x, y, larghezza, altezza](std::int64_t finestra) {
    // A size only takes on a window in the normal state.
    sessione_.Comanda("Browser.setWindowBounds", {{"windowId", finestra}, {"bounds", {{"windowState", "normal"}}}});
    const Json limiti = {{"left", x}, {"top", y}, {"width", larghezza}, {"height", altezza}};
    sessione_.Comanda("Browser.setWindowBounds", {{"windowId", finestra}, {"bounds", limiti}});
  });
}

void Pagina::Riduci(bool ridotta) {
  FinestraDelBrowser([this, ridotta](std::int64_t finestra) {
    const Json limiti = {{"windowState", ridotta ? "minimized" : "normal"}};
    sessione_.Comanda("Browser.setWindowBounds", {{"windowId", finestra}, {"bounds", limiti}});
  });
}

void Pagina::PortaDavanti() { sessione_.Comanda("Page.bringToFront", Json::object(), sessionePagina_); }

// Sent on the browser session, with no page session, so it is not tied to the page.
void Pagina::Chiudi() { sessione_.Comanda("Browser.close", Json::object()); }

}  // namespace torvin::Cdp
