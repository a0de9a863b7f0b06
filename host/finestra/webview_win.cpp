// The WebView2 control inside the window: the start-up chain, the settings switched off, the
// bridge into the page, the page's messages, script dialogs and script runs.
//
// The bridge is locked to the page's own origin: messages are taken only from documents of
// https://<private host>, the bridge object is defined only in those documents, navigation to
// any other origin and every new-window request are refused, and the page folder is mapped so
// that no other origin may read it.

#include "engine/base/errori_win.h"
#include "engine/base/file.h"
#include "engine/base/percorsi.h"
#include "engine/registro.h"
#include "engine/base/unicode_win.h"
#include "engine/base/eseguibile_win.h"
#include "host/finestra/finestra_win.h"
#include "host/finestra/gestore_com_win.h"
#include "host/finestra/ponte.h"
#include "host/riga_comando.h"

#include <windows.h>

#include <cstdio>
#include <stdexcept>

namespace torvin {

using namespace Finestre;

namespace {

// Asks the object for a newer interface. An installed runtime that lacks it gives an empty
// pointer, which becomes an exception so that the start-up step's catch reports it instead of
// calling through null.
template <typename I, typename Da>
Com<I> Converti(const Com<Da>& oggetto) {
  Com<I> convertito = oggetto.template Chiedi<I>(I::Iid);
  if (!convertito) throw std::runtime_error("WebView2 troppo vecchio: manca un'interfaccia necessaria");
  return convertito;
}

// Converts the runtime-allocated wide string to narrow text; the UnicoCoTask holder keeps
// ownership of the original.
std::string TestoCoTask(const UnicoCoTask<wchar_t>& testo) { return Stretto(testo.get()); }

// A handler whose call arrives after the window has gone does nothing.
template <typename I, typename F>
Com<I> Richiamo(const std::shared_ptr<bool>& viva, F funzione) {
  // The lambda holds its own reference to the flag, so the flag outlives the window; once it reads
  // false, a late call returns S_OK without touching anything captured in funzione.
  return Gestore<I>::Crea([viva, funzione](auto primo, auto secondo) -> HRESULT {
    if (!*viva) return S_OK;
    return funzione(primo, secondo);
  });
}

}  // namespace

// The job runs on the window's context, not inside the WebView2 callback. The flag is checked
// again when the job runs, because the window may close between posting and running.
template <typename F>
void Finestra::Torna(F lavoro) {
  contesto_.Post([viva = viva_, lavoro = std::move(lavoro)]() mutable {
    if (*viva) lavoro();
  });
}

// A folder set in the services wins; when it is empty, the page is looked for in an "interfaccia"
// folder next to the executable.
std::string Finestra::CartellaPagina() const {
  if (!servizi_.CartellaPagina.empty()) return servizi_.CartellaPagina;
  return Percorsi::Unisci(Stretto(CartellaEseguibile()), "interfaccia");
}

// First link of the start-up chain: environment, then controller in AmbienteCreato, then settings
// and handlers in ControlloCreato, then the bridge script and navigation in ScriptInserito. Each
// later link runs on the window's context through Torna, and each link sends any failure to
// ErroreWebView.
void Finestra::AvviaWebView() {
  try {
    // An administrator's WebView2 writes nothing through a data folder that is a link.
    if (const File::Nostro dati = Registro::PreparaCartellaDati(); !dati) throw std::runtime_error(dati.Errore);
    // The runtime's user data goes in a "WebView2" subfolder of the program's data folder, created
    // here if absent.
    const std::string cartellaDati = Percorsi::Unisci(Registro::CartellaDati(), "WebView2");
    File::CreaCartelle(cartellaDati);
    const auto pronto = Richiamo<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        viva_, [this](HRESULT esito, ICoreWebView2Environment* ambiente) {
          // The environment is taken into a counted reference before posting, so it stays valid
          // until AmbienteCreato runs on the context, after this callback has returned.
          Torna([this, esito, ambiente = Com<ICoreWebView2Environment>::Copia(ambiente)] {
            AmbienteCreato(esito, ambiente);
          });
          return S_OK;
        });
    // A creation that fails at once is reported with its code and no text, so ErroreWebView looks
    // up the system's message.
    const HRESULT esito = servizi_.CreaAmbiente(Largo(cartellaDati), pronto.get());
    if (FAILED(esito)) ErroreWebView(esito, std::nullopt);
  } catch (const std::exception& e) {
    // An exception's own message becomes the detail; the code 0 is then not used for the text.
    ErroreWebView(0, e.what());
  }
}

