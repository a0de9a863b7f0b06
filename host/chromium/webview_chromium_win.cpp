// The WebView2 interfaces the window host uses, implemented over a Chromium driven through the
// DevTools protocol: environment, controller, view, settings and event arguments. Everything
// runs on the UI thread; completions and events arrive from its message loop, never inside the
// call that caused them.
//
// The context menu and the status bar, turned off, are turned off by scripts in every document
// from the next navigation on; developer tools and accelerator keys are kept and reported back
// but change nothing: Chromium's window keeps its own.

#include "engine/base/json.h"
#include "engine/base/unicode_win.h"
#include "host/chromium/browser_chromium_win.h"

#include <windows.h>

#include "host/finestra/oggetto_com_win.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace torvin::Chromium {

namespace {

using namespace Finestre;

// Shorthand for OggettoCom over one interface; each COM class in this file derives from it, and
// the ones that answer more than one interface version list them in Risponde.
template <class I>
using Oggetto = OggettoCom<I>;

// Shared by every string getter here: it returns E_POINTER when the out pointer is null, otherwise
// stores what CopiaCoTask gives for Largo of the text, and reports E_OUTOFMEMORY when that comes
// back null.
HRESULT CoTask(const std::string& testo, LPWSTR* uscita) {
  if (!uscita) return E_POINTER;
  *uscita = CopiaCoTask(Largo(testo));
  return *uscita ? S_OK : E_OUTOFMEMORY;
}

// The handlers of one event, by registration token.
template <class H>
class Gestori {
 public:
  // Tokens come from a counter that only grows, so the first registration gets 1, the next 2, and
  // a removed token's value is not handed out again within this list.
  HRESULT Aggiungi(H* gestore, EventRegistrationToken* gettone) {
    if (!gestore || !gettone) return E_POINTER;
    gettone->value = ++ultimo_;
    gestori_.emplace(gettone->value, Com<H>::Copia(gestore));
    return S_OK;
  }
  // Erasing a token that is unknown or already removed changes nothing and still reports S_OK.
  HRESULT Togli(EventRegistrationToken gettone) {
    gestori_.erase(gettone.value);
    return S_OK;
  }
  // A handler may add or remove handlers while it runs: the list is copied first.
  template <class M, class A>
  void Invoca(M* mittente, A* argomenti) const {
    // Copying the map also copies the handler references, so a handler removed by an earlier one
    // in the same dispatch is still called this round and stays alive until the loop ends.
    // Handlers run in ascending token order, which is registration order, and their return codes
    // are ignored.
    const auto copia = gestori_;
    for (const auto& [gettone, gestore] : copia) gestore->Invoke(mittente, argomenti);
  }

 private:
  // Keyed by registration token, holding a reference to each handler for as long as it is
  // registered.
  std::map<std::int64_t, Com<H>> gestori_;
  // Last token value handed out; zero means none yet.
  std::int64_t ultimo_ = 0;
};

// Settings state shared between a view and every settings object it hands out, so a put through
// any of them is seen by the view's listeners at the next event. Every flag starts TRUE and the
// agent string starts empty.
struct Impostazioni {
  BOOL script = TRUE;
  BOOL messaggi = TRUE;
  BOOL dialoghi = TRUE;
  BOOL barra = TRUE;
  BOOL sviluppo = TRUE;
  BOOL menu = TRUE;
  BOOL oggetti = TRUE;
  BOOL zoom = TRUE;
  BOOL errori = TRUE;
  BOOL tasti = TRUE;
  std::string agente;
};

// Generates a getter and setter pair for one flag; the setter stores any nonzero BOOL as TRUE, so
// a get after put(5) returns exactly TRUE.
#define TORVIN_VALORE(get, put, campo)                            \
  HRESULT STDMETHODCALLTYPE get(BOOL* valore) override {          \
    if (!valore) return E_POINTER;                                \
    *valore = impostazioni_->campo;                               \
    return S_OK;                                                  \
  }                                                               \
  HRESULT STDMETHODCALLTYPE put(BOOL valore) override {           \
    impostazioni_->campo = valore ? TRUE : FALSE;                 \
    return S_OK;                                                  \
  }

// Each get_Settings call creates a new one of these over the same shared state, so two settings
// objects from one view always agree.
class ImpostazioniChromium final : public Oggetto<ICoreWebView2Settings3> {
 public:
  explicit ImpostazioniChromium(std::shared_ptr<Impostazioni> impostazioni) : impostazioni_(std::move(impostazioni)) {}

