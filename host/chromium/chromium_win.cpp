#include "host/chromium/chromium_win.h"

#include "engine/base/errori_win.h"
#include "engine/base/file.h"
#include "engine/base/risorse_win.h"
#include "engine/base/unicode_win.h"
#include "engine/base/wine_win.h"
#include "host/chromium/browser_chromium_win.h"
#include "engine/base/eseguibile_win.h"
#include "host/finestra/geometria.h"
#include "host/programma.h"
#include "host/riga_comando.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace torvin::Chromium {

namespace {

constexpr UINT MessaggioArrivi = WM_APP + 1;
constexpr UINT_PTR TimerAvvio = 1;
// From the start to Chromium's first answer over the pipe.
constexpr UINT AttesaAvvio = 60000;
constexpr auto AttesaFifo = std::chrono::seconds(30);

// Runs whose shell was killed before it could remove their folder: the program that made each
// is gone (its Chromium has read the end of its pipe). A run of a program still alive, or of a
// process that now has its id, stays.
void SpazzaEsecuzioniLasciate(const std::wstring& radice) {
  for (const std::string& nome : File::NomiInCartella(Stretto(radice))) {
    const auto processo = ProcessoDellEsecuzione(nome);
    if (!processo || *processo == ::GetCurrentProcessId()) continue;
    const UnicoHandle vivo(::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(*processo)));
    if (vivo || ::GetLastError() != ERROR_INVALID_PARAMETER) continue;
    File::CancellaAlbero(Stretto(radice + L"\\" + Largo(nome)));
  }
}

}  // namespace

Opzioni OpzioniDelProcesso() {
  Opzioni opzioni;
  opzioni.Sonda = Programma::Scegli(ArgomentiDelProcesso()).Tipo == Programma::TipoModo::Sonda;
  opzioni.Display = VariabileAmbiente(L"DISPLAY");
  opzioni.Xauthority = VariabileAmbiente(L"XAUTHORITY");
  return opzioni;
}

// ---- the browser and its pipe ----

struct Browser::Stato {
  std::mutex blocco;
  std::deque<std::function<void(Browser&)>> coda;
  HWND finestra = nullptr;  // cleared when the browser goes; nothing is queued after that
  std::atomic<bool> ferma{false};

  void Metti(std::function<void(Browser&)> lavoro) {
    std::lock_guard<std::mutex> g(blocco);
    if (!finestra) return;
    coda.push_back(std::move(lavoro));
    ::PostMessageW(finestra, MessaggioArrivi, 0, 0);
  }
};

