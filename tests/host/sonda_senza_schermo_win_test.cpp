// Without a display wine creates no top-level window: the window cannot open, but a probe still
// runs, in a message-only window, with the WebView2 stand-in.

#include "supporto/banco_finestra_win.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace torvin {
namespace {

TEST(SondaSenzaSchermo, TheWindowCannotOpenButAProbeRunsAndAnswers) {
  if (::GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) != 0) GTEST_SKIP() << "c'è uno schermo";

  {
    prova::Banco banco;
    Finestra host(banco.Servizi());
    bool scaduta;
    EXPECT_EQ(prova::EseguiEntro(host, scaduta, 10), 1);
    EXPECT_FALSE(scaduta);
    EXPECT_EQ(banco.finta.ambientiCreati, 0);
  }

  prova::Banco banco;
  banco.finta.pagina = [](const std::wstring& script) -> prova::RisultatoScript {
    return {S_OK, script == L"window.__sonda" ? L"\"2\"" : L"null"};
  };
  const std::string uscita = banco.pagina.Sotto("uscita.txt");
  Finestra host(banco.Servizi());
  host.ImpostaSonda("return 1 + 1;", uscita);
  bool scaduta;
  EXPECT_EQ(prova::EseguiEntro(host, scaduta, 30), 0);
  EXPECT_FALSE(scaduta);
  EXPECT_EQ(banco.finta.ambientiCreati, 1);
  EXPECT_EQ(File::Leggi(uscita).value_or(""), "\xEF\xBB\xBF" "2");
  EXPECT_TRUE(banco.scatole.empty());
}

}  // namespace
}  // namespace torvin