  TORVIN_VALORE(get_IsScriptEnabled, put_IsScriptEnabled, script)
  TORVIN_VALORE(get_IsWebMessageEnabled, put_IsWebMessageEnabled, messaggi)
  TORVIN_VALORE(get_AreDefaultScriptDialogsEnabled, put_AreDefaultScriptDialogsEnabled, dialoghi)
  TORVIN_VALORE(get_IsStatusBarEnabled, put_IsStatusBarEnabled, barra)
  TORVIN_VALORE(get_AreDevToolsEnabled, put_AreDevToolsEnabled, sviluppo)
  TORVIN_VALORE(get_AreDefaultContextMenusEnabled, put_AreDefaultContextMenusEnabled, menu)
  TORVIN_VALORE(get_AreHostObjectsAllowed, put_AreHostObjectsAllowed, oggetti)
  TORVIN_VALORE(get_IsZoomControlEnabled, put_IsZoomControlEnabled, zoom)
  TORVIN_VALORE(get_IsBuiltInErrorPageEnabled, put_IsBuiltInErrorPageEnabled, errori)
  HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* agente) override { return CoTask(impostazioni_->agente, agente); }
  // Stored as converted by Stretto and returned by get_UserAgent through CoTask.
  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR agente) override {
    impostazioni_->agente = Stretto(agente);
    return S_OK;
  }
  TORVIN_VALORE(get_AreBrowserAcceleratorKeysEnabled, put_AreBrowserAcceleratorKeysEnabled, tasti)

 protected:
  // The three settings interface ids this one object answers to, since ICoreWebView2Settings3
  // carries the earlier versions' methods.
  bool Risponde(REFIID iid) const override {
    return IsEqualIID(iid, IID_ICoreWebView2Settings) || IsEqualIID(iid, IID_ICoreWebView2Settings2) ||
           IsEqualIID(iid, IID_ICoreWebView2Settings3);
  }

 private:
  std::shared_ptr<Impostazioni> impostazioni_;
};

#undef TORVIN_VALORE

// Deferral whose Complete runs the stored callback at most once.
class Rinvio final : public Oggetto<ICoreWebView2Deferral> {
 public:
  explicit Rinvio(std::function<void()> fatto) : fatto_(std::move(fatto)) {}
  // A moved-from std::function has an unspecified state, so it is cleared explicitly; a second
  // Complete, or one made from inside the callback, then finds it empty and does nothing.
  HRESULT STDMETHODCALLTYPE Complete() override {
    if (auto fatto = std::move(fatto_)) {
      fatto_ = nullptr;
      fatto();
    }
    return S_OK;
  }

 private:
  std::function<void()> fatto_;
};

// Arguments for one script dialog; the reply reaches Chromium through Rispondi, either right after
// the handlers return or later from a deferral.
class ArgsDialogo final : public Oggetto<ICoreWebView2ScriptDialogOpeningEventArgs> {
 public:
  ArgsDialogo(Cdp::Dialogo dialogo, std::function<void(bool, const std::string&)> rispondi)
      : dialogo_(std::move(dialogo)), rispondi_(std::move(rispondi)) {}

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* indirizzo) override { return CoTask(dialogo_.Indirizzo, indirizzo); }
  HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_SCRIPT_DIALOG_KIND* tipo) override {
    if (!tipo) return E_POINTER;
    *tipo = static_cast<COREWEBVIEW2_SCRIPT_DIALOG_KIND>(dialogo_.Tipo);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Message(LPWSTR* messaggio) override { return CoTask(dialogo_.Messaggio, messaggio); }
  // Only records the choice; nothing is sent until Rispondi runs.
  HRESULT STDMETHODCALLTYPE Accept() override {
    accettato_ = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_DefaultText(LPWSTR* testo) override { return CoTask(dialogo_.TestoPredefinito, testo); }
  HRESULT STDMETHODCALLTYPE get_ResultText(LPWSTR* testo) override { return CoTask(risultato_, testo); }
  HRESULT STDMETHODCALLTYPE put_ResultText(LPCWSTR testo) override {
    risultato_ = Stretto(testo);
    return S_OK;
  }
  // Marking the args as deferred makes the dispatcher skip its immediate reply; the deferral keeps
  // its own reference to these args, so Rispondi still works after the dispatch has released its
  // one.
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** rinvio) override {
    if (!rinvio) return E_POINTER;
    rinviato_ = true;
    *rinvio = NuovoCom<Rinvio>([io = Com<ArgsDialogo>::Copia(this)] { io->Rispondi(); }).release();
    return S_OK;
  }

  bool Rinviato() const { return rinviato_; }
  // Single-shot like Rinvio: for a handler that takes a deferral, calls Accept and sets text "x",
  // Complete later sends (true, "x"); a second call finds rispondi_ empty and sends nothing.
  void Rispondi() {
    if (auto rispondi = std::move(rispondi_)) {
      rispondi_ = nullptr;
      rispondi(accettato_, risultato_);
    }
  }

 private:
  Cdp::Dialogo dialogo_;
  std::function<void(bool, const std::string&)> rispondi_;
  // Stays false unless a handler calls Accept, so a dialog nobody accepts is answered as declined
  // with whatever result text was set, empty by default.
  bool accettato_ = false;
  bool rinviato_ = false;
  std::string risultato_;
};

