// Finding and starting the installed WebView2 runtime. One test, because it changes the
// user's registry: no other test may look for a runtime meanwhile.

#include "engine/base/errori_win.h"
#include "engine/base/unicode_win.h"
#include "host/finestra/caricatore_win.h"
#include "engine/base/eseguibile_win.h"
#include "host/finestra/gestore_com_win.h"
#include "supporto/banco_finestra_win.h"

#include <gtest/gtest.h>


namespace torvin {
namespace {

using namespace Finestre;

constexpr wchar_t Chiave[] = L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

TEST(Caricatore, WithoutARuntimeTheWindowFailsAndARegisteredOneCompletesExactlyOnce) {
  ::RegDeleteTreeW(HKEY_CURRENT_USER, Chiave);

  {
    prova::Banco banco;
    Finestra::Servizi servizi = banco.Servizi();
    servizi.CreaAmbiente = Caricatore::CreaAmbiente;
    Finestra host(servizi);
    bool scaduta;
    EXPECT_EQ(prova::EseguiEntro(host, scaduta), 1);
    ASSERT_EQ(banco.scatole.size(), 1u);
    EXPECT_EQ(Stretto(banco.scatole[0].testo), "Il componente WebView2 non si \xC3\xA8 avviato.\n\n" +
                                                   prova::Dettaglio(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)));
  }

  // The stand-in runtime built beside the tests, registered as a per-user install.
  const std::wstring cartella = CartellaEseguibile() + L"\\runtime_finto";
  const std::wstring dll = cartella + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
  UnicoModulo modulo(::LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  ASSERT_TRUE(modulo) << Stretto(dll);
  const auto imposta = reinterpret_cast<void (*)(int)>(
      reinterpret_cast<void*>(::GetProcAddress(modulo.get(), "TorvinImpostaComportamento")));
  const auto leggi = reinterpret_cast<void (*)(BOOL*, int*, const wchar_t**, BOOL*)>(
      reinterpret_cast<void*>(::GetProcAddress(modulo.get(), "TorvinLeggiChiamata")));
  ASSERT_TRUE(imposta && leggi);

  UnicaChiave chiave;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, Chiave, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr,
                              chiave.put(), nullptr),
            ERROR_SUCCESS);
  const std::wstring valore = cartella + L"\\";
  ASSERT_EQ(::RegSetValueExW(chiave.get(), L"EBWebView", 0, REG_SZ, reinterpret_cast<const BYTE*>(valore.c_str()),
                             static_cast<DWORD>((valore.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);

  struct Caso {
    int comportamento;
    HRESULT esito;
    int chiamate;
  };
  const Caso casi[] = {
      {0, S_OK, 1},            // completes once
      {1, E_UNEXPECTED, 0},    // called back, then failed: the failure wins, no callback
      {2, S_OK, 1},            // called back twice: only the first counts
      {3, E_ACCESSDENIED, 0},  // failed outright
  };
  for (const auto& c : casi) {
    imposta(c.comportamento);
    int chiamate = 0;
    HRESULT visto = E_PENDING;
    bool conAmbiente = false;
    const auto gestore = Gestore<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::Crea(
        [&](HRESULT esito, ICoreWebView2Environment* ambiente) {
          ++chiamate;
          visto = esito;
          conAmbiente = ambiente != nullptr;
          return S_OK;
        });
    EXPECT_EQ(Caricatore::CreaAmbiente(L"C:\\dati utente\\WebView2", gestore.get()), c.esito) << c.comportamento;
    EXPECT_EQ(chiamate, c.chiamate) << c.comportamento;
    if (c.chiamate) {
      EXPECT_EQ(visto, S_OK);
      EXPECT_TRUE(conAmbiente);
    }
    BOOL istanza = FALSE;
    int tipo = -1;
    const wchar_t* dati = nullptr;
    BOOL senzaOpzioni = FALSE;
    leggi(&istanza, &tipo, &dati, &senzaOpzioni);
    EXPECT_TRUE(istanza);
    EXPECT_EQ(tipo, 0);
    EXPECT_STREQ(dati, L"C:\\dati utente\\WebView2");
    EXPECT_TRUE(senzaOpzioni);
  }

  chiave.reset();
  EXPECT_EQ(::RegDeleteTreeW(HKEY_CURRENT_USER, Chiave), ERROR_SUCCESS);
}

}  // namespace
}  // namespace torvin
