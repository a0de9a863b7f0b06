/*
 * Esegui registers the class, sizes and centres the window for the DPI, opens the UI queue with a
 * wake-up that posts MessaggioCoda, starts WebView2 and pumps messages until WM_DESTROY posts the
 * quit. The static procedure routes messages to the window published in `corrente`, whose Gestisci
 * keeps the control's bounds, visibility and focus in step with the window. Timers from Attendi
 * come back through the queue. The Fine guard undoes the set-up on every exit path.
 */
#include "host/finestra/finestra_win.h"

#include "engine/base/errori_win.h"
#include "engine/base/unicode_win.h"
#include "host/aggiornamenti/aggiornamenti.h"
#include "host/finestra/caricatore_win.h"
#include "engine/base/eseguibile_win.h"
#include "host/finestra/geometria.h"

#include <windows.h>

namespace torvin {

namespace {

// Fine clears it with a compare-exchange, only while it still points to the window being torn
// down, so it never clears a different window's registration.
std::atomic<Finestra*> corrente{nullptr};
// Per thread, so Contesto::DelThread is null on every thread except the one running Esegui.
thread_local Finestra::Contesto* contestoDelThread = nullptr;

constexpr DWORD Stile = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr int IdIcona = 32512;

// The window icon from the executable's resources; ExtractIconW as a fallback. `estratta`
// keeps only an icon that must be destroyed (a shared resource icon must not be).
HICON Icona(HINSTANCE istanza, UnicaIcona& estratta) {
  if (auto icona = static_cast<HICON>(::LoadImageW(istanza, MAKEINTRESOURCEW(IdIcona), IMAGE_ICON, 0, 0,
                                                    LR_DEFAULTSIZE | LR_SHARED))) {
    return icona;
  }
  const std::wstring percorso = PercorsoEseguibile();
  if (percorso.empty()) return nullptr;
  HICON icona = ::ExtractIconW(istanza, percorso.c_str(), 0);
  // 1 means "not a file with icons", not a handle.
  if (reinterpret_cast<UINT_PTR>(icona) <= 1) return nullptr;
  estratta.reset(icona);
  return icona;
}

}  // namespace

Finestra::Contesto* Finestra::Contesto::DelThread() { return contestoDelThread; }

Finestra* Finestra::Corrente() { return corrente.load(); }

// AvviaProcesso closes both returned handles at once, so the child runs with no handle kept on it.
Finestra::Servizi Finestra::ServiziDelSistema() {
  Servizi servizi;
  servizi.CreaAmbiente = Caricatore::CreaAmbienteDelProgramma;
  servizi.Messaggio = [](HWND finestra, const std::wstring& testo, UINT tipo) {
    return ::MessageBoxW(finestra, testo.c_str(), Titolo, tipo);
  };
  servizi.AvviaProcesso = [](const std::wstring& programma, const std::wstring& riga) {
    std::wstring modificabile = riga;  // CreateProcessW may write into the command line
    STARTUPINFOW avvio{};
    avvio.cb = sizeof avvio;
    PROCESS_INFORMATION processo{};
    if (::CreateProcessW(programma.empty() ? nullptr : programma.c_str(), modificabile.data(), nullptr, nullptr, FALSE, 0,
                         nullptr, nullptr, &avvio, &processo)) {
      ::CloseHandle(processo.hThread);
      ::CloseHandle(processo.hProcess);
    }
  };
  servizi.Dpi = [] { return ::GetDpiForSystem(); };
  return servizi;
}

void Finestra::Verifica(HRESULT esito) {
  if (FAILED(esito)) throw ErroreWindows("", static_cast<DWORD>(esito));
}

// coda_ is declared before contesto_, so it already exists when contesto_ copies the pointer;
// swapping the two fields would hand contesto_ an empty pointer.
Finestra::Finestra(Servizi servizi)
    : servizi_(std::move(servizi)), coda_(std::make_shared<CodaUi>()), contesto_(coda_) {}

Finestra::~Finestra() {
  *viva_ = false;
  coda_->Chiudi();
}

void Finestra::ImpostaSonda(std::string codice, std::string uscita) {
  sonda_ = IncaricoSonda{std::move(codice), std::move(uscita)};
}

int Finestra::Esegui() {
  // Published first so that messages sent during CreateWindowExW already reach Gestisci.
  corrente = this;
  const HINSTANCE istanza = ::GetModuleHandleW(nullptr);

  // Whatever way this returns, the queue is closed (leftover work never runs), late callbacks
  // find the object gone, and the class is free for a later window of this process.
  struct Fine {
    Finestra& finestra;
    HINSTANCE istanza;
    bool classe = false;
    // viva_ and the queue go first, so no late work touches the control released next. The window
    // is destroyed before the class is unregistered, because unregistering fails while a window of
    // the class exists.
    ~Fine() {
      *finestra.viva_ = false;
      finestra.coda_->Chiudi();
      Aggiornamenti::ImpostaAllaChiusura(nullptr);
      finestra.controllo_.reset();
      finestra.vista_.reset();
      if (HWND hwnd = finestra.hwnd_.exchange(nullptr); hwnd && ::IsWindow(hwnd)) ::DestroyWindow(hwnd);
      finestra.attese_.clear();
      if (contestoDelThread == &finestra.contesto_) contestoDelThread = nullptr;
      Finestra* io = &finestra;
      corrente.compare_exchange_strong(io, nullptr);
      // The system deletes the class brush with the class.
      if (classe) ::UnregisterClassW(NomeClasse, istanza);
    }
  } fine{*this, istanza};

  UnicaIcona iconaEstratta;
  const HICON icona = Icona(istanza, iconaEstratta);
  WNDCLASSEXW classe{};
  classe.cbSize = sizeof classe;
  classe.style = 0;
  classe.lpfnWndProc = ProceduraFinestra;
  classe.hInstance = istanza;
  classe.hIcon = icona;
  classe.hIconSm = icona;
  classe.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  classe.hbrBackground = ::CreateSolidBrush(RGB(18, 22, 28));
  classe.lpszClassName = NomeClasse;
  // On failure the class does not own the brush, so it is deleted here.
  if (!::RegisterClassExW(&classe)) {
    if (classe.hbrBackground) ::DeleteObject(classe.hbrBackground);
    return 1;
  }
  fine.classe = true;

  // Example: at 96 dpi with a 1920 x 1040 work area the client is 1100 x 740.
  // AdjustWindowRectExForDpi adds the frame and caption, and Centra places the resulting outer
  // size.
  const UINT dpi = servizi_.Dpi ? servizi_.Dpi() : ::GetDpiForSystem();
  RECT lavoro{};
  Geometria::Rettangolo area = Geometria::AreaDiRiserva;
  if (::SystemParametersInfoW(SPI_GETWORKAREA, 0, &lavoro, 0)) area = {lavoro.left, lavoro.top, lavoro.right, lavoro.bottom};
  const Geometria::Dimensione client = Geometria::Client(dpi, area);
  RECT esterno{0, 0, client.Larghezza, client.Altezza};
  ::AdjustWindowRectExForDpi(&esterno, Stile, FALSE, 0, dpi);
  const Geometria::Dimensione dimensione{esterno.right - esterno.left, esterno.bottom - esterno.top};
  const Geometria::Punto angolo = Geometria::Centra(area, dimensione);

  HWND hwnd = ::CreateWindowExW(0, NomeClasse, Titolo, Stile, angolo.X, angolo.Y, dimensione.Larghezza,
                                dimensione.Altezza, nullptr, nullptr, istanza, nullptr);
  // Without a display (wine) no top-level window exists; a probe shows nothing and goes on in a
  // message-only window, where its page runs headless.
  if (!hwnd && sonda_) {
    hwnd = ::CreateWindowExW(0, NomeClasse, Titolo, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, istanza, nullptr);
  }
  if (!hwnd) return 1;
  hwnd_ = hwnd;
  // Opened only once hwnd exists, since the wake-up posts to it; work queued earlier is woken by
  // Apri itself.
  coda_->Apri([hwnd] { ::PostMessageW(hwnd, MessaggioCoda, 0, 0); });
  // The update's install thread closes the window once the installer runs: by its handle, which
  // a late call finds destroyed rather than touching this object.
  Aggiornamenti::ImpostaAllaChiusura([hwnd] { ::PostMessageW(hwnd, WM_CLOSE, 0, 0); });
  contestoDelThread = &contesto_;

  ::ShowWindow(hwnd, SW_SHOWNORMAL);
  ::UpdateWindow(hwnd);
  // To the front without staying on top.
  ::SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ::SetWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ::SetForegroundWindow(hwnd);

  AvviaWebView();

  MSG messaggio;
  // GetMessageW returns -1 on error, so testing > 0 ends the loop on an error as well as on
  // WM_QUIT.
  while (::GetMessageW(&messaggio, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&messaggio);
    ::DispatchMessageW(&messaggio);
  }
  return codiceUscita_;
}

void Finestra::Chiudi() {
  if (HWND hwnd = hwnd_.load()) ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
}

void Finestra::Fatale(const std::string& testo) {
  codiceUscita_ = 1;
  // WM_CLOSE is posted only after the box is dismissed, so the window stays until the user
  // answers.
  servizi_.Messaggio(hwnd_.load(), Largo(testo), MB_ICONERROR);
  ::PostMessageW(hwnd_.load(), WM_CLOSE, 0, 0);
}

void Finestra::Attendi(int millisecondi, std::function<void()> poi) {
  // Each wait gets a fresh id, used both as the timer id and as the key in attese_; a negative
  // delay counts as 0.
  const UINT_PTR id = ++ultimaAttesa_;
  attese_[id] = std::move(poi);
  if (!::SetTimer(hwnd_.load(), id, static_cast<UINT>(millisecondi < 0 ? 0 : millisecondi), nullptr)) {
    attese_.erase(id);
    LanciaUltimoErrore("SetTimer");
  }
}

// Timers repeat, so it is killed first. The callback is then posted rather than run inside
// WM_TIMER, and an id already handled finds no entry and is ignored.
void Finestra::Scaduto(UINT_PTR id) {
  ::KillTimer(hwnd_.load(), id);
  const auto attesa = attese_.find(id);
  if (attesa == attese_.end()) return;
  contesto_.Post(std::move(attesa->second));
  attese_.erase(attesa);
}

LRESULT CALLBACK Finestra::ProceduraFinestra(HWND hwnd, UINT messaggio, WPARAM w, LPARAM l) noexcept {
  try {
    // Corrente picks the handler, so messages arriving before Esegui publishes the window, or
    // after Fine clears it, take the fallback below.
    if (Finestra* host = Corrente()) return host->Gestisci(hwnd, messaggio, w, l);
    // No host: only the steps that need none.
    if (messaggio == WM_DESTROY) {
      ::PostQuitMessage(0);
      return 0;
    }
    if (messaggio == WM_CLOSE) {
      ::DestroyWindow(hwnd);
      return 0;
    }
  } catch (...) {
    // Falls through: the system's default handling.
  }
  return ::DefWindowProcW(hwnd, messaggio, w, l);
}

LRESULT Finestra::Gestisci(HWND hwnd, UINT messaggio, WPARAM w, LPARAM l) {
  switch (messaggio) {
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    case WM_MOVE:
      if (controllo_) Verifica(controllo_->NotifyParentWindowPositionChanged());
      return ::DefWindowProcW(hwnd, messaggio, w, l);
    case WM_SIZE: {
      // A minimized window hides the control and leaves its bounds alone; otherwise the bounds
      // follow the whole client area.
      const bool ridotta = w == SIZE_MINIMIZED;
      if (controllo_) {
        Verifica(controllo_->put_IsVisible(ridotta ? FALSE : TRUE));
        RECT client;
        if (!ridotta && ::GetClientRect(hwnd, &client)) Verifica(controllo_->put_Bounds(client));
      }
      return 0;
    }
    case WM_SETFOCUS:
      if (controllo_) Verifica(controllo_->MoveFocus(Finestre::COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC));
      return 0;
    // The control is closed and released before DestroyWindow, whose WM_DESTROY posts the quit
    // that ends Esegui's loop.
    case WM_CLOSE:
      if (controllo_) controllo_->Close();  // a failure must not keep the window alive
      controllo_.reset();
      vista_.reset();
      ::DestroyWindow(hwnd);
      return 0;
    case WM_GETMINMAXINFO: {
      // Uses the window's own DPI, so at 192 dpi the minimum becomes 1800 x 1120.
      const Geometria::Dimensione minimo = Geometria::MinimoTraccia(static_cast<int>(::GetDpiForWindow(hwnd)));
      auto* info = reinterpret_cast<MINMAXINFO*>(l);
      info->ptMinTrackSize = {minimo.Larghezza, minimo.Altezza};
      return 0;
    }
    case WM_DPICHANGED: {
      const auto* suggerito = reinterpret_cast<const RECT*>(l);
      ::SetWindowPos(hwnd, nullptr, suggerito->left, suggerito->top, suggerito->right - suggerito->left,
                     suggerito->bottom - suggerito->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_TIMER:
      Scaduto(w);
      return 0;
    case MessaggioCoda:
      coda_->Svuota();
      return 0;
    default:
      return ::DefWindowProcW(hwnd, messaggio, w, l);
  }
}

}  // namespace torvin
