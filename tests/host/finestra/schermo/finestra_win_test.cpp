// The native window and its UI-thread context, with the WebView2 stand-in behind it.

#include "host/finestra/geometria.h"
#include "supporto/banco_finestra_win.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace torvin {
namespace {

using prova::Banco;
using prova::VistaFinta;

struct Misure {
  RECT finestra{};
  RECT client{};
  RECT area{};
  std::wstring classe;
  std::wstring titolo;
  MINMAXINFO minimo{};
  bool visibile = false;
};

Misure Misura(Banco& banco, std::function<UINT()> dpi) {
  Misure misure;
  banco.EsciDopo([&](VistaFinta&) {
    const HWND hwnd = Finestra::Corrente()->Hwnd();
    ::GetWindowRect(hwnd, &misure.finestra);
    ::GetClientRect(hwnd, &misure.client);
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &misure.area, 0);
    wchar_t testo[64];
    ::GetClassNameW(hwnd, testo, 64);
    misure.classe = testo;
    ::GetWindowTextW(hwnd, testo, 64);
    misure.titolo = testo;
    ::SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&misure.minimo));
    misure.visibile = ::IsWindowVisible(hwnd);
  });
  Finestra::Servizi servizi = banco.Servizi();
  if (dpi) servizi.Dpi = dpi;
  Finestra host(servizi);
  bool scaduta;
  EXPECT_EQ(prova::EseguiEntro(host, scaduta), 0);
  EXPECT_FALSE(scaduta);
  return misure;
}