class ArgsMessaggio final : public Oggetto<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  // The sender's document address, which the host checks as it checks WebView2's.
  ArgsMessaggio(std::string documento, std::string json) : documento_(std::move(documento)), json_(std::move(json)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* sorgente) override { return CoTask(documento_, sorgente); }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override { return CoTask(json_, json); }
  // Succeeds only when the stored JSON parses to a string: the message "\"ciao\"" yields ciao,
  // while {"a":1} or text that does not parse gives E_INVALIDARG with the output left null.
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* testo) override {
    if (!testo) return E_POINTER;
    *testo = nullptr;
    const std::optional<Json> valore = ProvaLeggiJson(json_);
    if (!valore || !valore->is_string()) return E_INVALIDARG;
    return CoTask(valore->get<std::string>(), testo);
  }

 private:
  std::string documento_;
  std::string json_;
};

// Navigation starting arguments; user initiation and redirection are both reported FALSE, and only
// the cancel flag flows back, through Annullata.
class ArgsAvvio final : public Oggetto<ICoreWebView2NavigationStartingEventArgs> {
 public:
  ArgsAvvio(std::string indirizzo, UINT64 id) : indirizzo_(std::move(indirizzo)), id_(id) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* indirizzo) override { return CoTask(indirizzo_, indirizzo); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* valore) override { return Falso(valore); }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* valore) override { return Falso(valore); }
  TORVIN_NON_FATTO(get_RequestHeaders, IUnknown**)
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* annulla) override {
    if (!annulla) return E_POINTER;
    *annulla = annullata_ ? TRUE : FALSE;
    return S_OK;
  }
  // Any nonzero value cancels; the listener that created these args returns Annullata to the page
  // once all handlers have run.
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL annulla) override {
    annullata_ = annulla != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    if (!id) return E_POINTER;
    *id = id_;
    return S_OK;
  }
  bool Annullata() const { return annullata_; }

 private:
  // Common body for the two flags this view reports as FALSE.
  static HRESULT Falso(BOOL* valore) {
    if (!valore) return E_POINTER;
    *valore = FALSE;
    return S_OK;
  }
  std::string indirizzo_;
  UINT64 id_;
  bool annullata_ = false;
};

// The web error status is derived from success alone: a success reports UNKNOWN and any failure
// reports OPERATION_CANCELED, whatever the real cause was.
class ArgsFine final : public Oggetto<ICoreWebView2NavigationCompletedEventArgs> {
 public:
  ArgsFine(bool riuscita, UINT64 id) : riuscita_(riuscita), id_(id) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* riuscita) override {
    if (!riuscita) return E_POINTER;
    *riuscita = riuscita_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* stato) override {
    if (!stato) return E_POINTER;
    *stato = riuscita_ ? COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN : COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    if (!id) return E_POINTER;
    *id = id_;
    return S_OK;
  }

 private:
  bool riuscita_;
  UINT64 id_;
};

// New window arguments: the window handed back is null, and only the Handled flag reaches the
// page, through Gestita.
class ArgsNuovaFinestra final : public Oggetto<ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  explicit ArgsNuovaFinestra(std::string indirizzo) : indirizzo_(std::move(indirizzo)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* indirizzo) override { return CoTask(indirizzo_, indirizzo); }
  TORVIN_NON_FATTO(put_NewWindow, ICoreWebView2*)
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** finestra) override {
    if (!finestra) return E_POINTER;
    *finestra = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL gestita) override {
    gestita_ = gestita != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* gestita) override {
    if (!gestita) return E_POINTER;
    *gestita = gestita_ ? TRUE : FALSE;
    return S_OK;
  }
  TORVIN_NON_FATTO(get_IsUserInitiated, BOOL*)
  TORVIN_NON_FATTO(GetDeferral, ICoreWebView2Deferral**)
  TORVIN_NON_FATTO(get_WindowFeatures, IUnknown**)
  bool Gestita() const { return gestita_; }

 private:
  std::string indirizzo_;
  bool gestita_ = false;
};