void Finestra::AmbienteCreato(HRESULT esito, const Com<ICoreWebView2Environment>& ambiente) {
  try {
    // A failed result or a null environment ends the chain here; otherwise the controller is
    // created on the window's handle.
    if (FAILED(esito) || !ambiente) return ErroreWebView(esito, std::nullopt);
    const auto pronto = Richiamo<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        viva_, [this](HRESULT esito, ICoreWebView2Controller* controllo) {
          Torna([this, esito, controllo = Com<ICoreWebView2Controller>::Copia(controllo)] {
            ControlloCreato(esito, controllo);
          });
          return S_OK;
        });
    Verifica(ambiente->CreateCoreWebView2Controller(hwnd_.load(), pronto.get()));
  } catch (const std::exception& e) {
    ErroreWebView(0, e.what());
  }
}

void Finestra::ControlloCreato(HRESULT esito, const Com<ICoreWebView2Controller>& controllo) {
  try {
    if (FAILED(esito) || !controllo) return ErroreWebView(esito, std::nullopt);
    // Kept before the later steps, any of which may throw.
    controllo_ = controllo;
    // The window's own colour, so no white flash shows before the page paints.
    Verifica(Converti<ICoreWebView2Controller2>(controllo)->put_DefaultBackgroundColor({255, 18, 22, 28}));
    // Fits the control to the client area once; if GetClientRect fails, the bounds are left as
    // they are.
    RECT client;
    if (::GetClientRect(hwnd_.load(), &client)) Verifica(controllo->put_Bounds(client));

    Com<ICoreWebView2> vista;
    Verifica(controllo->get_CoreWebView2(vista.put()));
    if (!vista) throw std::runtime_error("WebView2 senza pagina");
    // EseguiScript and ScriptInserito test this member for null, so it is set only once the view
    // is known to exist.
    vista_ = vista;

    Com<ICoreWebView2Settings> impostazioni;
    Verifica(vista->get_Settings(impostazioni.put()));
    if (!impostazioni) throw std::runtime_error("WebView2 senza impostazioni");
    Verifica(impostazioni->put_AreDefaultContextMenusEnabled(FALSE));
    Verifica(impostazioni->put_IsStatusBarEnabled(FALSE));
    Verifica(impostazioni->put_AreDevToolsEnabled(FALSE));
    Verifica(Converti<ICoreWebView2Settings3>(impostazioni)->put_AreBrowserAcceleratorKeysEnabled(FALSE));
    // With the default dialogs off, the runtime raises ScriptDialogOpening instead, and
    // DialogoPagina shows the native boxes.
    Verifica(impostazioni->put_AreDefaultScriptDialogsEnabled(FALSE));

    // One token serves every registration below; no handler is removed, so the values are not
    // kept.
    EventRegistrationToken gettone{};
    Verifica(vista->add_ScriptDialogOpening(
        Richiamo<ICoreWebView2ScriptDialogOpeningEventHandler>(
            viva_, [this](ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventArgs* args) {
              if (args) DialogoPagina(args);
              return S_OK;
            }).get(),
        &gettone));
    // Before any navigation: nothing but our own origin may load, and no window may open.
    Verifica(vista->add_NavigationStarting(
        Richiamo<ICoreWebView2NavigationStartingEventHandler>(
            viva_, [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
              if (args) NavigazioneIniziata(args);
              return S_OK;
            }).get(),
        &gettone));
    Verifica(vista->add_NewWindowRequested(
        Richiamo<ICoreWebView2NewWindowRequestedEventHandler>(
            viva_, [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
              // Handled without a new window: window.open gets null, no pop-up opens.
              return args ? args->put_Handled(TRUE) : S_OK;
            }).get(),
        &gettone));

    // The bridge script runs in each new document. Its completion carries the chain on to
    // ScriptInserito, so the page is loaded only after the script is registered.
    Verifica(vista->AddScriptToExecuteOnDocumentCreated(
        Largo(Ponte::ScriptPonteProtetto()).c_str(),
        Richiamo<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
            viva_, [this](HRESULT esito, LPCWSTR) {
              Torna([this, esito] { ScriptInserito(esito); });
              return S_OK;
            }).get()));
  } catch (const std::exception& e) {
    ErroreWebView(0, e.what());
  }
}