// The start-up and reading thread: starts the shell, opens the run's FIFOs once it has made
// them, hands the command end to the UI thread and then reads Chromium's messages until the
// pipe ends.
void Browser::Leggi(std::shared_ptr<Stato> stato, Lancio lancio) {
  using Orologio = std::chrono::steady_clock;
  const auto fine = [&](HRESULT esito, const std::string& perche) {
    stato->Metti([esito, perche](Browser& b) { b.Fine(esito, perche); });
  };

  // No standard handles: wine gives the shell /dev/null and a session of its own. An empty
  // environment: the shell hands Chromium only what it names.
  STARTUPINFOW avvio{};
  avvio.cb = sizeof avvio;
  avvio.dwFlags = STARTF_USESTDHANDLES;
  avvio.hStdInput = avvio.hStdOutput = avvio.hStdError = INVALID_HANDLE_VALUE;
  wchar_t ambiente[2] = {L'\0', L'\0'};
  std::wstring riga = lancio.RigaComando;
  PROCESS_INFORMATION processo{};
  if (!::CreateProcessW(lancio.Shell.c_str(), riga.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT, ambiente,
                        nullptr, &avvio, &processo)) {
    const DWORD errore = ::GetLastError();
    ::RemoveDirectoryW(lancio.Cartella.c_str());
    return fine(HRESULT_FROM_WIN32(errore), "non avvio " + Stretto(lancio.Shell) + ": " + MessaggioDiSistema(errore));
  }
  // Wine runs a Linux program without a process object: these handles, if any, say nothing.
  const UnicoHandle senzaProcesso(processo.hProcess);
  const UnicoHandle senzaThread(processo.hThread);

  // Wine tells nothing of a FIFO's attributes: it is there once it opens. The command end first:
  // opening for writing succeeds once the shell holds the reading end, and the signal byte tells
  // the shell that Chromium, once started, will find a writer there.
  const auto scadenza = Orologio::now() + AttesaFifo;
  UnicoHandle comandi;
  for (;;) {
    comandi.reset(::CreateFileW(lancio.FifoComandi.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (comandi) break;
    if (stato->ferma) return;
    if (Orologio::now() > scadenza) {
      const DWORD errore = ::GetLastError();
      return fine(HRESULT_FROM_WIN32(ERROR_TIMEOUT), "non apro il canale di Chromium: " + MessaggioDiSistema(errore));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  DWORD scritto = 0;
  if (!::WriteFile(comandi.get(), &SegnaleComandi, 1, &scritto, nullptr) || scritto != 1) {
    const DWORD errore = ::GetLastError();
    return fine(HRESULT_FROM_WIN32(errore), "non scrivo nel canale di Chromium: " + MessaggioDiSistema(errore));
  }
  // Opening for reading never waits, with or without a writer.
  UnicoHandle risposte;
  for (;;) {
    risposte.reset(::CreateFileW(lancio.FifoRisposte.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (risposte) break;
    if (stato->ferma) return;
    if (Orologio::now() > scadenza) return fine(HRESULT_FROM_WIN32(ERROR_TIMEOUT), "Chromium non ha aperto il suo canale");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Dropped unopened when the browser is already gone: closing it is what ends Chromium.
  auto consegna = std::make_shared<UnicoHandle>(std::move(comandi));
  stato->Metti([consegna](Browser& b) { b.Aperto(std::move(*consegna)); });

  Cdp::Lettore lettore;
  bool ricevuto = false;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    DWORD letti = 0;
    const BOOL ok = ::ReadFile(risposte.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &letti, nullptr);
    if (ok && letti == 0 && !ricevuto && Orologio::now() < scadenza && !stato->ferma) {
      // The shell has not opened its writing end yet: a FIFO without writer reads as ended.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    if (!ok || letti == 0) break;
    ricevuto = true;
    for (auto& messaggio : lettore.Aggiungi(std::string_view(buffer.data(), letti))) {
      stato->Metti([messaggio = std::move(messaggio)](Browser& b) { b.Sessione().Ricevi(messaggio); });
    }
  }
  fine(HRESULT_FROM_WIN32(ERROR_BROKEN_PIPE), "Chromium ha chiuso il suo canale");
}

Browser::Browser()
    : stato_(std::make_shared<Stato>()),
      sessione_([this](const std::string& byte) { Scrivi(byte); }),
      pagina_(sessione_, {}) {
  sessione_.Rimanda = [this](std::function<void()> lavoro) { Rimanda(std::move(lavoro)); };
  sessione_.Evento = [this](const Cdp::Messaggio& evento) { pagina_.Evento(evento); };
}

std::shared_ptr<Browser> Browser::Avvia(Lancio lancio, std::function<void(HRESULT, const std::string&)> pronto) {
  static const ATOM classe = [] {
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = Procedura;
    c.hInstance = ::GetModuleHandleW(nullptr);
    c.lpszClassName = L"TorvinLustrexChromium";
    return ::RegisterClassExW(&c);
  }();
  (void)classe;
  std::shared_ptr<Browser> browser(new Browser());
  browser->pronto_ = std::move(pronto);
  browser->finestra_ = ::CreateWindowExW(0, L"TorvinLustrexChromium", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                         ::GetModuleHandleW(nullptr), nullptr);
  if (!browser->finestra_) LanciaUltimoErrore("CreateWindowExW");
  ::SetWindowLongPtrW(browser->finestra_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(browser.get()));
  browser->stato_->finestra = browser->finestra_;
  ::SetTimer(browser->finestra_, TimerAvvio, AttesaAvvio, nullptr);
  std::thread(Leggi, browser->stato_, std::move(lancio)).detach();
  return browser;
}

Browser::~Browser() {
  stato_->ferma = true;
  {
    std::lock_guard<std::mutex> g(stato_->blocco);
    stato_->finestra = nullptr;
    stato_->coda.clear();
  }
  if (finestra_) ::DestroyWindow(finestra_);
}

LRESULT CALLBACK Browser::Procedura(HWND hwnd, UINT messaggio, WPARAM w, LPARAM l) {
  auto* browser = reinterpret_cast<Browser*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!browser) return ::DefWindowProcW(hwnd, messaggio, w, l);
  try {
    if (messaggio == MessaggioArrivi) {
      // Work may drop the last reference to the browser: it outlives this drain.
      const auto custodia = browser->shared_from_this();
      browser->Svuota();
      return 0;
    }
    if (messaggio == WM_TIMER && w == TimerAvvio) {
      const auto custodia = browser->shared_from_this();
      ::KillTimer(hwnd, TimerAvvio);
      if (browser->pronto_) browser->Fine(HRESULT_FROM_WIN32(ERROR_TIMEOUT), "Chromium non ha risposto entro un minuto");
      return 0;
    }
  } catch (...) {
  }
  return ::DefWindowProcW(hwnd, messaggio, w, l);
}

void Browser::Svuota() {
  for (;;) {
    std::function<void(Browser&)> lavoro;
    {
      std::lock_guard<std::mutex> g(stato_->blocco);
      if (stato_->coda.empty()) return;
      lavoro = std::move(stato_->coda.front());
      stato_->coda.pop_front();
    }
    try {
      lavoro(*this);
    } catch (...) {
      // One failing step must not stop the messages behind it.
    }
  }
}

void Browser::Rimanda(std::function<void()> lavoro) {
  stato_->Metti([lavoro = std::move(lavoro)](Browser&) { lavoro(); });
}

void Browser::Aperto(UnicoHandle comandi) {
  comandi_ = std::move(comandi);
  sessione_.Comanda("Browser.getVersion", Json::object(), {}, [this](const Cdp::Messaggio& risposta) {
    if (risposta.Errore) return Fine(E_FAIL, *risposta.Errore);
    const auto prodotto = risposta.Risultato.find("product");
    if (prodotto != risposta.Risultato.end() && prodotto->is_string()) versione_ = prodotto->get<std::string>();
    ::KillTimer(finestra_, TimerAvvio);
    if (auto pronto = std::move(pronto_)) {
      pronto_ = nullptr;
      pronto(S_OK, {});
    }
  });
}

void Browser::Scrivi(const std::string& byte) {
  std::size_t scritti = 0;
  while (comandi_ && scritti < byte.size()) {
    DWORD n = 0;
    if (!::WriteFile(comandi_.get(), byte.data() + scritti, static_cast<DWORD>(byte.size() - scritti), &n, nullptr) || n == 0) {
      break;
    }
    scritti += n;
  }
  if (scritti < byte.size()) {
    // Reported later, never from inside the command that is being sent.
    Rimanda([this] { Fine(HRESULT_FROM_WIN32(ERROR_BROKEN_PIPE), "Chromium non legge più il suo canale"); });
  }
}

void Browser::Fine(HRESULT esito, const std::string& perche) {
  comandi_.reset();
  if (auto pronto = std::move(pronto_)) {
    pronto_ = nullptr;
    ::KillTimer(finestra_, TimerAvvio);
    pronto(FAILED(esito) ? esito : E_FAIL, perche);
  }
  sessione_.Chiudi();
  pagina_.Finita();
}

void Browser::Chiudi() {
  comandi_.reset();
  sessione_.Chiudi();
}

// ---- the environment ----

HRESULT CreaAmbiente(const std::wstring& cartellaDati,
                     Finestre::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* gestore, const Opzioni& opzioni) {
  if (!gestore) return E_POINTER;
  const HRESULT nonTrovato = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  const bool finestra = !opzioni.Display.empty();
  if (!finestra && !opzioni.Sonda) return nonTrovato;
  const auto shell = PercorsoWindows(std::string(Shell));
  const auto chromium = PercorsoWindows(std::string(Eseguibile));
  if (!shell || !chromium || !File::EsisteFile(Stretto(*shell)) || !File::EsisteFile(Stretto(*chromium))) return nonTrovato;

  // A fresh folder for this run: profile, home, FIFOs. The shell removes it when Chromium ends.
  const std::wstring radice = cartellaDati + L"\\Chromium";
  File::CreaCartelle(Stretto(radice));
  SpazzaEsecuzioniLasciate(radice);
  std::wstring cartella;
  for (int tentativo = 0;; ++tentativo) {
    cartella = radice + L"\\" + Largo(std::string(PrefissoEsecuzione)) + std::to_wstring(::GetCurrentProcessId()) + L"-" +
               std::to_wstring(::GetTickCount64()) + L"-" + std::to_wstring(tentativo);
    if (::CreateDirectoryW(cartella.c_str(), nullptr)) break;
    const DWORD errore = ::GetLastError();
    if (errore != ERROR_ALREADY_EXISTS || tentativo > 100) return HRESULT_FROM_WIN32(errore);
  }
  const auto cartellaLinux = PercorsoLinux(cartella);
  if (!cartellaLinux) {
    ::RemoveDirectoryW(cartella.c_str());
    return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  }

  Avvio avvio;
  avvio.Cartella = *cartellaLinux;
  avvio.Finestra = finestra;
  avvio.Display = opzioni.Display;
  avvio.Xauthority = opzioni.Xauthority;
  if (!finestra) {
    // The page lays out as in the program's window at 96 dpi.
    const Geometria::Dimensione client = Geometria::Client(96, Geometria::AreaDiRiserva);
    avvio.Larghezza = client.Larghezza;
    avvio.Altezza = client.Altezza;
  }
  Browser::Lancio lancio;
  lancio.Shell = *shell;
  lancio.RigaComando = Largo(RigaComando::Componi(Riga(avvio)));
  // The FIFOs where chromium.h puts them in the Linux folder, reached through the Windows one.
  const auto nellaCartella = [&](const std::string& percorsoLinux) {
    std::wstring relativo = Largo(std::string_view(percorsoLinux).substr(cartellaLinux->size()));
    std::replace(relativo.begin(), relativo.end(), L'/', L'\\');
    if (relativo.empty() || relativo.front() != L'\\') relativo.insert(relativo.begin(), L'\\');
    return cartella + relativo;
  };
  lancio.FifoComandi = nellaCartella(FifoComandi(*cartellaLinux));
  lancio.FifoRisposte = nellaCartella(FifoRisposte(*cartellaLinux));
  lancio.Cartella = cartella;

  auto destinatario = Com<Finestre::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::Copia(gestore);
  auto browser = std::make_shared<std::shared_ptr<Browser>>();
  HRESULT fallito = S_OK;
  try {
    *browser = Browser::Avvia(std::move(lancio), [browser, destinatario, finestra](HRESULT esito, const std::string&) mutable {
      // The browser now belongs to the environment, or to nobody when it failed.
      auto proprio = std::move(*browser);
      if (FAILED(esito)) {
        destinatario->Invoke(esito, nullptr);
        return;
      }
      const auto ambiente = NuovoAmbiente(std::move(proprio), finestra);
      destinatario->Invoke(S_OK, ambiente.get());
    });
    return S_OK;
  } catch (const ErroreWindows& e) {
    fallito = HRESULT_FROM_WIN32(e.Codice());
  } catch (...) {
  }
  // The shell never ran, so nothing else removes the folder.
  ::RemoveDirectoryW(cartella.c_str());
  return FAILED(fallito) ? fallito : E_FAIL;
}

}  // namespace torvin::Chromium
