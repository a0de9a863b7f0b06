/*
 * Stands in for the WebView2 runtime inside the test process, with every fake object writing what
 * it is asked into one shared WebViewFinta. Control runs from Creatore, to CreaAmbiente, to
 * AmbienteWebViewFinto, to ControlloFinto, which builds one VistaFinta; each completion handler
 * runs later through Rimanda. Rimanda queues an action and posts WM_APP to a message-only window,
 * and Procedura runs one queued action per message. A navigation works the same way: Navigate
 * records the request and queues Naviga, which raises the starting and completed events. The test
 * configures the esito and con fields before creation, and reads the recorded fields afterwards.
 */
#pragma once
// A WebView2 stand-in that lives in the test process: environment, controller, view, settings
// and event arguments implement the declared interfaces with real reference counting. It
// records what the window asks of it (settings, bounds, injected scripts, navigations, scripts
// run) and lets the test act as the page: post messages, open dialogs, request new windows.
//
// Like the real runtime, it completes asynchronous calls and raises navigation events later,
// from messages to its own message-only window, which the window's message loop dispatches.
// The test owns one WebViewFinta, declared before the Finestra so that it outlives it.

#include "engine/base/risorse_win.h"
#include "host/finestra/oggetto_com_win.h"
#include "host/finestra/webview2_win.h"

#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace torvin::prova {

namespace wv = Finestre;

// Every fake below derives from this alias and gets its reference counting from OggettoCom.
template <class I>
using OggettoFinto = OggettoCom<I>;

// Declared early because WebViewFinta keeps a VistaFinta pointer and passes a VistaFinta& to
// allaNavigazione before the class is defined.
class VistaFinta;

// What a script run answers: the runtime's HRESULT and the result's JSON.
struct RisultatoScript {
  // When this fails, ExecuteScript's completion receives a null result instead of json.
  HRESULT esito = S_OK;
  // Sent to the completion handler unchanged when esito succeeds, so it must already be JSON text,
  // as the default null is.
  std::wstring json = L"null";
};

// ApriDialogo reads these flags after every handler has returned, so only a synchronous Accept or
// deferral Complete shows up in them.
struct Dialogo {
  bool accettato = false;
  bool completato = false;
};

// Shared by every fake object, each of which holds a reference to it; it must outlive all of them
// and the window that uses them.
class WebViewFinta {
 public:
  // ---- set by the test ----
  HRESULT esitoCreazione = S_OK;            // what the creation call itself returns
  // A failure here still completes asynchronously, but it hands the handler a null environment.
  HRESULT esitoAmbiente = S_OK;             // what its completion reports
  // A failure here completes with a null controller, and no VistaFinta is ever built.
  HRESULT esitoControllo = S_OK;            // what the controller's completion reports
  // When false, ControlloFinto's Risponde rejects IID_ICoreWebView2Controller2, which mimics an
  // older runtime.
  bool conController2 = true;               // a runtime too old lacks these
  // When false, ImpostazioniFinte still answers Settings and Settings2 but not Settings3.
  bool conSettings3 = true;
  // The page: answers each script run. By default every script yields null.
  std::function<RisultatoScript(const std::wstring& script)> pagina;
  // Runs after every completed navigation, as the page; the test posts messages from here.
  std::function<void(VistaFinta& vista)> allaNavigazione;

  // ---- recorded ----
  int ambientiCreati = 0;
  // The data folder passed to the most recent CreaAmbiente call, recorded even when creation
  // fails.
  std::wstring cartellaDati;
  // The parent window of the most recent CreateCoreWebView2Controller call.
  HWND madre = nullptr;
  // Keyed by the short names that ImpostazioniFinte::Metti uses, such as "script" or "tasti"; a
  // repeated put overwrites the earlier value.
  std::map<std::string, BOOL> impostazioni;
  // Stays empty until put_DefaultBackgroundColor is called.
  std::optional<wv::COREWEBVIEW2_COLOR> sfondo;
  // Each put_IsVisible call appends its value in call order, so the whole sequence can be checked,
  // not only the last value.
  std::vector<BOOL> visibilita;
  // Each put_Bounds call appends its rectangle in call order.
  std::vector<RECT> limiti;
  // Counts MoveFocus calls, whatever reason each one gives.
  int fuochi = 0;
  int spostamenti = 0;
  // Counts Close calls on the controller.
  int chiusure = 0;
  // Recorded when AddScriptToExecuteOnDocumentCreated is called, before its deferred completion
  // runs.
  std::vector<std::wstring> scriptIniettati;
  // These three fields hold only the latest SetVirtualHostNameToFolderMapping call; accesso stays
  // -1 until that call happens.
  std::wstring host;
  std::wstring cartella;
  int accesso = -1;
  // Only calls to Navigate land here; a page that navigates through NavigaDaSola goes straight to
  // annullate or documenti.
  std::vector<std::wstring> navigazioni;  // asked for
  // Naviga fills this field and documenti, putting each navigation into exactly one of them.
  std::vector<std::wstring> annullate;    // refused by the window
  std::vector<std::wstring> documenti;    // loaded
  std::vector<std::wstring> scriptEseguiti;
  // Set by VistaFinta's constructor, which runs when a controller is created, and cleared by its
  // destructor.
  VistaFinta* vista = nullptr;  // while it exists

