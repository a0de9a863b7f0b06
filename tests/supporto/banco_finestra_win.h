#pragma once
// A bench for window tests: the WebView2 stand-in, a page folder with ui.html, message boxes
// recorded instead of shown, processes recorded instead of started, and a watchdog that closes
// a window that would otherwise run for ever.

#include "engine/base/errori_win.h"
#include "host/finestra/finestra_win.h"
#include "supporto/cartella_prova.h"
#include "supporto/webview_finta_win.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace torvin::prova {

struct Scatola {
  std::wstring testo;
  UINT tipo;
};

// What the window shows for a failed start with this code: the system's text, or the code in
// hex where the system has none.
inline std::string Dettaglio(HRESULT esito) {
  char esadecimale[16];
  std::snprintf(esadecimale, sizeof esadecimale, "0x%08lX", static_cast<unsigned long>(esito));
  return TestoDiSistema(static_cast<DWORD>(esito)).value_or(esadecimale);
}

class Banco {
 public:
  WebViewFinta finta;
  CartellaProva pagina;
  std::vector<Scatola> scatole;
  int risposta = IDOK;  // what every message box answers
  std::vector<std::pair<std::wstring, std::wstring>> processi;
  Sonda::Tempi tempi{5, 2, 50};
  bool avvioFallisce = false;

  Banco() { pagina.File("ui.html", "<!doctype html>"); }

  Finestra::Servizi Servizi() {
    Finestra::Servizi servizi = Finestra::ServiziDelSistema();
    servizi.CreaAmbiente = finta.Creatore();
    servizi.Messaggio = [this](HWND, const std::wstring& testo, UINT tipo) {
      scatole.push_back({testo, tipo});
      return risposta;
    };
    servizi.AvviaProcesso = [this](const std::wstring& programma, const std::wstring& riga) {
      processi.emplace_back(programma, riga);
      if (avvioFallisce) throw std::runtime_error("avvio negato");
    };
    servizi.CartellaPagina = pagina.Percorso();
    servizi.TempiSonda = tempi;
    return servizi;
  }

  // The page says "quit" once it has loaded, after `prima` ran.
  void EsciDopo(std::function<void(VistaFinta&)> prima = nullptr) {
    finta.allaNavigazione = [prima](VistaFinta& vista) {
      if (prima) prima(vista);
      vista.InviaDallaPagina(LR"({"canale":"torvin","dato":"quit"})");
    };
  }
};

// Runs the window's loop; a window still open after `secondi` is closed and reported.
inline int EseguiEntro(Finestra& finestra, bool& scaduta, int secondi = 30) {
  std::mutex blocco;
  std::condition_variable fatto;
  bool finita = false;
  scaduta = false;
  std::thread guardia([&] {
    std::unique_lock<std::mutex> g(blocco);
    if (!fatto.wait_for(g, std::chrono::seconds(secondi), [&] { return finita; })) {
      scaduta = true;
      finestra.Chiudi();
    }
  });
  const int codice = finestra.Esegui();
  {
    std::lock_guard<std::mutex> g(blocco);
    finita = true;
  }
  fatto.notify_all();
  guardia.join();
  return codice;
}

}  // namespace torvin::prova
