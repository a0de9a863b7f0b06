#include "host/finestra/caricatore_win.h"

#include "engine/base/risorse_win.h"
#include "engine/base/wine_win.h"
#include "host/chromium/chromium_win.h"
#include "engine/base/eseguibile_win.h"
#include "host/finestra/gestore_com_win.h"

#include <windows.h>

#include <memory>
#include <optional>
#include <vector>

namespace torvin::Caricatore {

// How a WebView2 runtime is found and started without the SDK's loader, as the public
// documentation of the runtime's distribution and the open loaders written from it describe:
//
// - A WebView2Loader.dll placed beside the executable does the whole job through its export
//   CreateCoreWebView2EnvironmentWithOptions(browser folder, user-data folder, options, handler).
//   It is loaded by full path only, never through the DLL search path.
// - Else the Evergreen runtime. Its updater records the folder of the installed version in the
//   string value "EBWebView" of SOFTWARE\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-
//   8BDF-00C3A9A7E4C5} (the stable channel), in the 32-bit view of the registry: under HKLM when
//   it was installed for the machine, under HKCU when installed by the user without elevation.
//   That folder holds EBWebView\x64\EmbeddedBrowserWebView.dll, whose export
//   CreateWebViewEnvironmentWithOptionsInternal(check for a running instance, runtime kind
//   0 = installed, user-data folder, options, handler) creates the environment; the SDK's own
//   loader is a thin wrapper around this call.
//
// The runtime module stays loaded for the life of the process: the environment's code lives in it.

namespace {

using Finestre::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;
using Finestre::ICoreWebView2Environment;

// The first parameter is a C++ bool; a BOOL carries the same low byte in the register.
using FunzioneInterna = HRESULT(STDAPICALLTYPE*)(BOOL controllaIstanza, int tipoRuntime, PCWSTR cartellaDati,
                                                 IUnknown* opzioni,
                                                 ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* gestore);

constexpr wchar_t ChiaveStato[] = L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr int RuntimeInstallato = 0;

HMODULE CaricaPerPercorso(const std::wstring& percorso) {
  if (percorso.empty() || ::GetFileAttributesW(percorso.c_str()) == INVALID_FILE_ATTRIBUTES) return nullptr;
  // Its own folder first for the module's dependencies.
  return ::LoadLibraryExW(percorso.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

std::optional<std::wstring> CartellaRegistrata(HKEY radice) {
  UnicaChiave chiave;
  if (::RegOpenKeyExW(radice, ChiaveStato, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, chiave.put()) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  DWORD byte = 0;
  if (::RegGetValueW(chiave.get(), nullptr, L"EBWebView", RRF_RT_REG_SZ, nullptr, nullptr, &byte) != ERROR_SUCCESS ||
      byte < sizeof(wchar_t)) {
    return std::nullopt;
  }
  std::wstring valore(byte / sizeof(wchar_t), L'\0');
  if (::RegGetValueW(chiave.get(), nullptr, L"EBWebView", RRF_RT_REG_SZ, nullptr, valore.data(), &byte) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  valore.resize(::wcsnlen(valore.c_str(), valore.size()));
  while (!valore.empty() && (valore.back() == L'\\' || valore.back() == L'/')) valore.pop_back();
  if (valore.empty()) return std::nullopt;
  return valore;
}

// The handler the runtime sees: it forwards to the caller's exactly once, and never when the
// creation call itself failed, even if the runtime called back before returning the failure.
struct Inoltro {
  Com<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> destinatario;
  bool dentroLaChiamata = true;
  std::optional<std::pair<HRESULT, Com<ICoreWebView2Environment>>> anticipato;

  // Empties `destinatario` before the call: a second delivery finds nobody to deliver to.
  void Consegna(HRESULT esito, const Com<ICoreWebView2Environment>& ambiente) {
    if (!destinatario) return;
    const auto gestore = std::move(destinatario);
    gestore->Invoke(esito, ambiente.get());
  }
};

Com<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> Adattatore(const std::shared_ptr<Inoltro>& inoltro) {
  return Gestore<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::Crea(
      [inoltro](HRESULT esito, ICoreWebView2Environment* creato) -> HRESULT {
        // As the SDK's loader does, hand over the environment interface itself.
        Com<ICoreWebView2Environment> ambiente;
        if (creato && FAILED(creato->QueryInterface(ICoreWebView2Environment::Iid, ambiente.put_void()))) {
          esito = E_NOINTERFACE;
          ambiente.reset();
        }
        if (inoltro->dentroLaChiamata) {
          if (!inoltro->anticipato) inoltro->anticipato.emplace(esito, ambiente);
        } else {
          inoltro->Consegna(esito, ambiente);
        }
        return S_OK;
      });
}

template <typename Chiamata>
HRESULT ChiamaUnaVolta(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* gestore, Chiamata chiamata) {
  auto inoltro = std::make_shared<Inoltro>();
  inoltro->destinatario = Com<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::Copia(gestore);
  const HRESULT esito = chiamata(Adattatore(inoltro).get());
  inoltro->dentroLaChiamata = false;
  if (FAILED(esito)) {
    inoltro->destinatario.reset();
    return esito;
  }
  if (inoltro->anticipato) inoltro->Consegna(inoltro->anticipato->first, inoltro->anticipato->second);
  return esito;
}

}  // namespace

HRESULT CreaAmbiente(const std::wstring& cartellaDati, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* gestore) {
  if (!gestore) return E_POINTER;

  const std::wstring cartella = CartellaEseguibile();
  if (!cartella.empty()) {
    if (HMODULE caricatore = CaricaPerPercorso(cartella + L"\\WebView2Loader.dll")) {
      if (const auto crea = reinterpret_cast<Finestre::FunzioneCreaAmbiente>(
              reinterpret_cast<void*>(::GetProcAddress(caricatore, "CreateCoreWebView2EnvironmentWithOptions")))) {
        return ChiamaUnaVolta(gestore, [&](auto* adattatore) {
          return crea(nullptr, cartellaDati.c_str(), nullptr, adattatore);
        });
      }
      ::FreeLibrary(caricatore);
    }
  }

  for (HKEY radice : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    const auto versione = CartellaRegistrata(radice);
    if (!versione) continue;
    HMODULE runtime = CaricaPerPercorso(*versione + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
    if (!runtime) continue;
    const auto crea = reinterpret_cast<FunzioneInterna>(
        reinterpret_cast<void*>(::GetProcAddress(runtime, "CreateWebViewEnvironmentWithOptionsInternal")));
    if (!crea) {
      ::FreeLibrary(runtime);
      continue;
    }
    return ChiamaUnaVolta(gestore, [&](auto* adattatore) {
      return crea(TRUE, RuntimeInstallato, cartellaDati.c_str(), nullptr, adattatore);
    });
  }
  return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}

HRESULT CreaAmbienteDelProgramma(const std::wstring& cartellaDati,
                                 ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* gestore) {
  const HRESULT esito = CreaAmbiente(cartellaDati, gestore);
  if (esito != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || !SottoWine()) return esito;
  return Chromium::CreaAmbiente(cartellaDati, gestore, Chromium::OpzioniDelProcesso());
}

}  // namespace torvin::Caricatore
