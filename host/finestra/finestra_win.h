#pragma once
// The program's one native window and the owner of its UI thread: it creates and sizes the
// window, hosts the WebView2 control with the page, runs the message loop and returns the
// process exit code.
//
// There is no built-in posting context in C++: every continuation of an asynchronous WebView2
// call, every timer and every piece of work from another thread comes back through
// Finestra::Contesto, never inline inside a callback. No exception leaves the window procedure
// or a handler's Invoke.

#include "engine/base/risorse_win.h"
#include "host/api/api.h"
#include "host/finestra/coda_ui.h"
#include "host/sonda.h"
#include "host/finestra/webview2_win.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace torvin {

class Finestra {
 public:
  // What the window asks of the world outside it. The defaults are the real ones; tests put
  // stand-ins here (a WebView2 in process, a message box that does not block).
  struct Servizi {
    std::function<HRESULT(const std::wstring& cartellaDati,
                          Finestre::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* gestore)>
        CreaAmbiente;
    // MessageBoxW with the program's caption.
    std::function<int(HWND finestra, const std::wstring& testo, UINT tipo)> Messaggio;
    // Starts a process without the shell and without waiting; failures are ignored.
    std::function<void(const std::wstring& programma, const std::wstring& rigaDiComando)> AvviaProcesso;
    std::function<UINT()> Dpi;  // the system DPI
    std::string CartellaPagina;  // "interfaccia" beside the executable
    Sonda::Tempi TempiSonda;
  };
  static Servizi ServiziDelSistema();

  explicit Finestra(Servizi servizi = ServiziDelSistema());
  ~Finestra();
  Finestra(const Finestra&) = delete;
  Finestra& operator=(const Finestra&) = delete;

  // Probe mode: once the page has first loaded, runs the script and writes its answer to the file.
  void ImpostaSonda(std::string codice, std::string uscita);

  // Main thread, already a single-threaded COM apartment. Returns when the loop ends: 1 when
  // the window could not be made or after a fatal error, else 0.
  int Esegui();
  // Any thread: asks the window to close.
  void Chiudi();
  // UI thread: exit code 1, the error box, then the window closes.
  void Fatale(const std::string& testo);
  // UI thread: runs a script in the current document; `poi` gets its result later, through the
  // context, never inline.
  void EseguiScript(const std::string& script, std::function<void(const EsitoScript&)> poi);

  // Work for the UI thread, from any thread.
  class Contesto {
   public:
    explicit Contesto(std::shared_ptr<CodaUi> coda) : coda_(std::move(coda)) {}
    void Post(std::function<void()> lavoro) { coda_->Posta(std::move(lavoro)); }
    void Send(std::function<void()> lavoro) { coda_->Invia(std::move(lavoro)); }
    // The context installed on the calling thread by a running window; null elsewhere.
    static Contesto* DelThread();

   private:
    friend class Finestra;
    std::shared_ptr<CodaUi> coda_;
  };
  Contesto& ContestoUi() { return contesto_; }

  // The running window, if any.
  static Finestra* Corrente();
  HWND Hwnd() const { return hwnd_.load(); }

  static constexpr UINT MessaggioCoda = WM_APP + 1;
  static constexpr wchar_t NomeClasse[] = L"TorvinLustrexFinestra";
  static constexpr wchar_t Titolo[] = L"Torvin Lustrex";

 private:
  static LRESULT CALLBACK ProceduraFinestra(HWND hwnd, UINT messaggio, WPARAM w, LPARAM l) noexcept;
  LRESULT Gestisci(HWND hwnd, UINT messaggio, WPARAM w, LPARAM l);
  void Attendi(int millisecondi, std::function<void()> poi);
  // Throws ErroreWindows for a failed HRESULT.
  static void Verifica(HRESULT esito);
  void Scaduto(UINT_PTR id);

  // The WebView2 start-up chain and the page bridge (webview_win.cpp).
  void AvviaWebView();
  void AmbienteCreato(HRESULT esito, const Com<Finestre::ICoreWebView2Environment>& ambiente);
  void ControlloCreato(HRESULT esito, const Com<Finestre::ICoreWebView2Controller>& controllo);
  void ScriptInserito(HRESULT esito);
  void ErroreWebView(HRESULT esito, const std::optional<std::string>& guasto);
  void DialogoPagina(Finestre::ICoreWebView2ScriptDialogOpeningEventArgs* args);
  void MessaggioPagina(Finestre::ICoreWebView2WebMessageReceivedEventArgs* args);
  void NavigazioneIniziata(Finestre::ICoreWebView2NavigationStartingEventArgs* args);
  void ComandoFinestra(const std::string& testo);
  void Riavvia();
  std::string CartellaPagina() const;
  // A completion handler's result, posted back to the UI thread; dropped once the window is gone.
  template <typename F>
  void Torna(F lavoro);

  // The probe (sonda_win.cpp).
  void AvviaSonda();

  struct IncaricoSonda {
    std::string Codice;
    std::string Uscita;
  };

  Servizi servizi_;
  // Set in probe mode; its runs start from the first completed load of the page.
  std::optional<IncaricoSonda> sonda_;
  std::unique_ptr<Sonda::Giri> giriSonda_;
  Api api_;
  std::shared_ptr<CodaUi> coda_;
  Contesto contesto_;
  Com<Finestre::ICoreWebView2Controller> controllo_;
  Com<Finestre::ICoreWebView2> vista_;
  std::atomic<HWND> hwnd_{nullptr};
  int codiceUscita_ = 0;
  // Cleared when the loop ends, so that a late callback leaves this object alone.
  std::shared_ptr<bool> viva_ = std::make_shared<bool>(true);
  std::map<UINT_PTR, std::function<void()>> attese_;
  UINT_PTR ultimaAttesa_ = 0;
};

}  // namespace torvin