  // Creates the message-only window on the calling thread; deferred actions run only when that
  // thread's message loop dispatches.
  WebViewFinta();
  // Drops any actions still queued without running them.
  ~WebViewFinta();
  WebViewFinta(const WebViewFinta&) = delete;
  WebViewFinta& operator=(const WebViewFinta&) = delete;

  // The stand-in for Finestra::Servizi::CreaAmbiente.
  std::function<HRESULT(const std::wstring&, wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*)> Creatore() {
    // The lambda captures this, so it must not be called after the WebViewFinta is destroyed.
    return [this](const std::wstring& dati, wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* gestore) {
      return CreaAmbiente(dati, gestore);
    };
  }

  // Runs the action later, from the message loop, as the runtime's own notifications do.
  void Rimanda(std::function<void()> azione) {
    // Actions queue in FIFO order, and each posted WM_APP pops exactly one, so N calls need N
    // dispatched messages to drain.
    rinvii_.push_back(std::move(azione));
    ::PostMessageW(finestra_, WM_APP, 0, 0);
  }

 private:
  // Counts and records every call, then completes later through Rimanda unless esitoCreazione
  // fails.
  HRESULT CreaAmbiente(const std::wstring& dati, wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* gestore);
  // Finds its WebViewFinta through GWLP_USERDATA, since a static window procedure has no this.
  static LRESULT CALLBACK Procedura(HWND hwnd, UINT messaggio, WPARAM w, LPARAM l);

  HWND finestra_ = nullptr;
  // Completions and navigations that are waiting for the message loop; each one keeps Com
  // references to the objects it will use.
  std::deque<std::function<void()>> rinvii_;
};

// Each get_Settings call returns a new instance, but all of them write into the same impostazioni
// map.
class ImpostazioniFinte final : public OggettoFinto<wv::ICoreWebView2Settings3> {
 public:
  explicit ImpostazioniFinte(WebViewFinta& finta) : finta_(finta) {}

  TORVIN_NON_FATTO(get_IsScriptEnabled, BOOL*)
  HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL v) override { return Metti("script", v); }
  TORVIN_NON_FATTO(get_IsWebMessageEnabled, BOOL*)
  HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL v) override { return Metti("messaggi", v); }
  TORVIN_NON_FATTO(get_AreDefaultScriptDialogsEnabled, BOOL*)
  HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL v) override { return Metti("dialoghi", v); }
  TORVIN_NON_FATTO(get_IsStatusBarEnabled, BOOL*)
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL v) override { return Metti("barra", v); }
  TORVIN_NON_FATTO(get_AreDevToolsEnabled, BOOL*)
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL v) override { return Metti("sviluppo", v); }
  TORVIN_NON_FATTO(get_AreDefaultContextMenusEnabled, BOOL*)
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL v) override { return Metti("menu", v); }
  TORVIN_NON_FATTO(get_AreHostObjectsAllowed, BOOL*)
  HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL v) override { return Metti("oggetti", v); }
  TORVIN_NON_FATTO(get_IsZoomControlEnabled, BOOL*)
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL v) override { return Metti("zoom", v); }
  TORVIN_NON_FATTO(get_IsBuiltInErrorPageEnabled, BOOL*)
  HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL v) override { return Metti("errori", v); }
  TORVIN_NON_FATTO(get_UserAgent, LPWSTR*)
  TORVIN_NON_FATTO(put_UserAgent, LPCWSTR)
  TORVIN_NON_FATTO(get_AreBrowserAcceleratorKeysEnabled, BOOL*)
  HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL v) override { return Metti("tasti", v); }

 protected:
  // Lists the interface IDs this object claims; Settings3 depends on conSettings3 at the moment of
  // each query.
  bool Risponde(REFIID iid) const override {
    return IsEqualIID(iid, wv::IID_ICoreWebView2Settings) || IsEqualIID(iid, wv::IID_ICoreWebView2Settings2) ||
           (finta_.conSettings3 && IsEqualIID(iid, wv::IID_ICoreWebView2Settings3));
  }

 private:
  // Always succeeds, so the window under test never sees a failing put.
  HRESULT Metti(const char* nome, BOOL valore) {
    finta_.impostazioni[nome] = valore;
    return S_OK;
  }
  WebViewFinta& finta_;
};

