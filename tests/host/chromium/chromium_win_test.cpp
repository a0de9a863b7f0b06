// Chromium in place of WebView2, under wine and without a display: the real browser started
// headless and driven through the same interfaces the window host uses.

#include "engine/base/file.h"
#include "engine/base/unicode_win.h"
#include "engine/base/wine_win.h"
#include "host/chromium/chromium.h"
#include "host/chromium/chromium_win.h"
#include "host/finestra/gestore_com_win.h"
#include "host/finestra/ponte.h"

#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace torvin {
namespace {

using namespace Finestre;

// Runs the thread's messages until the condition holds or the time is up.
bool Pompa(const std::function<bool()>& fatto, int millisecondi = 30000) {
  // The condition is checked before the deadline. It can therefore be true on the first pass
  // without any pumping, and the call returns false only after the time has run out.
  const auto scadenza = std::chrono::steady_clock::now() + std::chrono::milliseconds(millisecondi);
  while (!fatto()) {
    if (std::chrono::steady_clock::now() > scadenza) return false;
    MSG messaggio;
    // Drains every queued message on this thread before sleeping again, so completion handlers
    // posted by the environment get to run.
    while (::PeekMessageW(&messaggio, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&messaggio);
      ::DispatchMessageW(&messaggio);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Takes ownership of a CoTaskMemAlloc string and frees it after converting. A null pointer yields
// an empty string.
std::string TestoCoTask(LPWSTR testo) {
  const std::string s = testo ? Stretto(testo) : std::string();
  ::CoTaskMemFree(testo);
  return s;
}

// Tests that need the real browser skip when the executable's path cannot be mapped to a Windows
// path or no file exists there.
bool ChromiumInstallato() {
  const auto chromium = PercorsoWindows(std::string(Chromium::Eseguibile));
  return chromium && ::GetFileAttributesW(chromium->c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A hook that refuses every window the thread tries to create.
LRESULT CALLBACK NessunaFinestra(int codice, WPARAM w, LPARAM l) {
  // Returning nonzero to HCBT_CREATEWND makes window creation fail. Every other CBT code is passed
  // down the chain unchanged.
  return codice == HCBT_CREATEWND ? 1 : ::CallNextHookEx(nullptr, codice, w, l);
}

// With default options, the failure comes back synchronously as an HRESULT. The completion handler
// must never run, and no Chromium folder may be made.
TEST(ChromiumWine, WithoutADisplayOnlyAProbeMayStartItAndOtherwiseNothingIsInvoked) {
  prova::CartellaProva dati;
  int chiamate = 0;
  const auto gestore = Gestore<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::Crea(
      [&](HRESULT, ICoreWebView2Environment*) {
        ++chiamate;
        return S_OK;
      });
  Chromium::Opzioni opzioni;  // no display, no probe
  EXPECT_EQ(Chromium::CreaAmbiente(Largo(dati.Percorso()), gestore.get(), opzioni), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  // Pumps for 200 ms with a condition that never holds, so any handler posted to this thread would
  // have run by now.
  Pompa([] { return false; }, 200);
  EXPECT_EQ(chiamate, 0);
  EXPECT_FALSE(File::EsisteCartella(dati.Sotto("Chromium")));
}

// Sonda makes the start go ahead without a display. The hook then makes it fail before the shell,
// and the run folder it created must be gone again.
TEST(ChromiumWine, AStartThatFailsBeforeTheShellRunsFailsTheCallAndLeavesNoRunFolder) {
  if (!ChromiumInstallato()) GTEST_SKIP() << Chromium::Eseguibile << " non c'è";
  prova::CartellaProva dati;
  int chiamate = 0;
  const auto gestore = Gestore<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::Crea(
      [&](HRESULT, ICoreWebView2Environment*) {
        ++chiamate;
        return S_OK;
      });
  Chromium::Opzioni opzioni;
  opzioni.Sonda = true;
  // The browser's message window cannot be made.
  const HHOOK aggancio = ::SetWindowsHookExW(WH_CBT, NessunaFinestra, nullptr, ::GetCurrentThreadId());
  ASSERT_TRUE(aggancio);
  HRESULT esito = S_OK;
  EXPECT_NO_THROW(esito = Chromium::CreaAmbiente(Largo(dati.Percorso()), gestore.get(), opzioni));
  ::UnhookWindowsHookEx(aggancio);
  EXPECT_TRUE(FAILED(esito)) << esito;
  Pompa([] { return false; }, 200);
  EXPECT_EQ(chiamate, 0);
  // The Chromium folder itself stays, but it must be empty: the failed run leaves no folder inside
  // it.
  ASSERT_TRUE(File::EsisteCartella(dati.Sotto("Chromium")));
  EXPECT_TRUE(std::filesystem::is_empty(prova::Fs(dati.Sotto("Chromium"))));
}

// Before starting, CreaAmbiente sweeps run folders whose process is gone. Folders of a live
// process, and names that do not parse as a run, stay.
TEST(ChromiumWine, RunsLeftByAProgramThatIsGoneAreSweptAndNothingElse) {
  if (!ChromiumInstallato()) GTEST_SKIP() << Chromium::Eseguibile << " non c'è";
  prova::CartellaProva dati;
  // No process has this id; ours is alive; the last one is no run.
  const std::string morta = "Chromium/esecuzione-999999996-5-0";
  // The current process is alive, so this run must survive the sweep.
  const std::string viva = "Chromium/esecuzione-" + std::to_string(::GetCurrentProcessId()) + "-5-0";
  dati.File(morta + "/profilo/Default/Preferences", "{}");
  dati.File(viva + "/casa/nota.txt");
  dati.File("Chromium/esecuzione-altro/nota.txt");
  const auto gestore = Gestore<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::Crea(
      [](HRESULT, ICoreWebView2Environment*) { return S_OK; });
  Chromium::Opzioni opzioni;
  opzioni.Sonda = true;
  // The start then fails before the shell runs, so no new run is left either.
  const HHOOK aggancio = ::SetWindowsHookExW(WH_CBT, NessunaFinestra, nullptr, ::GetCurrentThreadId());
  ASSERT_TRUE(aggancio);
  // The start fails because of the hook, yet the sweep has already happened, so the three folders
  // show what it removed.
  EXPECT_TRUE(FAILED(Chromium::CreaAmbiente(Largo(dati.Percorso()), gestore.get(), opzioni)));
  ::UnhookWindowsHookEx(aggancio);
  EXPECT_FALSE(File::EsisteCartella(dati.Sotto(morta)));
  EXPECT_TRUE(File::EsisteFile(dati.Sotto(viva + "/casa/nota.txt")));
  EXPECT_TRUE(File::EsisteFile(dati.Sotto("Chromium/esecuzione-altro/nota.txt")));
}

// Full round trip against the real browser. The page posts a string and then an object while it
// loads, which exercises both message forms.
TEST(ChromiumWine, TheHeadlessPageServesTheFolderCarriesMessagesRunsScriptsAndRefusesOtherOrigins) {
  if (!ChromiumInstallato()) GTEST_SKIP() << Chromium::Eseguibile << " non c'è";
  prova::CartellaProva radice;
  const std::string dati = radice.Cartella("dati");
  const std::string pagina = radice.Cartella("pagina");
  radice.File("pagina/ui.html",
              "<!doctype html><title>prova</title><script>"
              "window.chrome.webview.postMessage('caricata \xC3\xA8');"
              "window.chrome.webview.postMessage({ oggetto: 1 });"
              "</script><a id=\"l\" href=\"#dopo\">collegamento</a>");

  // The environment, once Chromium answers.
  Com<ICoreWebView2Environment> ambiente;
  // E_PENDING marks "not answered yet", since any real outcome replaces it.
  HRESULT esitoAmbiente = E_PENDING;
  const auto pronto = Gestore<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::Crea(
      [&](HRESULT esito, ICoreWebView2Environment* creato) {
        esitoAmbiente = esito;
        ambiente = Com<ICoreWebView2Environment>::Copia(creato);
        return S_OK;
      });
  Chromium::Opzioni opzioni;
  opzioni.Sonda = true;
  ASSERT_EQ(Chromium::CreaAmbiente(Largo(dati), pronto.get(), opzioni), S_OK);
  // The completion handler must not run inside CreaAmbiente; it arrives only once the message loop
  // runs.
  EXPECT_EQ(esitoAmbiente, E_PENDING);  // never inside the call
  ASSERT_TRUE(Pompa([&] { return esitoAmbiente != E_PENDING; }));
  ASSERT_EQ(esitoAmbiente, S_OK);
  ASSERT_TRUE(ambiente);

  // A message-only window (HWND_MESSAGE) is enough as the parent, since nothing is drawn.
  const HWND madre = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  Com<ICoreWebView2Controller> controllo;
  HRESULT esitoControllo = E_PENDING;
  ASSERT_EQ(ambiente->CreateCoreWebView2Controller(
                madre, Gestore<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::Crea(
                           [&](HRESULT esito, ICoreWebView2Controller* creato) {
                             esitoControllo = esito;
                             controllo = Com<ICoreWebView2Controller>::Copia(creato);
                             return S_OK;
                           }).get()),
            S_OK);
  ASSERT_TRUE(Pompa([&] { return esitoControllo != E_PENDING; }));
  ASSERT_EQ(esitoControllo, S_OK);
  EXPECT_TRUE(controllo.Chiedi<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2));
  Com<ICoreWebView2> vista;
  ASSERT_EQ(controllo->get_CoreWebView2(vista.put()), S_OK);
  // ICoreWebView2_3 is needed for the virtual host mapping further down.
  ASSERT_TRUE(vista.Chiedi<ICoreWebView2_3>(IID_ICoreWebView2_3));
  Com<ICoreWebView2Settings> impostazioni;
  ASSERT_EQ(vista->get_Settings(impostazioni.put()), S_OK);
  ASSERT_TRUE(impostazioni.Chiedi<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3));
  // With default dialogs off, the ScriptDialogOpening handler alone decides the answer.
  ASSERT_EQ(impostazioni->put_AreDefaultScriptDialogsEnabled(FALSE), S_OK);
  // As the window host sets them.
  ASSERT_EQ(impostazioni->put_AreDefaultContextMenusEnabled(FALSE), S_OK);
  ASSERT_EQ(impostazioni->put_IsStatusBarEnabled(FALSE), S_OK);

  // testo stays nullopt when TryGetWebMessageAsString fails, which happens for a non-string
  // message; json always holds the JSON form.
  struct Messaggio {
    std::string sorgente;
    std::optional<std::string> testo;
    std::string json;
  };
  std::vector<Messaggio> messaggi;
  std::vector<std::string> avvii;
  std::vector<bool> fini;
  std::vector<std::pair<int, std::string>> dialoghi;
  // One token is reused for all four registrations, and none of them is removed.
  EventRegistrationToken gettone{};
  vista->add_WebMessageReceived(Gestore<ICoreWebView2WebMessageReceivedEventHandler>::Crea(
                                    [&](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                                      Messaggio m;
                                      LPWSTR testo = nullptr;
                                      args->get_Source(&testo);
                                      m.sorgente = TestoCoTask(testo);
                                      testo = nullptr;
                                      // testo is reset before each getter, so a getter that leaves
                                      // it untouched cannot hand an already freed pointer to
                                      // TestoCoTask a second time.
                                      if (SUCCEEDED(args->TryGetWebMessageAsString(&testo))) m.testo = TestoCoTask(testo);
                                      testo = nullptr;
                                      args->get_WebMessageAsJson(&testo);
                                      m.json = TestoCoTask(testo);
                                      messaggi.push_back(m);
                                      return S_OK;
                                    }).get(),
                                &gettone);
  vista->add_NavigationStarting(Gestore<ICoreWebView2NavigationStartingEventHandler>::Crea(
                                    [&](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                                      LPWSTR indirizzo = nullptr;
                                      args->get_Uri(&indirizzo);
                                      avvii.push_back(TestoCoTask(indirizzo));
                                      // Every navigation start is recorded, and any address that
                                      // Ponte::DallaNostraOrigine rejects is cancelled.
                                      if (!Ponte::DallaNostraOrigine(avvii.back())) args->put_Cancel(TRUE);
                                      return S_OK;
                                    }).get(),
                                &gettone);
  vista->add_NavigationCompleted(Gestore<ICoreWebView2NavigationCompletedEventHandler>::Crea(
                                     [&](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
                                       BOOL riuscita = FALSE;
                                       args->get_IsSuccess(&riuscita);
                                       fini.push_back(riuscita != FALSE);
                                       return S_OK;
                                     }).get(),
                                 &gettone);
  vista->add_ScriptDialogOpening(Gestore<ICoreWebView2ScriptDialogOpeningEventHandler>::Crea(
                                     [&](ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventArgs* args) {
                                       COREWEBVIEW2_SCRIPT_DIALOG_KIND tipo{};
                                       args->get_Kind(&tipo);
                                       LPWSTR testo = nullptr;
                                       args->get_Message(&testo);
                                       dialoghi.emplace_back(static_cast<int>(tipo), TestoCoTask(testo));
                                       // A deferral is taken and completed after Accept, so
                                       // confirm() in the page resolves to true.
                                       Com<ICoreWebView2Deferral> rinvio;
                                       args->GetDeferral(rinvio.put());
                                       args->Accept();
                                       rinvio->Complete();
                                       return S_OK;
                                     }).get(),
                                 &gettone);

  std::optional<std::string> idScript;
  ASSERT_EQ(vista->AddScriptToExecuteOnDocumentCreated(
                L"window.__iniettato = 40 + 2;",
                Gestore<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::Crea([&](HRESULT esito, LPCWSTR id) {
                  // "fallito" marks a failed or empty completion, so the check below can tell it
                  // from a real identifier.
                  idScript = SUCCEEDED(esito) && id ? Stretto(id) : "fallito";
                  return S_OK;
                }).get()),
            S_OK);
  ASSERT_TRUE(Pompa([&] { return idScript.has_value(); }));
  EXPECT_NE(idScript, "fallito");

  const auto vista3 = vista.Chiedi<ICoreWebView2_3>(IID_ICoreWebView2_3);
  // The host name serves the pagina folder. DENY forbids other origins from reaching those files.
  ASSERT_EQ(vista3->SetVirtualHostNameToFolderMapping(L"torvinlustrex.example", Largo(pagina).c_str(),
                                                       COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_DENY),
            S_OK);
  ASSERT_EQ(vista->Navigate(L"https://torvinlustrex.example/ui.html"), S_OK);
  // Waits until the load has finished and both messages from the page's script have arrived.
  ASSERT_TRUE(Pompa([&] { return !fini.empty() && messaggi.size() >= 2; }));
  EXPECT_EQ(fini, std::vector<bool>{true});
  EXPECT_EQ(avvii, std::vector<std::string>{"https://torvinlustrex.example/ui.html"});
  EXPECT_EQ(messaggi[0].sorgente, "https://torvinlustrex.example/ui.html");
  EXPECT_EQ(messaggi[0].testo, "caricata \xC3\xA8");
  EXPECT_EQ(messaggi[1].testo, std::nullopt);  // an object, not a string
  EXPECT_EQ(messaggi[1].json, R"({"oggetto":1})");

  // The result lives in a shared_ptr, so a completion arriving after Pompa has timed out still
  // writes to live storage. On timeout the function returns "".
  const auto esegui = [&](const wchar_t* script) {
    auto risultato = std::make_shared<std::optional<std::string>>();
    vista->ExecuteScript(script, Gestore<ICoreWebView2ExecuteScriptCompletedHandler>::Crea([risultato](HRESULT esito, LPCWSTR json) {
                                   *risultato = SUCCEEDED(esito) && json ? Stretto(json) : "fallito";
                                   return S_OK;
                                 }).get());
    EXPECT_TRUE(Pompa([&] { return risultato->has_value(); })) << Stretto(script);
    return risultato->value_or("");
  };
  EXPECT_EQ(esegui(L"window.__iniettato"), "42");
  // ExecuteScript returns JSON, so the undefined property b is dropped from the object.
  EXPECT_EQ(esegui(L"({ a: [1, 'x'], b: undefined })"), R"({"a":[1,"x"]})");
  EXPECT_EQ(esegui(L"undefined"), "null");
  // The dialog handler accepted the confirm, so the script sees true and exactly one confirm
  // dialog is recorded.
  EXPECT_EQ(esegui(L"confirm('Sicuro?')"), "true");
  EXPECT_EQ(dialoghi, (std::vector<std::pair<int, std::string>>{{COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM, "Sicuro?"}}));

  // No browser menu on a right click; no address while the pointer rests on a link, which
  // still leads where it did once clicked.
  EXPECT_EQ(esegui(L"(() => { const e = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });"
                   L" document.body.dispatchEvent(e); return e.defaultPrevented; })()"),
            "true");
  // The link has no href while the pointer is over it, yet after the click it still holds "#dopo".
  EXPECT_EQ(esegui(L"(() => { const l = document.getElementById('l');"
                   L" l.dispatchEvent(new PointerEvent('pointerover', { bubbles: true }));"
                   L" const sopra = l.hasAttribute('href'); l.click(); return [sopra, l.getAttribute('href')]; })()"),
            R"([false,"#dopo"])");
  // Pumps for 300 ms so the hash navigation from the click can complete before location.hash is
  // read.
  Pompa([] { return false; }, 300);
  EXPECT_EQ(esegui(L"location.hash"), R"("#dopo")");

  // Another origin is refused before it loads: the page and its state stay.
  esegui(L"location.href = 'https://evil.example/'; 1");
  ASSERT_TRUE(Pompa([&] { return fini.size() >= 2; }));
  EXPECT_EQ(fini.back(), false);
  EXPECT_EQ(avvii.back(), "https://evil.example/");
  // Waits 500 ms so that a late load would show. The URL with its hash and the injected value must
  // be unchanged.
  Pompa([] { return false; }, 500);
  EXPECT_EQ(esegui(L"location.href + ' ' + window.__iniettato"), R"("https://torvinlustrex.example/ui.html#dopo 42")");

  // A document of the page's origin that is none of its files speaks with its own address,
  // which the host refuses.
  messaggi.clear();
  // A new iframe with no source shares the page's origin. The script uses the CDP binding if the
  // frame exposes it, and otherwise chrome.webview.
  esegui(L"const f = document.createElement('iframe'); document.body.appendChild(f);"
         L"const w = f.contentWindow; (w.__torvinCdp ? w.__torvinCdp('\"vuoto\"') : w.chrome.webview.postMessage('vuoto')); 1");
  ASSERT_TRUE(Pompa([&] { return !messaggi.empty(); }));
  EXPECT_EQ(messaggi[0].testo, "vuoto");
  EXPECT_FALSE(Ponte::DallaNostraOrigine(messaggi[0].sorgente)) << messaggi[0].sorgente;

  // A main-frame document that comes from no request is refused once shown, and the page loads again.
  fini.clear();
  // about:blank in the main frame comes from no request. It is reported as failed, after which
  // ui.html loads again as a success.
  esegui(L"location.href = 'about:blank'; 1");
  ASSERT_TRUE(Pompa([&] { return fini.size() >= 2; }));
  EXPECT_EQ(fini, (std::vector<bool>{false, true}));
  EXPECT_EQ(std::vector<std::string>(avvii.end() - 2, avvii.end()),
            (std::vector<std::string>{"about:blank", "https://torvinlustrex.example/ui.html"}));
  // The reload drops the hash, and the document-creation script runs again, so the value is back
  // at 42.
  EXPECT_EQ(esegui(L"location.href + ' ' + window.__iniettato"), R"("https://torvinlustrex.example/ui.html 42")");

  // Closed by the host: Chromium ends and its run's folder goes with it.
  ASSERT_EQ(controllo->Close(), S_OK);
  // Every reference is released after Close so the environment can end Chromium.
  controllo.reset();
  vista.reset();
  ambiente.reset();
  // The run folder is removed asynchronously, so this polls for up to 15 seconds until
  // dati/Chromium is empty.
  EXPECT_TRUE(Pompa([&] { return File::NomiInCartella(radice.Sotto("dati/Chromium")).empty(); }, 15000))
      << "la cartella dell'esecuzione è rimasta";
  ::DestroyWindow(madre);
}

}  // namespace
}  // namespace torvin
