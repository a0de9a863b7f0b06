// A stand-in for the WebView2 runtime's EmbeddedBrowserWebView.dll, for the loader's tests: its
// creation export records what it was given and completes as the test asks, including the
// ways a misbehaving runtime could (calling back and then failing, calling back twice).

#include "host/finestra/oggetto_com_win.h"
#include "host/finestra/webview2_win.h"

#include <windows.h>

#include <string>

namespace {

namespace wv = torvin::Finestre;

class AmbienteMinimo final : public torvin::OggettoCom<wv::ICoreWebView2Environment> {
 public:
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND, wv::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream*, int, LPCWSTR, LPCWSTR, IUnknown**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(IUnknown*, wv::EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(wv::EventRegistrationToken) override { return E_NOTIMPL; }
};

int comportamento = 0;
BOOL controlloIstanza = FALSE;
int tipoRuntime = -1;
std::wstring cartellaDati;
bool opzioniNulle = false;

}  // namespace

extern "C" {

// 0: completes once with an environment; 1: completes, then fails the call; 2: completes
// twice; 3: fails without completing.
__declspec(dllexport) void TorvinImpostaComportamento(int valore) { comportamento = valore; }

__declspec(dllexport) void TorvinLeggiChiamata(BOOL* istanza, int* tipo, const wchar_t** dati, BOOL* senzaOpzioni) {
  *istanza = controlloIstanza;
  *tipo = tipoRuntime;
  *dati = cartellaDati.c_str();
  *senzaOpzioni = opzioniNulle ? TRUE : FALSE;
}

__declspec(dllexport) HRESULT STDAPICALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    BOOL istanza, int tipo, PCWSTR dati, IUnknown* opzioni,
    wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* gestore) {
  controlloIstanza = istanza;
  tipoRuntime = tipo;
  cartellaDati = dati ? dati : L"";
  opzioniNulle = opzioni == nullptr;
  if (comportamento == 3) return E_ACCESSDENIED;
  auto* ambiente = new AmbienteMinimo;
  gestore->Invoke(S_OK, ambiente);
  if (comportamento == 2) gestore->Invoke(E_FAIL, nullptr);
  ambiente->Release();
  return comportamento == 1 ? E_UNEXPECTED : S_OK;
}

}  // extern "C"