// Completing the deferral only sets a flag on the Dialogo; it does not resume anything.
class RinvioFinto final : public OggettoFinto<wv::ICoreWebView2Deferral> {
 public:
  explicit RinvioFinto(Dialogo& dialogo) : dialogo_(dialogo) {}
  HRESULT STDMETHODCALLTYPE Complete() override {
    dialogo_.completato = true;
    return S_OK;
  }

 private:
  Dialogo& dialogo_;
};

// Accept and GetDeferral both write into the caller's Dialogo through a reference, so the Dialogo
// must stay alive while these args are in use.
class ArgsDialogo final : public OggettoFinto<wv::ICoreWebView2ScriptDialogOpeningEventArgs> {
 public:
  ArgsDialogo(wv::COREWEBVIEW2_SCRIPT_DIALOG_KIND tipo, std::wstring messaggio, Dialogo& dialogo)
      : tipo_(tipo), messaggio_(std::move(messaggio)), dialogo_(dialogo) {}
  TORVIN_NON_FATTO(get_Uri, LPWSTR*)
  HRESULT STDMETHODCALLTYPE get_Kind(wv::COREWEBVIEW2_SCRIPT_DIALOG_KIND* tipo) override {
    *tipo = tipo_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Message(LPWSTR* messaggio) override {
    *messaggio = CopiaCoTask(messaggio_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Accept() override {
    dialogo_.accettato = true;
    return S_OK;
  }
  TORVIN_NON_FATTO(get_DefaultText, LPWSTR*)
  TORVIN_NON_FATTO(get_ResultText, LPWSTR*)
  TORVIN_NON_FATTO(put_ResultText, LPCWSTR)
  HRESULT STDMETHODCALLTYPE GetDeferral(wv::ICoreWebView2Deferral** rinvio) override {
    *rinvio = NuovoCom<RinvioFinto>(dialogo_).release();
    return S_OK;
  }

 private:
  wv::COREWEBVIEW2_SCRIPT_DIALOG_KIND tipo_;
  std::wstring messaggio_;
  Dialogo& dialogo_;
};

// Without text, this models a message that is not a string; only TryGetWebMessageAsString tells
// the two cases apart.
class ArgsMessaggio final : public OggettoFinto<wv::ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  ArgsMessaggio(std::wstring sorgente, std::optional<std::wstring> testo)
      : sorgente_(std::move(sorgente)), testo_(std::move(testo)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* sorgente) override {
    *sorgente = CopiaCoTask(sorgente_);
    return S_OK;
  }
  TORVIN_NON_FATTO(get_WebMessageAsJson, LPWSTR*)
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* testo) override {
    *testo = nullptr;
    // The out pointer is nulled first, so a caller that ignores the failure still sees null rather
    // than garbage.
    if (!testo_) return E_INVALIDARG;
    *testo = CopiaCoTask(*testo_);
    return S_OK;
  }

 private:
  std::wstring sorgente_;
  std::optional<std::wstring> testo_;
};

// The public annullata field is what Naviga checks after every starting handler has run.
class ArgsAvvio final : public OggettoFinto<wv::ICoreWebView2NavigationStartingEventArgs> {
 public:
  explicit ArgsAvvio(std::wstring indirizzo) : indirizzo_(std::move(indirizzo)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* indirizzo) override {
    *indirizzo = CopiaCoTask(indirizzo_);
    return S_OK;
  }
  TORVIN_NON_FATTO(get_IsUserInitiated, BOOL*)
  TORVIN_NON_FATTO(get_IsRedirected, BOOL*)
  TORVIN_NON_FATTO(get_RequestHeaders, IUnknown**)
  TORVIN_NON_FATTO(get_Cancel, BOOL*)
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL annulla) override {
    // Any non-FALSE value cancels; a later handler can reset it with FALSE, so the last put wins.
    annullata = annulla != FALSE;
    return S_OK;
  }
  TORVIN_NON_FATTO(get_NavigationId, UINT64*)
  bool annullata = false;

 private:
  std::wstring indirizzo_;
};