// The listeners set in the constructor capture this as a raw pointer, so Stacca must run, in Close
// or in the destructor, before the view is freed.
class VistaChromium final : public Oggetto<ICoreWebView2_3> {
 public:
  VistaChromium(std::shared_ptr<Browser> browser, Com<ICoreWebView2Environment> ambiente, HWND madre, bool finestra)
      : browser_(std::move(browser)), ambiente_(std::move(ambiente)), madre_(madre), finestra_(finestra) {
    Cdp::Pagina::Ascolti ascolti;
    // The messages setting is read when each message arrives, so turning it off drops later
    // messages without unregistering anything.
    ascolti.Messaggio = [this](const std::string& documento, const std::string& json) {
      if (!impostazioni_->messaggi) return;
      const auto args = NuovoCom<ArgsMessaggio>(documento, json);
      messaggi_.Invoca<ICoreWebView2>(this, args.get());
    };
    // With default dialogs on, no handler is called: a windowed Chromium is left to show and
    // answer its own dialog, while a headless one is declined at once with empty text. With them
    // off, handlers run and the reply goes out now unless one of them deferred it.
    ascolti.Dialogo = [this](const Cdp::Dialogo& dialogo, std::function<void(bool, const std::string&)> rispondi) {
      if (impostazioni_->dialoghi) {
        // Chromium's own dialog answers in its window; a headless one has nobody to answer it.
        if (!finestra_) rispondi(false, {});
        return;
      }
      const auto args = NuovoCom<ArgsDialogo>(dialogo, std::move(rispondi));
      dialoghi_.Invoca<ICoreWebView2>(this, args.get());
      if (!args->Rinviato()) args->Rispondi();
    };
    // Each start takes the next id, 1, 2, 3 and so on; the returned flag tells the page whether a
    // handler cancelled it.
    ascolti.NavigazioneIniziata = [this](const std::string& indirizzo) {
      const auto args = NuovoCom<ArgsAvvio>(indirizzo, ++navigazione_);
      avvii_.Invoca<ICoreWebView2>(this, args.get());
      return args->Annullata();
    };
    // No new id is taken, so a completion carries the id of the latest start: after starts 1 and
    // 2, the next completion reports 2.
    ascolti.NavigazioneFinita = [this](bool riuscita) {
      const auto args = NuovoCom<ArgsFine>(riuscita, navigazione_);
      fini_.Invoca<ICoreWebView2>(this, args.get());
    };
    // The returned flag is whether some handler set Handled.
    ascolti.NuovaFinestra = [this](const std::string& indirizzo) {
      const auto args = NuovoCom<ArgsNuovaFinestra>(indirizzo);
      nuoveFinestre_.Invoca<ICoreWebView2>(this, args.get());
      return args->Gestita();
    };
    ascolti.Chiusa = [this] {
      // Chromium's window is the program's window: closing it closes the program.
      if (finestra_ && madre_) ::PostMessageW(madre_, WM_CLOSE, 0, 0);
    };
    // Replaces the page's listener set; Stacca passes an empty set the same way.
    browser_->Pagina().Ascolta(std::move(ascolti));
  }