void Finestra::ScriptInserito(HRESULT esito) {
  try {
    if (FAILED(esito) || !vista_) return ErroreWebView(esito, std::nullopt);
    EventRegistrationToken gettone{};
    // Registered before the navigation below, so messages from the first document already reach
    // MessaggioPagina.
    Verifica(vista_->add_WebMessageReceived(
        Richiamo<ICoreWebView2WebMessageReceivedEventHandler>(
            viva_, [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
              if (args) MessaggioPagina(args);
              return S_OK;
            }).get(),
        &gettone));

    const std::string pagina = CartellaPagina();
    // Without ui.html in the page folder, the window ends with a fatal message naming the folder,
    // and no navigation is started.
    if (!File::EsisteFile(Percorsi::Unisci(pagina, "ui.html"))) {
      return Fatale("Non trovo l'interfaccia in:\n" + pagina + "\n\nVa copiata dalla radice del progetto durante la build.");
    }
    // In probe mode, each successful navigation starts a probe run through AvviaSonda.
    if (sonda_) {
      Verifica(vista_->add_NavigationCompleted(
          Richiamo<ICoreWebView2NavigationCompletedEventHandler>(
              viva_, [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
                // A refused or failed navigation leaves no new document to run in.
                BOOL riuscita = FALSE;
                if (args && SUCCEEDED(args->get_IsSuccess(&riuscita)) && riuscita) AvviaSonda();
                return S_OK;
              }).get(),
          &gettone));
    }
    Verifica(Converti<ICoreWebView2_3>(vista_)->SetVirtualHostNameToFolderMapping(
        Largo(Ponte::HostPrivato).c_str(), Largo(pagina).c_str(), COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_DENY));
    // The folder mapping is set first so that this address resolves to the page folder.
    // NavigazioneIniziata sees this navigation too.
    Verifica(vista_->Navigate(Largo(Ponte::IndirizzoPagina).c_str()));
  } catch (const std::exception& e) {
    ErroreWebView(0, e.what());
  }
}

// The detail is the given text if there is one. Otherwise a failing (negative) code gets the
// system's message. If that is empty too, the code is shown in hex: esito 0 with no text gives
// "0x00000000".
void Finestra::ErroreWebView(HRESULT esito, const std::optional<std::string>& guasto) {
  std::string dettaglio = guasto.value_or("");
  if (!guasto && esito < 0) dettaglio = TestoDiSistema(static_cast<DWORD>(esito)).value_or("");
  if (dettaglio.empty()) {
    // Sixteen bytes hold "0x", eight hex digits and the terminator.
    char esadecimale[16];
    std::snprintf(esadecimale, sizeof esadecimale, "0x%08lX", static_cast<unsigned long>(static_cast<DWORD>(esito)));
    dettaglio = esadecimale;
  }
  Fatale("Il componente WebView2 non si \xC3\xA8 avviato.\n\n" + dettaglio);
}

// The deferral keeps the page's dialog waiting while the native box is open. It is completed after
// the switch on every path, exceptions included, unless GetDeferral left it empty.
void Finestra::DialogoPagina(ICoreWebView2ScriptDialogOpeningEventArgs* args) {
  Com<ICoreWebView2Deferral> rinvio;
  try {
    args->GetDeferral(rinvio.put());
    COREWEBVIEW2_SCRIPT_DIALOG_KIND tipo{};
    Verifica(args->get_Kind(&tipo));
    UnicoCoTask<wchar_t> testo;
    args->get_Message(testo.put());
    // A null message shows as empty text.
    const std::wstring messaggio = testo ? std::wstring(testo.get()) : std::wstring();
    switch (tipo) {
      case COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT:
        servizi_.Messaggio(hwnd_.load(), messaggio, MB_OK | MB_ICONINFORMATION);
        args->Accept();
        break;
      case COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM:
      case COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD:
        // Only OK accepts; Cancel leaves the dialog unaccepted, so confirm returns false and
        // beforeunload keeps the page.
        if (servizi_.Messaggio(hwnd_.load(), messaggio, MB_OKCANCEL | MB_ICONQUESTION) == IDOK) args->Accept();
        break;
      default:
        break;  // a prompt is dismissed without a value
    }
  } catch (...) {
  }
  if (rinvio) rinvio->Complete();
}