// The success flag is the opposite of cancellation: a refused navigation still raises a completed
// event, with IsSuccess FALSE.
class ArgsFine final : public OggettoFinto<wv::ICoreWebView2NavigationCompletedEventArgs> {
 public:
  explicit ArgsFine(bool riuscita) : riuscita_(riuscita) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* riuscita) override {
    *riuscita = riuscita_ ? TRUE : FALSE;
    return S_OK;
  }
  TORVIN_NON_FATTO(get_WebErrorStatus, wv::COREWEBVIEW2_WEB_ERROR_STATUS*)
  TORVIN_NON_FATTO(get_NavigationId, UINT64*)

 private:
  bool riuscita_;
};

// RichiediFinestra reports the gestita field once all handlers have run.
class ArgsNuovaFinestra final : public OggettoFinto<wv::ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  explicit ArgsNuovaFinestra(std::wstring indirizzo) : indirizzo_(std::move(indirizzo)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* indirizzo) override {
    *indirizzo = CopiaCoTask(indirizzo_);
    return S_OK;
  }
  TORVIN_NON_FATTO(put_NewWindow, wv::ICoreWebView2*)
  TORVIN_NON_FATTO(get_NewWindow, wv::ICoreWebView2**)
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL gestita) override {
    // The explicit this-> is needed because the parameter shadows the member of the same name.
    this->gestita = gestita != FALSE;
    return S_OK;
  }
  TORVIN_NON_FATTO(get_Handled, BOOL*)
  TORVIN_NON_FATTO(get_IsUserInitiated, BOOL*)
  TORVIN_NON_FATTO(GetDeferral, wv::ICoreWebView2Deferral**)
  TORVIN_NON_FATTO(get_WindowFeatures, IUnknown**)
  bool gestita = false;

 private:
  std::wstring indirizzo_;
};

// Built only by ControlloFinto; it registers itself in the shared finta so the test can act as the
// page.
class VistaFinta final : public OggettoFinto<wv::ICoreWebView2_3> {
 public:
  explicit VistaFinta(WebViewFinta& finta) : finta_(finta) { finta_.vista = this; }

  // ---- the test, as the page ----
  // A message from the document at `sorgente`; no text means a message that is not a string.
  void InviaMessaggio(const std::wstring& sorgente, const std::optional<std::wstring>& testo) {
    // Every registered handler receives the same args object, synchronously and in registration
    // order.
    const auto args = NuovoCom<ArgsMessaggio>(sorgente, testo);
    for (const auto& gestore : messaggi_) gestore->Invoke(this, args.get());
  }
  // The message appears to come from the current document; the source is about:blank until a
  // navigation succeeds.
  void InviaDallaPagina(const std::wstring& testo) { InviaMessaggio(Sorgente(), testo); }
  // Returns a copy of the flags the handlers set during this call, for example accettato true once
  // a handler calls Accept.
  Dialogo ApriDialogo(wv::COREWEBVIEW2_SCRIPT_DIALOG_KIND tipo, const std::wstring& messaggio) {
    Dialogo dialogo;
    const auto args = NuovoCom<ArgsDialogo>(tipo, messaggio, dialogo);
    for (const auto& gestore : dialoghi_) gestore->Invoke(this, args.get());
    return dialogo;
  }
  bool RichiediFinestra(const std::wstring& indirizzo) {
    const auto args = NuovoCom<ArgsNuovaFinestra>(indirizzo);
    for (const auto& gestore : nuoveFinestre_) gestore->Invoke(this, args.get());
    // Reports the value left by the last handler that called put_Handled, or false if none did.
    return args->gestita;
  }
  // The page navigates by itself (a link, location.href).
  void NavigaDaSola(const std::wstring& indirizzo) {
    // The lambda holds a Com<VistaFinta> rather than a raw pointer, so the view is still there
    // when the deferred Naviga runs.
    finta_.Rimanda([vista = Com<VistaFinta>::Copia(this), indirizzo] { vista->Naviga(indirizzo); });
  }
  const std::wstring& Sorgente() const { return sorgente_; }

