#pragma once
// A bench for window tests: the WebView2 stand-in, a page folder with ui.html, message boxes
// recorded instead of shown, processes recorded instead of started, and a watchdog that closes
// a window that would otherwise run for ever.

#include "engine/file.h"
#include "engine/unicode_win.h"
#include "host/finestra_win.h"
#include "supporto/webview_finta_win.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace torvin::prova {

struct Scatola {
  std::wstring testo;
  UINT tipo;
};

// A fresh folder under the temporary folder, removed with its files at the end.
class CartellaTemporanea {
 public:
  CartellaTemporanea() {
    wchar_t temp[MAX_PATH + 1];
    ::GetTempPathW(MAX_PATH + 1, temp);
    static int numero = 0;
    percorso_ = Stretto(temp) + "torvin-prova-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++numero);
    File::CreaCartelle(percorso_);
  }
  ~CartellaTemporanea() {
    WIN32_FIND_DATAW dati;
    const HANDLE ricerca = ::FindFirstFileW(Largo(percorso_ + "\\*").c_str(), &dati);
    if (ricerca != INVALID_HANDLE_VALUE) {
      do {
        if (!(dati.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ::DeleteFileW(Largo(percorso_ + "\\" + Stretto(dati.cFileName)).c_str());
      } while (::FindNextFileW(ricerca, &dati));
      ::FindClose(ricerca);
    }
    ::RemoveDirectoryW(Largo(percorso_).c_str());
  }
  const std::string& Percorso() const { return percorso_; }
  std::string File(const std::string& nome) const { return percorso_ + "\\" + nome; }

 private:
  std::string percorso_;
};

class Banco {
 public:
  WebViewFinta finta;
  CartellaTemporanea pagina;
  std::vector<Scatola> scatole;
  int risposta = IDOK;  // what every message box answers
  std::vector<std::pair<std::wstring, std::wstring>> processi;
  Sonda::Tempi tempi{5, 2, 50};
  bool avvioFallisce = false;

  Banco() { File::Scrivi(pagina.File("ui.html"), "<!doctype html>"); }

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