void Finestra::NavigazioneIniziata(ICoreWebView2NavigationStartingEventArgs* args) {
  UnicoCoTask<wchar_t> indirizzo;
  // An address that cannot be read counts as foreign, so that navigation is cancelled too.
  const bool nostro = SUCCEEDED(args->get_Uri(indirizzo.put())) && Ponte::DallaNostraOrigine(TestoCoTask(indirizzo));
  if (!nostro) args->put_Cancel(TRUE);
}

void Finestra::MessaggioPagina(ICoreWebView2WebMessageReceivedEventArgs* args) {
  UnicoCoTask<wchar_t> sorgente;
  // Any message whose source cannot be read or is of another origin is dropped silently, as are
  // non-string messages and envelopes that Ponte cannot parse.
  if (FAILED(args->get_Source(sorgente.put())) || !Ponte::DallaNostraOrigine(TestoCoTask(sorgente))) return;
  UnicoCoTask<wchar_t> testo;
  if (FAILED(args->TryGetWebMessageAsString(testo.put())) || !testo) return;
  const auto messaggio = Ponte::LeggiMessaggio(TestoCoTask(testo));
  if (!messaggio) return;
  // Channel "torvin" carries window commands; "api" carries requests whose answer is sent back by
  // running a response script in the page.
  if (messaggio->Canale == "torvin") {
    ComandoFinestra(messaggio->Dato);
  } else if (messaggio->Canale == "api") {
    const auto richiesta = Ponte::LeggiRichiesta(messaggio->Dato);
    if (!richiesta) return;
    const auto risposta = api_.GestisciTesto(richiesta->Percorso, richiesta->Corpo);
    // The answer's script result is not needed, so its continuation does nothing.
    EseguiScript(Ponte::ScriptRisposta(richiesta->Id, risposta.Stato, *risposta.Corpo),
                 [](const EsitoScript&) {});
  }
}

void Finestra::ComandoFinestra(const std::string& testo) {
  // Any text other than these two commands is ignored.
  if (testo == "quit") {
    ::PostMessageW(hwnd_.load(), WM_CLOSE, 0, 0);
  } else if (testo == "restart") {
    Riavvia();
  }
}

// Starts a new copy with the executable's path followed by this process's arguments, then closes
// the window whether or not that start succeeded.
void Finestra::Riavvia() {
  try {
    const std::wstring programma = PercorsoEseguibile();
    std::vector<std::string> parti{Stretto(programma)};
    for (auto& argomento : ArgomentiDelProcesso()) parti.push_back(std::move(argomento));
    // RigaComando quotes each part, so the new process parses back the same argument list.
    servizi_.AvviaProcesso(programma, Largo(RigaComando::Componi(parti)));
  } catch (...) {
    // A copy that fails to start still lets this one close.
  }
  ::PostMessageW(hwnd_.load(), WM_CLOSE, 0, 0);
}

// With no page yet, poi gets an empty result. A failed run puts the system's message in Errore. A
// successful one puts the JSON text in Valore, and a null text reads as "null".
void Finestra::EseguiScript(const std::string& script, std::function<void(const EsitoScript&)> poi) {
  // Completed once, through the context: by the runtime's answer or by the call's own failure.
  auto fatto = std::make_shared<bool>(false);
  auto completa = [this, poi = std::move(poi), fatto](EsitoScript esito) {
    Torna([poi, fatto, esito = std::move(esito)] {
      // Marks the call done. A second completion (for instance the catch's, after the runtime had
      // already answered) finds the flag set and is dropped.
      if (std::exchange(*fatto, true)) return;
      poi(esito);
    });
  };
  if (!vista_) return completa({});
  try {
    const auto eseguito = Richiamo<ICoreWebView2ExecuteScriptCompletedHandler>(
        viva_, [completa](HRESULT esito, LPCWSTR json) {
          EsitoScript risultato;
          if (FAILED(esito)) {
            risultato.Errore = MessaggioDiSistema(static_cast<DWORD>(esito));
          } else {
            risultato.Valore = json ? Stretto(json) : "null";
          }
          completa(std::move(risultato));
          return S_OK;
        });
    Verifica(vista_->ExecuteScript(Largo(script).c_str(), eseguito.get()));
  } catch (const std::exception& e) {
    // The exception's text goes in Errore, with no value.
    completa({std::nullopt, e.what()});
  }
}

}  // namespace torvin