  // ---- the interface ----
  HRESULT STDMETHODCALLTYPE get_Settings(wv::ICoreWebView2Settings** impostazioni) override {
    *impostazioni = NuovoCom<ImpostazioniFinte>(finta_).release();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* indirizzo) override {
    *indirizzo = CopiaCoTask(sorgente_);
    return S_OK;
  }
  // No event fires inside this call; NavigationStarting and NavigationCompleted arrive later from
  // the message loop, as with the real runtime.
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR indirizzo) override {
    finta_.navigazioni.push_back(indirizzo);
    NavigaDaSola(indirizzo);
    return S_OK;
  }
  TORVIN_NON_FATTO(NavigateToString, LPCWSTR)
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(wv::ICoreWebView2NavigationStartingEventHandler* gestore,
                                                   wv::EventRegistrationToken* gettone) override {
    // This registration and every other add_ method share Aggiungi; the matching remove_ methods
    // are not implemented.
    return Aggiungi(avvii_, gestore, gettone);
  }
  TORVIN_NON_FATTO(remove_NavigationStarting, wv::EventRegistrationToken)
  TORVIN_NON_FATTO(add_ContentLoading, IUnknown*, wv::EventRegistrationToken*)
  TORVIN_NON_FATTO(remove_ContentLoading, wv::EventRegistrationToken)
  TORVIN_NON_FATTO(add_SourceChanged, IUnknown*, wv::EventRegistrationToken*)
  TORVIN_NON_FATTO(remove_SourceChanged, wv::EventRegistrationToken)
  TORVIN_NON_FATTO(add_HistoryChanged, IUnknown*, wv::EventRegistrationToken*)
  TORVIN_NON_FATTO(remove_HistoryChanged, wv::EventRegistrationToken)
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(wv::ICoreWebView2NavigationCompletedEventHandler* gestore,
                                                    wv::EventRegistrationToken* gettone) override {
    return Aggiungi(fini_, gestore, gettone);
  }
  TORVIN_NON_FATTO(remove_NavigationCompleted, wv::EventRegistrationToken)
  TORVIN_NON_FATTO(add_FrameNavigationStarting, wv::ICoreWebView2NavigationStartingEventHandler*,
                   wv::EventRegistrationToken*)
  TORVIN_NON_FATTO(remove_FrameNavigationStarting, wv::EventRegistrationToken)
  TORVIN_NON_FATTO(add_FrameNavigationCompleted, wv::ICoreWebView2NavigationCompletedEventHandler*,
                   wv::EventRegistrationToken*)
  TORVIN_NON_FATTO(remove_FrameNavigationCompleted, wv::EventRegistrationToken)
  HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(wv::ICoreWebView2ScriptDialogOpeningEventHandler* gestore,
                                                    wv::EventRegistrationToken* gettone) override {
    return Aggiungi(dialoghi_, gestore, gettone);
  }
  TORVIN_NON_FATTO(remove_ScriptDialogOpening, wv::EventRegistrationToken)
  TORVIN_NON_FATTO(add_PermissionRequested, IUnknown*, wv::EventRegistrationToken*)
  TORVIN_NON_FATTO(remove_PermissionRequested, wv::EventRegistrationToken)
  TORVIN_NON_FATTO(add_ProcessFailed, IUnknown*, wv::EventRegistrationToken*)
  TORVIN_NON_FATTO(remove_ProcessFailed, wv::EventRegistrationToken)
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, wv::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* gestore) override {
    // Every injection completes with S_OK and the same id, "1".
    finta_.scriptIniettati.push_back(script);
    finta_.Rimanda([gestore = Com<wv::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::Copia(gestore)] {
      gestore->Invoke(S_OK, L"1");
    });
    return S_OK;
  }
  TORVIN_NON_FATTO(RemoveScriptToExecuteOnDocumentCreated, LPCWSTR)
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, wv::ICoreWebView2ExecuteScriptCompletedHandler* gestore) override {
    finta_.scriptEseguiti.push_back(script);
    // The page answers when ExecuteScript is called, not when the completion runs, so it sees the
    // page state at call time.
    const RisultatoScript risultato = finta_.pagina ? finta_.pagina(script) : RisultatoScript{};
    finta_.Rimanda([gestore = Com<wv::ICoreWebView2ExecuteScriptCompletedHandler>::Copia(gestore), risultato] {
      // Sends null instead of the JSON when esito fails, as with a script that throws.
      gestore->Invoke(risultato.esito, FAILED(risultato.esito) ? nullptr : risultato.json.c_str());
    });
    return S_OK;
  }
  TORVIN_NON_FATTO(CapturePreview, int, IStream*, IUnknown*)
  TORVIN_NON_FATTO(Reload)
  TORVIN_NON_FATTO(PostWebMessageAsJson, LPCWSTR)
  TORVIN_NON_FATTO(PostWebMessageAsString, LPCWSTR)
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(wv::ICoreWebView2WebMessageReceivedEventHandler* gestore,
                                                   wv::EventRegistrationToken* gettone) override {
    return Aggiungi(messaggi_, gestore, gettone);
  }
  TORVIN_NON_FATTO(remove_WebMessageReceived, wv::EventRegistrationToken)
  TORVIN_NON_FATTO(CallDevToolsProtocolMethod, LPCWSTR, LPCWSTR, IUnknown*)
  TORVIN_NON_FATTO(get_BrowserProcessId, UINT32*)
  TORVIN_NON_FATTO(get_CanGoBack, BOOL*)
  TORVIN_NON_FATTO(get_CanGoForward, BOOL*)
  TORVIN_NON_FATTO(GoBack)
  TORVIN_NON_FATTO(GoForward)
  TORVIN_NON_FATTO(GetDevToolsProtocolEventReceiver, LPCWSTR, IUnknown**)
  TORVIN_NON_FATTO(Stop)
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(wv::ICoreWebView2NewWindowRequestedEventHandler* gestore,
                                                   wv::EventRegistrationToken* gettone) override {
    return Aggiungi(nuoveFinestre_, gestore, gettone);
  }
  TORVIN_NON_FATTO(remove_NewWindowRequested, wv::EventRegistrationToken)
  TORVIN_NON_FATTO(add_DocumentTitleChanged, IUnknown*, wv::EventRegistrationToken*)
  TORVIN_NON_FATTO(remove_DocumentTitleChanged, wv::EventRegistrationToken)
  TORVIN_NON_FATTO(get_DocumentTitle, LPWSTR*)
  TORVIN_NON_FATTO(AddHostObjectToScript, LPCWSTR, VARIANT*)
  TORVIN_NON_FATTO(RemoveHostObjectFromScript, LPCWSTR)
  TORVIN_NON_FATTO(OpenDevToolsWindow)
  TORVIN_NON_FATTO(add_ContainsFullScreenElementChanged, IUnknown*, wv::EventRegistrationToken*)
  TORVIN_NON_FATTO(remove_ContainsFullScreenElementChanged, wv::EventRegistrationToken)
  TORVIN_NON_FATTO(get_ContainsFullScreenElement, BOOL*)
  TORVIN_NON_FATTO(add_WebResourceRequested, IUnknown*, wv::EventRegistrationToken*)
  TORVIN_NON_FATTO(remove_WebResourceRequested, wv::EventRegistrationToken)
  TORVIN_NON_FATTO(AddWebResourceRequestedFilter, LPCWSTR, int)
  TORVIN_NON_FATTO(RemoveWebResourceRequestedFilter, LPCWSTR, int)
  TORVIN_NON_FATTO(add_WindowCloseRequested, IUnknown*, wv::EventRegistrationToken*)
  TORVIN_NON_FATTO(remove_WindowCloseRequested, wv::EventRegistrationToken)
  TORVIN_NON_FATTO(add_WebResourceResponseReceived, IUnknown*, wv::EventRegistrationToken*)
  TORVIN_NON_FATTO(remove_WebResourceResponseReceived, wv::EventRegistrationToken)
  TORVIN_NON_FATTO(NavigateWithWebResourceRequest, IUnknown*)
  TORVIN_NON_FATTO(add_DOMContentLoaded, IUnknown*, wv::EventRegistrationToken*)
  TORVIN_NON_FATTO(remove_DOMContentLoaded, wv::EventRegistrationToken)
  TORVIN_NON_FATTO(get_CookieManager, IUnknown**)
  TORVIN_NON_FATTO(get_Environment, wv::ICoreWebView2Environment**)
  TORVIN_NON_FATTO(TrySuspend, IUnknown*)
  TORVIN_NON_FATTO(Resume)
  TORVIN_NON_FATTO(get_IsSuspended, BOOL*)
  HRESULT STDMETHODCALLTYPE SetVirtualHostNameToFolderMapping(LPCWSTR host, LPCWSTR cartella,
                                                              wv::COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND accesso) override {
    finta_.host = host;
    finta_.cartella = cartella;
    finta_.accesso = accesso;
    return S_OK;
  }
  TORVIN_NON_FATTO(ClearVirtualHostNameToFolderMapping, LPCWSTR)

 protected:
  // The view claims the base interface, _2 and _3, the last being the interface it implements.
  bool Risponde(REFIID iid) const override {
    return IsEqualIID(iid, wv::IID_ICoreWebView2) || IsEqualIID(iid, wv::IID_ICoreWebView2_2) ||
           IsEqualIID(iid, wv::IID_ICoreWebView2_3);
  }
  // Protected because a view is destroyed only when its last reference is released; finta_.vista
  // is cleared only if it still points here.
  ~VistaFinta() override {
    if (finta_.vista == this) finta_.vista = nullptr;
  }

 private:
  // Registers a handler and hands back its 1-based position as the token: the third handler added
  // to a list gets token 3.
  template <class H>
  HRESULT Aggiungi(std::vector<Com<H>>& gestori, H* gestore, wv::EventRegistrationToken* gettone) {
    // Both arguments are required; passing either as null gets E_POINTER and registers nothing.
    if (!gestore || !gettone) return E_POINTER;
    gestori.push_back(Com<H>::Copia(gestore));
    gettone->value = static_cast<std::int64_t>(gestori.size());
    return S_OK;
  }

  // Raises the starting events, records the navigation as cancelled or loaded, then raises the
  // completed events. Only on success does it call allaNavigazione, so a cancelled URL leaves
  // sorgente_ and documenti unchanged.
  void Naviga(const std::wstring& indirizzo) {
    const auto avvio = NuovoCom<ArgsAvvio>(indirizzo);
    for (const auto& gestore : avvii_) gestore->Invoke(this, avvio.get());
    if (avvio->annullata) finta_.annullate.push_back(indirizzo);
    else {
      sorgente_ = indirizzo;
      finta_.documenti.push_back(indirizzo);
    }
    const auto fine = NuovoCom<ArgsFine>(!avvio->annullata);
    for (const auto& gestore : fini_) gestore->Invoke(this, fine.get());
    // Runs inside the deferred action, so messages the test sends from here reach handlers that
    // are already registered.
    if (!avvio->annullata && finta_.allaNavigazione) finta_.allaNavigazione(*this);
  }

  WebViewFinta& finta_;
  // Starts out as about:blank, and only a navigation that no handler cancels changes it.
  std::wstring sorgente_ = L"about:blank";
  std::vector<Com<wv::ICoreWebView2NavigationStartingEventHandler>> avvii_;
  std::vector<Com<wv::ICoreWebView2NavigationCompletedEventHandler>> fini_;
  std::vector<Com<wv::ICoreWebView2ScriptDialogOpeningEventHandler>> dialoghi_;
  std::vector<Com<wv::ICoreWebView2WebMessageReceivedEventHandler>> messaggi_;
  std::vector<Com<wv::ICoreWebView2NewWindowRequestedEventHandler>> nuoveFinestre_;
};

