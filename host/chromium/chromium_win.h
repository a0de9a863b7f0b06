#pragma once
// Under wine, where no WebView2 runtime exists, the WebView2 environment is a Chromium started
// and driven through the DevTools protocol (chromium.h): the window host talks to it through
// the same interfaces and cannot tell it from the real runtime.

#include "host/finestra/webview2_win.h"

#include <string>

namespace torvin::Chromium {

struct Opzioni {
  bool Sonda = false;      // the process is a probe (--sonda): headless is allowed without a display
  std::string Display;     // empty: no X display
  std::string Xauthority;
};
// From this process's command line and environment.
Opzioni OpzioniDelProcesso();

// As CreateCoreWebView2EnvironmentWithOptions: either the handler is invoked exactly once,
// later, on this thread, or the call fails and the handler is never invoked. With a display
// Chromium opens an app window; without one only a probe may run it headless. Without a
// display outside a probe, or without Chromium: HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), as
// when no runtime is found.
HRESULT CreaAmbiente(const std::wstring& cartellaDati,
                     Finestre::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* gestore, const Opzioni& opzioni);

}  // namespace torvin::Chromium
