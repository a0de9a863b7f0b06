#pragma once
// One running Chromium as the WebView2 stand-in sees it: its pipe, the protocol session on it
// and the page. Everything here runs on the thread that started it (the UI thread); what comes
// down the pipe is read on a thread of its own and handed over through a message-only window,
// so that replies and events reach the UI thread from its message loop, like WebView2's own.

#include "engine/base/risorse_win.h"
#include "host/chromium/cdp.h"
#include "host/chromium/chromium.h"
#include "host/chromium/pagina_cdp.h"
#include "host/finestra/webview2_win.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace torvin::Chromium {

class Browser : public std::enable_shared_from_this<Browser> {
 public:
  struct Lancio {
    std::wstring Shell;        // /bin/sh as a Windows path
    std::wstring RigaComando;  // the whole command, quoted for CreateProcessW
    std::wstring FifoComandi;  // the run's FIFOs as Windows paths
    std::wstring FifoRisposte;
    std::wstring Cartella;     // the run's folder, removed here when the shell never ran
  };

  // Starts Chromium; `pronto` runs later on this thread: with no failure once Chromium has
  // answered over the pipe, else with the failure's code and text.
  static std::shared_ptr<Browser> Avvia(Lancio lancio,
                                        std::function<void(HRESULT esito, const std::string& perche)> pronto);
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  Cdp::Sessione& Sessione() { return sessione_; }
  Cdp::Pagina& Pagina() { return pagina_; }
  const std::string& Versione() const { return versione_; }

  // Runs the work later on this thread, from the message loop.
  void Rimanda(std::function<void()> lavoro);
  // Closes the command pipe: Chromium sees it end and quits. Later commands fail.
  void Chiudi();
  bool Finito() const { return sessione_.Chiusa(); }

 private:
  struct Stato;
  Browser();
  static LRESULT CALLBACK Procedura(HWND hwnd, UINT messaggio, WPARAM w, LPARAM l);
  static void Leggi(std::shared_ptr<Stato> stato, Lancio lancio);
  void Aperto(UnicoHandle comandi);
  void Svuota();
  void Scrivi(const std::string& byte);
  void Fine(HRESULT esito, const std::string& perche);

  std::shared_ptr<Stato> stato_;
  HWND finestra_ = nullptr;
  UnicoHandle comandi_;
  Cdp::Sessione sessione_;
  Cdp::Pagina pagina_;
  std::function<void(HRESULT, const std::string&)> pronto_;
  std::string versione_;
};

// The WebView2 environment over a browser that has answered (webview_chromium_win.cpp).
// `finestra`: Chromium shows the page in an app window that takes the host window's place.
Com<Finestre::ICoreWebView2Environment> NuovoAmbiente(std::shared_ptr<Browser> browser, bool finestra);

}  // namespace torvin::Chromium