// Its one VistaFinta is created in the constructor, so finta.vista is set as soon as the
// environment creates the controller, before its completion runs.
class ControlloFinto final : public OggettoFinto<wv::ICoreWebView2Controller2> {
 public:
  explicit ControlloFinto(WebViewFinta& finta) : finta_(finta), vista_(NuovoCom<VistaFinta>(finta)) {}

  TORVIN_NON_FATTO(get_IsVisible, BOOL*)
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visibile) override {
    finta_.visibilita.push_back(visibile);
    return S_OK;
  }
  TORVIN_NON_FATTO(get_Bounds, RECT*)
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT limiti) override {
    finta_.limiti.push_back(limiti);
    return S_OK;
  }
  TORVIN_NON_FATTO(get_ZoomFactor, double*)
  TORVIN_NON_FATTO(put_ZoomFactor, double)
  TORVIN_NON_FATTO(add_ZoomFactorChanged, IUnknown*, wv::EventRegistrationToken*)
  TORVIN_NON_FATTO(remove_ZoomFactorChanged, wv::EventRegistrationToken)
  TORVIN_NON_FATTO(SetBoundsAndZoomFactor, RECT, double)
  HRESULT STDMETHODCALLTYPE MoveFocus(wv::COREWEBVIEW2_MOVE_FOCUS_REASON) override {
    ++finta_.fuochi;
    return S_OK;
  }
  TORVIN_NON_FATTO(add_MoveFocusRequested, IUnknown*, wv::EventRegistrationToken*)
  TORVIN_NON_FATTO(remove_MoveFocusRequested, wv::EventRegistrationToken)
  TORVIN_NON_FATTO(add_GotFocus, IUnknown*, wv::EventRegistrationToken*)
  TORVIN_NON_FATTO(remove_GotFocus, wv::EventRegistrationToken)
  TORVIN_NON_FATTO(add_LostFocus, IUnknown*, wv::EventRegistrationToken*)
  TORVIN_NON_FATTO(remove_LostFocus, wv::EventRegistrationToken)
  TORVIN_NON_FATTO(add_AcceleratorKeyPressed, IUnknown*, wv::EventRegistrationToken*)
  TORVIN_NON_FATTO(remove_AcceleratorKeyPressed, wv::EventRegistrationToken)
  TORVIN_NON_FATTO(get_ParentWindow, HWND*)
  TORVIN_NON_FATTO(put_ParentWindow, HWND)
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    ++finta_.spostamenti;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    ++finta_.chiusure;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(wv::ICoreWebView2** vista) override {
    *vista = Com<VistaFinta>(vista_).release();
    return S_OK;
  }
  TORVIN_NON_FATTO(get_DefaultBackgroundColor, wv::COREWEBVIEW2_COLOR*)
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(wv::COREWEBVIEW2_COLOR colore) override {
    finta_.sfondo = colore;
    return S_OK;
  }

 protected:
  // Controller2 is claimed only while conController2 is true.
  bool Risponde(REFIID iid) const override {
    return IsEqualIID(iid, wv::IID_ICoreWebView2Controller) ||
           (finta_.conController2 && IsEqualIID(iid, wv::IID_ICoreWebView2Controller2));
  }

 private:
  WebViewFinta& finta_;
  Com<VistaFinta> vista_;
};