Geometria::Rettangolo Area(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

TEST(Finestra, CreatedSizedAndCentredAtTheSystemDpi) {
  Banco banco;
  const Misure m = Misura(banco, nullptr);
  EXPECT_EQ(m.classe, L"TorvinLustrexFinestra");
  EXPECT_EQ(m.titolo, L"Torvin Lustrex");
  EXPECT_TRUE(m.visibile);
  const UINT dpi = ::GetDpiForSystem();
  const auto client = Geometria::Client(dpi, Area(m.area));
  EXPECT_EQ(m.client.right - m.client.left, client.Larghezza);
  EXPECT_EQ(m.client.bottom - m.client.top, client.Altezza);
  const auto angolo = Geometria::Centra(Area(m.area), {m.finestra.right - m.finestra.left, m.finestra.bottom - m.finestra.top});
  EXPECT_EQ(m.finestra.left, angolo.X);
  EXPECT_EQ(m.finestra.top, angolo.Y);
  const auto minimo = Geometria::MinimoTraccia(static_cast<int>(dpi));
  EXPECT_EQ(m.minimo.ptMinTrackSize.x, minimo.Larghezza);
  EXPECT_EQ(m.minimo.ptMinTrackSize.y, minimo.Altezza);
}

TEST(Finestra, SizedForTheDpiItIsGiven) {
  for (const UINT dpi : {96u, 144u}) {
    Banco banco;
    const Misure m = Misura(banco, [dpi] { return dpi; });
    const auto client = Geometria::Client(dpi, Area(m.area));
    RECT esterno{0, 0, client.Larghezza, client.Altezza};
    ::AdjustWindowRectExForDpi(&esterno, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, FALSE, 0, dpi);
    const Geometria::Dimensione dimensione{esterno.right - esterno.left, esterno.bottom - esterno.top};
    EXPECT_EQ(m.finestra.right - m.finestra.left, dimensione.Larghezza) << dpi;
    EXPECT_EQ(m.finestra.bottom - m.finestra.top, dimensione.Altezza) << dpi;
    const auto angolo = Geometria::Centra(Area(m.area), dimensione);
    EXPECT_EQ(m.finestra.left, angolo.X) << dpi;
    EXPECT_EQ(m.finestra.top, angolo.Y) << dpi;
    if (m.area.right - m.area.left >= 1750 && m.area.bottom - m.area.top >= 1200) {
      EXPECT_EQ(client.Larghezza, dpi == 144 ? 1650 : 1100);
      EXPECT_EQ(client.Altezza, dpi == 144 ? 1110 : 740);
    }
  }
}

TEST(Finestra, WorkFromAnotherThreadRunsOnTheUiThreadInOrder) {
  Banco banco;
  std::vector<int> ordine;
  std::vector<DWORD> thread;
  const DWORD ui = ::GetCurrentThreadId();
  bool inline_ = false;
  bool inviato = false;
  std::thread altro;
  Finestra host(banco.Servizi());
  bool installato = false;
  bool altroSenza = false;
  banco.finta.allaNavigazione = [&](VistaFinta&) {
    installato = Finestra::Contesto::DelThread() == &host.ContestoUi();
    host.ContestoUi().Send([&] { inline_ = true; });  // on the UI thread: at once
    altro = std::thread([&] {
      altroSenza = Finestra::Contesto::DelThread() == nullptr;
      for (int i = 0; i < 3; ++i) {
        host.ContestoUi().Post([&, i] {
          ordine.push_back(i);
          thread.push_back(::GetCurrentThreadId());
          if (i == 1) throw std::runtime_error("fallisce");
        });
      }
      host.ContestoUi().Send([&] { thread.push_back(::GetCurrentThreadId()); });
      inviato = ordine.size() == 3;  // Send returned after its work, so after the posts
      host.Chiudi();
    });
  };
  bool scaduta;
  EXPECT_EQ(prova::EseguiEntro(host, scaduta), 0);
  altro.join();
  EXPECT_FALSE(scaduta);
  EXPECT_TRUE(installato);
  EXPECT_TRUE(altroSenza);
  EXPECT_EQ(Finestra::Contesto::DelThread(), nullptr);
  EXPECT_TRUE(inline_);
  EXPECT_TRUE(inviato);
  EXPECT_EQ(ordine, (std::vector<int>{0, 1, 2}));
  ASSERT_EQ(thread.size(), 4u);
  for (const DWORD id : thread) EXPECT_EQ(id, ui);
}

TEST(Finestra, AModalLoopInsideQueuedWorkDoesNotRunLaterWorkInsideIt) {
  Banco banco;
  std::vector<std::string> passi;
  Finestra host(banco.Servizi());
  banco.finta.allaNavigazione = [&](VistaFinta&) {
    host.ContestoUi().Post([&] {
      passi.push_back("A inizio");
      host.ContestoUi().Post([&] { passi.push_back("B"); });
      // A modal loop of our own (as a message box runs): it dispatches the queue's wake-up.
      const DWORD fine = ::GetTickCount() + 200;
      MSG messaggio;
      while (::GetTickCount() < fine) {
        while (::PeekMessageW(&messaggio, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&messaggio);
        ::Sleep(5);
      }
      passi.push_back("A fine");
      host.ContestoUi().Post([&] { host.Chiudi(); });
    });
  };
  bool scaduta;
  EXPECT_EQ(prova::EseguiEntro(host, scaduta), 0);
  EXPECT_EQ(passi, (std::vector<std::string>{"A inizio", "A fine", "B"}));
}

TEST(Finestra, ClosingBeforeTheControllerExistsEndsWithZero) {
  Banco banco;
  Finestra::Servizi servizi = banco.Servizi();
  // A runtime that never answers: the window closes while it waits.
  servizi.CreaAmbiente = [](const std::wstring&, Finestre::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*) {
    return S_OK;
  };
  Finestra host(servizi);
  std::thread altro([&] {
    while (!host.Hwnd()) ::Sleep(5);
    ::PostMessageW(host.Hwnd(), WM_CLOSE, 0, 0);
  });
  bool scaduta;
  EXPECT_EQ(prova::EseguiEntro(host, scaduta), 0);
  altro.join();
  EXPECT_FALSE(scaduta);
  EXPECT_EQ(banco.finta.chiusure, 0);
  EXPECT_FALSE(::IsWindow(host.Hwnd()));

  // Work sent after the loop has ended does not wait for ever.
  bool eseguito = false;
  std::thread tardi([&] { host.ContestoUi().Send([&] { eseguito = true; }); });
  tardi.join();
  EXPECT_FALSE(eseguito);
}

TEST(Finestra, FatalErrorShowsTheBoxThenClosesWithOne) {
  Banco banco;
  Finestra host(banco.Servizi());
  banco.finta.allaNavigazione = [&](VistaFinta&) { host.Fatale("qualcosa non va"); };
  bool scaduta;
  EXPECT_EQ(prova::EseguiEntro(host, scaduta), 1);
  ASSERT_EQ(banco.scatole.size(), 1u);
  EXPECT_EQ(banco.scatole[0].testo, L"qualcosa non va");
  EXPECT_EQ(banco.scatole[0].tipo, static_cast<UINT>(MB_ICONERROR));
}

TEST(Finestra, AClassThatCannotBeRegisteredEndsWithOneAndNoBox) {
  WNDCLASSEXW occupata{};
  occupata.cbSize = sizeof occupata;
  occupata.lpfnWndProc = ::DefWindowProcW;
  occupata.hInstance = ::GetModuleHandleW(nullptr);
  occupata.lpszClassName = L"TorvinLustrexFinestra";
  ASSERT_TRUE(::RegisterClassExW(&occupata));
  Banco banco;
  Finestra host(banco.Servizi());
  bool scaduta;
  EXPECT_EQ(prova::EseguiEntro(host, scaduta), 1);
  ::UnregisterClassW(L"TorvinLustrexFinestra", ::GetModuleHandleW(nullptr));
  EXPECT_TRUE(banco.scatole.empty());
  EXPECT_EQ(banco.finta.ambientiCreati, 0);
}

}  // namespace
}  // namespace torvin