  // No more events reach this view.
  void Stacca() { browser_->Pagina().Ascolta({}); }

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** impostazioni) override {
    if (!impostazioni) return E_POINTER;
    *impostazioni = NuovoCom<ImpostazioniChromium>(impostazioni_).release();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* indirizzo) override { return CoTask(browser_->Pagina().Indirizzo(), indirizzo); }
  // Each script is added at most once per view, guarded by its flag; turning the setting back on
  // later leaves the script in place, since nothing here removes it.
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR indirizzo) override {
    if (!indirizzo) return E_INVALIDARG;
    // Sent before the navigation on the same session, so its document already runs them.
    if (!impostazioni_->menu && !senzaMenu_) {
      senzaMenu_ = true;
      // Its result is ignored; the navigation below goes ahead whether or not it succeeds.
      browser_->Pagina().AggiungiScript(std::string(ScriptSenzaMenu()), [](const auto&, const auto&) {});
    }
    if (!impostazioni_->barra && !senzaBarra_) {
      senzaBarra_ = true;
      browser_->Pagina().AggiungiScript(std::string(ScriptSenzaBarra()), [](const auto&, const auto&) {});
    }
    // S_OK only means the request was sent; the outcome arrives later through the navigation
    // events.
    browser_->Pagina().Naviga(Stretto(indirizzo));
    return S_OK;
  }
  TORVIN_NON_FATTO(NavigateToString, LPCWSTR)
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* gestore,
                                                   EventRegistrationToken* gettone) override {
    return avvii_.Aggiungi(gestore, gettone);
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken gettone) override { return avvii_.Togli(gettone); }
  TORVIN_NON_FATTO(add_ContentLoading, IUnknown*, EventRegistrationToken*)
  TORVIN_NON_FATTO(remove_ContentLoading, EventRegistrationToken)
  TORVIN_NON_FATTO(add_SourceChanged, IUnknown*, EventRegistrationToken*)
  TORVIN_NON_FATTO(remove_SourceChanged, EventRegistrationToken)
  TORVIN_NON_FATTO(add_HistoryChanged, IUnknown*, EventRegistrationToken*)
  TORVIN_NON_FATTO(remove_HistoryChanged, EventRegistrationToken)
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* gestore,
                                                    EventRegistrationToken* gettone) override {
    return fini_.Aggiungi(gestore, gettone);
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken gettone) override { return fini_.Togli(gettone); }
  TORVIN_NON_FATTO(add_FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler*, EventRegistrationToken*)
  TORVIN_NON_FATTO(remove_FrameNavigationStarting, EventRegistrationToken)
  TORVIN_NON_FATTO(add_FrameNavigationCompleted, ICoreWebView2NavigationCompletedEventHandler*, EventRegistrationToken*)
  TORVIN_NON_FATTO(remove_FrameNavigationCompleted, EventRegistrationToken)
  HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler* gestore,
                                                    EventRegistrationToken* gettone) override {
    return dialoghi_.Aggiungi(gestore, gettone);
  }
  HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken gettone) override {
    return dialoghi_.Togli(gettone);
  }
  TORVIN_NON_FATTO(add_PermissionRequested, IUnknown*, EventRegistrationToken*)
  TORVIN_NON_FATTO(remove_PermissionRequested, EventRegistrationToken)
  TORVIN_NON_FATTO(add_ProcessFailed, IUnknown*, EventRegistrationToken*)
  TORVIN_NON_FATTO(remove_ProcessFailed, EventRegistrationToken)
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* gestore) override {
    // A null completion handler is allowed: the callback checks destinatario before using it.
    if (!script) return E_INVALIDARG;
    auto destinatario = Com<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::Copia(gestore);
    browser_->Pagina().AggiungiScript(
        Stretto(script), [destinatario](const std::optional<std::string>& id, const std::optional<std::string>&) {
          if (!destinatario) return;
          // A returned id is passed on as the script's identifier; without one the handler gets
          // E_FAIL and a null id.
          if (id) {
            destinatario->Invoke(S_OK, Largo(*id).c_str());
          } else {
            destinatario->Invoke(E_FAIL, nullptr);
          }
        });
    return S_OK;
  }
  TORVIN_NON_FATTO(RemoveScriptToExecuteOnDocumentCreated, LPCWSTR)
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* gestore) override {
    if (!script) return E_INVALIDARG;
    auto destinatario = Com<ICoreWebView2ExecuteScriptCompletedHandler>::Copia(gestore);
    // The browser is captured by shared pointer, so Finito can still be asked once the view is
    // gone; a failed evaluation then reports ERROR_BROKEN_PIPE when the browser has finished and
    // E_FAIL otherwise.
    browser_->Pagina().Valuta(Stretto(script), [destinatario, browser = browser_](const Cdp::Valutazione& esito) {
      if (!destinatario) return;
      if (esito.Json) {
        destinatario->Invoke(S_OK, Largo(*esito.Json).c_str());
      } else {
        destinatario->Invoke(browser->Finito() ? HRESULT_FROM_WIN32(ERROR_BROKEN_PIPE) : E_FAIL, nullptr);
      }
    });
    return S_OK;
  }
  TORVIN_NON_FATTO(CapturePreview, int, IStream*, IUnknown*)
  TORVIN_NON_FATTO(Reload)
  TORVIN_NON_FATTO(PostWebMessageAsJson, LPCWSTR)
  TORVIN_NON_FATTO(PostWebMessageAsString, LPCWSTR)
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* gestore,
                                                   EventRegistrationToken* gettone) override {
    return messaggi_.Aggiungi(gestore, gettone);
  }
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken gettone) override {
    return messaggi_.Togli(gettone);
  }
  TORVIN_NON_FATTO(CallDevToolsProtocolMethod, LPCWSTR, LPCWSTR, IUnknown*)
  TORVIN_NON_FATTO(get_BrowserProcessId, UINT32*)
  TORVIN_NON_FATTO(get_CanGoBack, BOOL*)
  TORVIN_NON_FATTO(get_CanGoForward, BOOL*)
  TORVIN_NON_FATTO(GoBack)
  TORVIN_NON_FATTO(GoForward)
  TORVIN_NON_FATTO(GetDevToolsProtocolEventReceiver, LPCWSTR, IUnknown**)
  TORVIN_NON_FATTO(Stop)
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* gestore,
                                                   EventRegistrationToken* gettone) override {
    return nuoveFinestre_.Aggiungi(gestore, gettone);
  }
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken gettone) override {
    return nuoveFinestre_.Togli(gettone);
  }
  TORVIN_NON_FATTO(add_DocumentTitleChanged, IUnknown*, EventRegistrationToken*)
  TORVIN_NON_FATTO(remove_DocumentTitleChanged, EventRegistrationToken)
  TORVIN_NON_FATTO(get_DocumentTitle, LPWSTR*)
  TORVIN_NON_FATTO(AddHostObjectToScript, LPCWSTR, VARIANT*)
  TORVIN_NON_FATTO(RemoveHostObjectFromScript, LPCWSTR)
  TORVIN_NON_FATTO(OpenDevToolsWindow)
  TORVIN_NON_FATTO(add_ContainsFullScreenElementChanged, IUnknown*, EventRegistrationToken*)
  TORVIN_NON_FATTO(remove_ContainsFullScreenElementChanged, EventRegistrationToken)
  TORVIN_NON_FATTO(get_ContainsFullScreenElement, BOOL*)
  TORVIN_NON_FATTO(add_WebResourceRequested, IUnknown*, EventRegistrationToken*)
  TORVIN_NON_FATTO(remove_WebResourceRequested, EventRegistrationToken)
  TORVIN_NON_FATTO(AddWebResourceRequestedFilter, LPCWSTR, int)
  TORVIN_NON_FATTO(RemoveWebResourceRequestedFilter, LPCWSTR, int)
  TORVIN_NON_FATTO(add_WindowCloseRequested, IUnknown*, EventRegistrationToken*)
  TORVIN_NON_FATTO(remove_WindowCloseRequested, EventRegistrationToken)
  TORVIN_NON_FATTO(add_WebResourceResponseReceived, IUnknown*, EventRegistrationToken*)
  TORVIN_NON_FATTO(remove_WebResourceResponseReceived, EventRegistrationToken)
  TORVIN_NON_FATTO(NavigateWithWebResourceRequest, IUnknown*)
  TORVIN_NON_FATTO(add_DOMContentLoaded, IUnknown*, EventRegistrationToken*)
  TORVIN_NON_FATTO(remove_DOMContentLoaded, EventRegistrationToken)
  TORVIN_NON_FATTO(get_CookieManager, IUnknown**)
  HRESULT STDMETHODCALLTYPE get_Environment(ICoreWebView2Environment** ambiente) override {
    if (!ambiente) return E_POINTER;
    *ambiente = Com<ICoreWebView2Environment>(ambiente_).release();
    return S_OK;
  }
  TORVIN_NON_FATTO(TrySuspend, IUnknown*)
  TORVIN_NON_FATTO(Resume)
  TORVIN_NON_FATTO(get_IsSuspended, BOOL*)
  HRESULT STDMETHODCALLTYPE SetVirtualHostNameToFolderMapping(LPCWSTR host, LPCWSTR cartella,
                                                              COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND) override {
    // Every document this view can hold is of that origin (others are refused by the host), so
    // the access kinds come to the same.
    if (!host || !cartella) return E_INVALIDARG;
    // The access kind parameter is unnamed and not passed on; only host and folder reach the page.
    browser_->Pagina().MappaCartella(Stretto(host), Stretto(cartella));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ClearVirtualHostNameToFolderMapping(LPCWSTR) override {
    // The host name argument is ignored; the page is given two empty strings instead.
    browser_->Pagina().MappaCartella({}, {});
    return S_OK;
  }

 protected:
  // The three view interface ids this one object answers to.
  bool Risponde(REFIID iid) const override {
    return IsEqualIID(iid, IID_ICoreWebView2) || IsEqualIID(iid, IID_ICoreWebView2_2) || IsEqualIID(iid, IID_ICoreWebView2_3);
  }
  // Detaching here keeps the page from calling listeners that capture a freed this.
  ~VistaChromium() override { Stacca(); }

 private:
  std::shared_ptr<Browser> browser_;
  Com<ICoreWebView2Environment> ambiente_;
  HWND madre_;
  bool finestra_;
  // Created once per view and shared with each settings object get_Settings returns.
  std::shared_ptr<Impostazioni> impostazioni_ = std::make_shared<Impostazioni>();
  Gestori<ICoreWebView2WebMessageReceivedEventHandler> messaggi_;
  Gestori<ICoreWebView2ScriptDialogOpeningEventHandler> dialoghi_;
  Gestori<ICoreWebView2NavigationStartingEventHandler> avvii_;
  Gestori<ICoreWebView2NavigationCompletedEventHandler> fini_;
  Gestori<ICoreWebView2NewWindowRequestedEventHandler> nuoveFinestre_;
  // Id of the latest navigation start; zero before the first.
  UINT64 navigazione_ = 0;
  // Whether the context menu and status bar scripts have already been added, so repeated Navigate
  // calls add each one only once.
  bool senzaMenu_ = false;
  bool senzaBarra_ = false;
};