class AmbienteWebViewFinto final : public OggettoFinto<wv::ICoreWebView2Environment> {
 public:
  explicit AmbienteWebViewFinto(WebViewFinta& finta) : finta_(finta) {}
  // Builds the controller right away only when esitoControllo succeeds; the handler gets
  // esitoControllo and that controller, or null, later through Rimanda.
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND madre, wv::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* gestore) override {
    finta_.madre = madre;
    Com<ControlloFinto> controllo;
    if (SUCCEEDED(finta_.esitoControllo)) controllo = NuovoCom<ControlloFinto>(finta_);
    finta_.Rimanda([gestore = Com<wv::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::Copia(gestore),
                    controllo, esito = finta_.esitoControllo] { gestore->Invoke(esito, controllo.get()); });
    return S_OK;
  }
  TORVIN_NON_FATTO(CreateWebResourceResponse, IStream*, int, LPCWSTR, LPCWSTR, IUnknown**)
  TORVIN_NON_FATTO(get_BrowserVersionString, LPWSTR*)
  TORVIN_NON_FATTO(add_NewBrowserVersionAvailable, IUnknown*, wv::EventRegistrationToken*)
  TORVIN_NON_FATTO(remove_NewBrowserVersionAvailable, wv::EventRegistrationToken)

 private:
  WebViewFinta& finta_;
};

