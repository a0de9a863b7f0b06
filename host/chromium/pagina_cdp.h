#pragma once
// Chromium's page driven through the DevTools protocol in the terms the WebView2 host uses: a
// bridge script for every new document, page messages with the origin of the document that
// sent them, script runs, dialogs, navigations that may be cancelled, a folder served under a
// private host name, new windows that may be refused. Runs on one thread, the one that feeds
// the session; every callback below runs there, from an incoming message, never inside the
// call that asked for it.

#include "engine/base/json.h"
#include "host/chromium/cdp.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace torvin::Cdp {

enum class TipoDialogo { Avviso = 0, Conferma = 1, Richiesta = 2, PrimaDiUscire = 3 };

struct Dialogo {
  TipoDialogo Tipo = TipoDialogo::Avviso;
  std::string Messaggio;
  std::string Indirizzo;
  std::string TestoPredefinito;
};

// A script's completion: its value as WebView2 gives it, or the failure's message.
struct Valutazione {
  std::optional<std::string> Json;
  std::optional<std::string> Errore;
};

class Pagina {
 public:
  struct Ascolti {
    // A document posted a message: the address of that document, as WebView2 gives it ("" when
    // unknown), and the message's JSON text. Not its origin: about:blank, blob: and srcdoc
    // documents inherit the page's origin without being any of its files.
    std::function<void(const std::string& indirizzo, const std::string& json)> Messaggio;
    // The main frame is about to load a document; true cancels it and the page stays. A document
    // that comes from no request (about:blank, data:, blob:) is heard only once Chromium has
    // shown it: a refused one is left at once for the page's last accepted address.
    // `rispondi` (accept, prompt text) must be called once, now or later.
    std::function<void(const Dialogo& dialogo, std::function<void(bool, const std::string&)> rispondi)> Dialogo;
    std::function<bool(const std::string& indirizzo)> NavigazioneIniziata;
    // A load of the main frame ended; false when it failed or was cancelled.
    std::function<void(bool riuscita)> NavigazioneFinita;
    // The page opens a new window; true refuses it before it loads anything.
    std::function<bool(const std::string& indirizzo)> NuovaFinestra;
    // The page is gone: its window was closed or Chromium ended. Once.
    std::function<void()> Chiusa;
  };

  Pagina(Sessione& sessione, Ascolti ascolti) : sessione_(sessione), ascolti_(std::move(ascolti)) {}
  Pagina(const Pagina&) = delete;
  Pagina& operator=(const Pagina&) = delete;

  // Replaces the listeners; empty ones drop what they would have heard (dialogs are dismissed).
  void Ascolta(Ascolti ascolti) { ascolti_ = std::move(ascolti); }

  // Attaches to Chromium's page and makes it ready: page and runtime events, every request
  // through the host, the message channel in every new document. `pronto` gets the failure, if any.
  void Collega(std::function<void(const std::optional<std::string>& errore)> pronto);

  // Every event of the session goes through here.
  void Evento(const Messaggio& evento);
  // The pipe ended (Evento calls it too when the page goes): Chiusa hears it once.
  void Finita();

  void AggiungiScript(const std::string& sorgente,
                      std::function<void(const std::optional<std::string>& id, const std::optional<std::string>& errore)> poi);
  void Naviga(const std::string& indirizzo);
  void Valuta(const std::string& script, std::function<void(const Valutazione&)> poi);
  // Requests for https://host/ are answered from the folder; a later call replaces it.
  void MappaCartella(const std::string& host, const std::string& cartella);
  void Sfondo(int rosso, int verde, int blu, int alfa);
  // The page's window on the screen (app mode): place and size, or minimized.
  void Posiziona(int x, int y, int larghezza, int altezza);
  void Riduci(bool ridotta);
  void PortaDavanti();
  // Asks Chromium to close.
  void Chiudi();

  // The address of the document in the main frame.
  const std::string& Indirizzo() const { return indirizzo_; }
  bool Collegata() const { return !sessionePagina_.empty(); }

 private:
  void Scegli(std::function<void(const std::optional<std::string>&)> pronto);
  void Prepara(std::function<void(const std::optional<std::string>&)> pronto);
  void Passo(std::shared_ptr<std::vector<std::pair<const char*, Json>>> passi, std::size_t i,
             std::function<void(const std::optional<std::string>&)> pronto);
  void Agganciata(const Json& parametri);
  void Navigata(const std::string& indirizzo, bool fallita);
  void RichiestaSospesa(const Json& parametri);
  void FinestraDelBrowser(std::function<void(std::int64_t id)> poi);

  Sessione& sessione_;
  Ascolti ascolti_;
  std::string bersaglio_;       // our page's target id, also its main frame's id
  std::string sessionePagina_;  // its session
  std::map<std::string, std::string> pagineAgganciate_;  // pages attached before we chose, id -> session
  std::map<std::int64_t, std::string> contesti_;          // execution context -> its frame
  std::map<std::string, std::string> frame_;              // frame -> its document's address
  std::string indirizzo_;
  std::string ultimoAccettato_;  // the main frame's last document loaded from a request
  bool caricamentoFallito_ = false;
  bool rifiutata_ = false;  // the main frame's document was refused after Chromium showed it
  std::string ultimaFinestraAperta_;
  std::string host_;
  std::string cartella_;
  bool chiusa_ = false;
};

}  // namespace torvin::Cdp