// Controller over one view: it moves, shows and brings forward Chromium's window only when
// finestra_ is set, and Close tears down view listeners, page and browser in that order.
class ControlloChromium final : public Oggetto<ICoreWebView2Controller2> {
 public:
  ControlloChromium(std::shared_ptr<Browser> browser, Com<VistaChromium> vista, HWND madre, bool finestra)
      : browser_(std::move(browser)), vista_(std::move(vista)), madre_(madre), finestra_(finestra) {}

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visibile) override {
    if (!visibile) return E_POINTER;
    *visibile = visibile_ ? TRUE : FALSE;
    return S_OK;
  }
  // Only an actual change in windowed mode reaches the page, with true when hiding and false when
  // showing; setting the same value twice sends nothing.
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visibile) override {
    const bool nuovo = visibile != FALSE;
    if (finestra_ && nuovo != visibile_) browser_->Pagina().Riduci(!nuovo);
    visibile_ = nuovo;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* limiti) override {
    if (!limiti) return E_POINTER;
    *limiti = limiti_;
    return S_OK;
  }
  // Bounds are kept in host client coordinates and converted when applied.
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT limiti) override {
    limiti_ = limiti;
    Posiziona();
    return S_OK;
  }
  // Zoom is reported fixed at 1.0.
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* zoom) override {
    if (!zoom) return E_POINTER;
    *zoom = 1.0;
    return S_OK;
  }
  TORVIN_NON_FATTO(put_ZoomFactor, double)
  TORVIN_NON_FATTO(add_ZoomFactorChanged, IUnknown*, EventRegistrationToken*)
  TORVIN_NON_FATTO(remove_ZoomFactorChanged, EventRegistrationToken)
  TORVIN_NON_FATTO(SetBoundsAndZoomFactor, RECT, double)
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override {
    if (finestra_) browser_->Pagina().PortaDavanti();
    return S_OK;
  }
  TORVIN_NON_FATTO(add_MoveFocusRequested, IUnknown*, EventRegistrationToken*)
  TORVIN_NON_FATTO(remove_MoveFocusRequested, EventRegistrationToken)
  TORVIN_NON_FATTO(add_GotFocus, IUnknown*, EventRegistrationToken*)
  TORVIN_NON_FATTO(remove_GotFocus, EventRegistrationToken)
  TORVIN_NON_FATTO(add_LostFocus, IUnknown*, EventRegistrationToken*)
  TORVIN_NON_FATTO(remove_LostFocus, EventRegistrationToken)
  TORVIN_NON_FATTO(add_AcceleratorKeyPressed, IUnknown*, EventRegistrationToken*)
  TORVIN_NON_FATTO(remove_AcceleratorKeyPressed, EventRegistrationToken)
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* madre) override {
    if (!madre) return E_POINTER;
    *madre = madre_;
    return S_OK;
  }
  TORVIN_NON_FATTO(put_ParentWindow, HWND)
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    Posiziona();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    // The exchange makes Close idempotent: a second call finds chiuso_ already true and returns at
    // once.
    if (std::exchange(chiuso_, true)) return S_OK;
    // Listeners are cleared first so no event can reach the view while the page and browser shut
    // down.
    vista_->Stacca();
    browser_->Pagina().Chiudi();
    browser_->Chiudi();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** vista) override {
    if (!vista) return E_POINTER;
    *vista = chiuso_ ? nullptr : Com<VistaChromium>(vista_).release();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* colore) override {
    if (!colore) return E_POINTER;
    *colore = sfondo_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR colore) override {
    sfondo_ = colore;
    // Each put forwards all four components to the page.
    browser_->Pagina().Sfondo(colore.R, colore.G, colore.B, colore.A);
    return S_OK;
  }

 protected:
  bool Risponde(REFIID iid) const override {
    return IsEqualIID(iid, IID_ICoreWebView2Controller) || IsEqualIID(iid, IID_ICoreWebView2Controller2);
  }

 private:
  // Chromium's window goes where the control would be: over the host window's client area.
  void Posiziona() {
    // Nothing to move when headless or after Close.
    if (!finestra_ || chiuso_) return;
    POINT angolo{limiti_.left, limiti_.top};
    // Bounds {0,0,800,600} in a client area whose origin is at screen (100,50) place Chromium's
    // window at (100,50), 800 by 600; if the conversion fails, nothing is moved.
    if (!::ClientToScreen(madre_, &angolo)) return;
    browser_->Pagina().Posiziona(angolo.x, angolo.y, limiti_.right - limiti_.left, limiti_.bottom - limiti_.top);
  }

  std::shared_ptr<Browser> browser_;
  Com<VistaChromium> vista_;
  HWND madre_;
  bool finestra_;
  bool visibile_ = true;
  bool chiuso_ = false;
  RECT limiti_{};
  COREWEBVIEW2_COLOR sfondo_{255, 255, 255, 255};
};

