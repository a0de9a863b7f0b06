#pragma once
// Starts a WebView2 environment without the SDK's loader library.

#include "host/finestra/webview2_win.h"

#include <string>

namespace torvin::Caricatore {

// Creates the environment with the given user-data folder and no options. Either the call
// succeeds and the handler is invoked exactly once (by the runtime, on this thread), or the call
// fails with an HRESULT and the handler is never invoked. No runtime found:
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND).
HRESULT CreaAmbiente(const std::wstring& cartellaDati,
                     Finestre::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* gestore);

// The program's choice: the runtime; when none is found and the program runs under wine,
// Chromium driven through the DevTools protocol in its place (chromium_win.h).
HRESULT CreaAmbienteDelProgramma(const std::wstring& cartellaDati,
                                 Finestre::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* gestore);

}  // namespace torvin::Caricatore