// Registers the window class once per process; later instances reuse it, and the ATOM is kept only
// to force registration.
inline WebViewFinta::WebViewFinta() {
  static const ATOM classe = [] {
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = Procedura;
    c.hInstance = ::GetModuleHandleW(nullptr);
    c.lpszClassName = L"TorvinProvaWebView";
    return ::RegisterClassExW(&c);
  }();
  (void)classe;
  // A message-only window only receives posted messages, which is all Rimanda needs.
  finestra_ = ::CreateWindowExW(0, L"TorvinProvaWebView", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                ::GetModuleHandleW(nullptr), nullptr);
  ::SetWindowLongPtrW(finestra_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

// Pending WM_APP messages die with the window, and clearing the queue releases the references the
// actions held, without running them.
inline WebViewFinta::~WebViewFinta() {
  ::DestroyWindow(finestra_);
  rinvii_.clear();
}

// A WM_APP that arrives before GWLP_USERDATA is set, or when the queue is empty, does nothing.
inline LRESULT CALLBACK WebViewFinta::Procedura(HWND hwnd, UINT messaggio, WPARAM w, LPARAM l) {
  if (messaggio == WM_APP) {
    auto* finta = reinterpret_cast<WebViewFinta*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (finta && !finta->rinvii_.empty()) {
      // The action is popped before it runs, so an action that calls Rimanda itself adds to the
      // queue behind it instead of being run twice.
      auto azione = std::move(finta->rinvii_.front());
      finta->rinvii_.pop_front();
      azione();
    }
    return 0;
  }
  return ::DefWindowProcW(hwnd, messaggio, w, l);
}

// For example, with esitoCreazione set to E_FAIL, ambientiCreati still goes up and cartellaDati is
// set, but E_FAIL is returned and the handler is never called.
inline HRESULT WebViewFinta::CreaAmbiente(const std::wstring& dati,
                                          wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* gestore) {
  ++ambientiCreati;
  cartellaDati = dati;
  if (FAILED(esitoCreazione)) return esitoCreazione;
  Com<AmbienteWebViewFinto> ambiente;
  if (SUCCEEDED(esitoAmbiente)) ambiente = NuovoCom<AmbienteWebViewFinto>(*this);
  Rimanda([gestore = Com<wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::Copia(gestore), ambiente,
           esito = esitoAmbiente] { gestore->Invoke(esito, ambiente.get()); });
  return S_OK;
}

#undef TORVIN_NON_FATTO

}  // namespace torvin::prova