// Environment tied to one Browser; it hands out a single controller and reports the browser's
// version.
class AmbienteChromium final : public Oggetto<ICoreWebView2Environment> {
 public:
  AmbienteChromium(std::shared_ptr<Browser> browser, bool finestra) : browser_(std::move(browser)), finestra_(finestra) {}

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND madre, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* gestore) override {
    if (!gestore) return E_POINTER;
    // Chromium here has one page, so one controller.
    if (std::exchange(usato_, true)) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    // View and controller are built before connecting, so the listeners are registered before any
    // page event and the completion callback can hand out the controller.
    const auto vista = NuovoCom<VistaChromium>(browser_, Com<ICoreWebView2Environment>::Copia(this), madre, finestra_);
    const auto controllo = NuovoCom<ControlloChromium>(browser_, vista, madre, finestra_);
    auto destinatario = Com<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::Copia(gestore);
    // The callback's captures keep view, controller and handler alive until the connection result
    // arrives.
    browser_->Pagina().Collega([browser = browser_, finestra = finestra_, vista, controllo, destinatario,
                                madre](const std::optional<std::string>& errore) {
      // On failure the unused view's listeners are cleared, and the handler gets ERROR_BROKEN_PIPE
      // when the browser has finished, E_FAIL otherwise, with no controller.
      if (errore) {
        vista->Stacca();
        destinatario->Invoke(browser->Finito() ? HRESULT_FROM_WIN32(ERROR_BROKEN_PIPE) : E_FAIL, nullptr);
        return;
      }
      if (finestra) {
        // Chromium's app window shows the page in the host window's place; the host window
        // stays, hidden, as the owner of the message loop and of the program's message boxes.
        ::ShowWindow(madre, SW_HIDE);
        browser->Pagina().PortaDavanti();
      }
      // The controller is handed over only after a successful connection, and after the window
      // swap when windowed.
      destinatario->Invoke(S_OK, controllo.get());
    });
    return S_OK;
  }
  TORVIN_NON_FATTO(CreateWebResourceResponse, IStream*, int, LPCWSTR, LPCWSTR, IUnknown**)
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* versione) override {
    return CoTask(browser_->Versione(), versione);
  }
  TORVIN_NON_FATTO(add_NewBrowserVersionAvailable, IUnknown*, EventRegistrationToken*)
  TORVIN_NON_FATTO(remove_NewBrowserVersionAvailable, EventRegistrationToken)

 private:
  std::shared_ptr<Browser> browser_;
  bool finestra_;
  bool usato_ = false;
};

#undef TORVIN_NON_FATTO

}  // namespace

// Builds the environment and moves its only reference into the returned Com through put.
Com<ICoreWebView2Environment> NuovoAmbiente(std::shared_ptr<Browser> browser, bool finestra) {
  Com<ICoreWebView2Environment> ambiente;
  *ambiente.put() = NuovoCom<AmbienteChromium>(std::move(browser), finestra).release();
  return ambiente;
}

}  // namespace torvin::Chromium
