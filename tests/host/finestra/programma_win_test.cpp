// The program's modes as the command line chooses them, with the window's stand-ins.

#include "host/programma.h"
#include "host/programma_win.h"
#include "supporto/banco_finestra_win.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

using prova::Banco;

// Runs Main with the bench's services, calling EsciDopo on the bench first on every run made here.
int Avvia(Banco& banco, const std::vector<std::string>& argomenti) {
  banco.EsciDopo();
  return Programma::Main(argomenti, banco.Servizi());
}

TEST(ProgrammaModi, OnlyTheExactSelfTestOptionRunsTheSelfTest) {
  // Only a first argument of exactly --collaudo selects the self-test, whatever follows it; the
  // self-test exits 1 and creates no web environment.
  for (const auto& argomenti : std::vector<std::vector<std::string>>{{"--collaudo"}, {"--collaudo", "r.txt", "--sonda"}}) {
    Banco banco;
    EXPECT_EQ(Avvia(banco, argomenti), 1);  // no checks in this build: never a pass
    EXPECT_EQ(banco.finta.ambientiCreati, 0);
  }
  // Other spellings, and --sonda without both a script and an output path, take the normal window
  // path: one environment, exit 0 and no scripts run.
  for (const auto& argomenti : std::vector<std::vector<std::string>>{
           {}, {"--Collaudo"}, {"-collaudo"}, {"--COLLAUDO"}, {"--sonda", "a.js"}, {"--sonda"}, {"-sonda", "a", "b"}}) {
    Banco banco;
    EXPECT_EQ(Avvia(banco, argomenti), 0);
    EXPECT_EQ(banco.finta.ambientiCreati, 1) << (argomenti.empty() ? "" : argomenti[0]);
    EXPECT_TRUE(banco.finta.scriptEseguiti.empty());
  }
}

TEST(ProgrammaModi, AnUnreadableScriptWritesTheReasonAndOpensNoWindow) {
  Banco banco;
  const std::string uscita = banco.pagina.File("uscita.txt");
  // Both a missing file and the page's own path count as unreadable code.
  for (const std::string& codice : {banco.pagina.File("manca.js"), banco.pagina.Percorso()}) {
    // The longer old content checks that the error message replaces the whole file rather than
    // overwriting only its start.
    File::Scrivi(uscita, "vecchio contenuto piu lungo");
    EXPECT_EQ(Avvia(banco, {"--sonda", codice, uscita}), 1);
    const std::string testo = File::Leggi(uscita).value_or("");
    EXPECT_EQ(testo.rfind("ERRORE: non leggo il codice: ", 0), 0u) << testo;
    // The reason follows the fixed prefix, so the text must be longer than the prefix alone.
    EXPECT_GT(testo.size(), std::string("ERRORE: non leggo il codice: ").size());
    EXPECT_EQ(testo.find("vecchio"), std::string::npos);
  }
  EXPECT_EQ(banco.finta.ambientiCreati, 0);
}

TEST(ProgrammaModi, TheProbeRunsTheScriptWithoutItsByteOrderMark) {
  Banco banco;
  const std::string codice = banco.pagina.File("sonda.js");
  const std::string uscita = banco.pagina.File("uscita.txt");
  // The script file starts with a UTF-8 byte order mark.
  File::Scrivi(codice, "\xEF\xBB\xBFreturn '\xC3\xA8';");
  banco.finta.pagina = [](const std::wstring& script) -> prova::RisultatoScript {
    // The fake page answers only the window.__sonda read, with a JSON string, and returns null for
    // anything else.
    return {S_OK, script == L"window.__sonda" ? L"\"\\u00e8\"" : L"null"};
  };
  // Arguments after the output path are ignored.
  EXPECT_EQ(Programma::Main({"--sonda", codice, uscita, "ignorato"}, banco.Servizi()), 0);
  ASSERT_FALSE(banco.finta.scriptEseguiti.empty());
  // The first script run is the code with its mark removed, wrapped by Sonda::ScriptAvvolto.
  EXPECT_EQ(Stretto(banco.finta.scriptEseguiti[0]), Sonda::ScriptAvvolto("return '\xC3\xA8';"));
  // The output is the decoded result as UTF-8, preceded by a byte order mark.
  EXPECT_EQ(File::Leggi(uscita).value_or(""), "\xEF\xBB\xBF\xC3\xA8");
}

}  // namespace
}  // namespace torvin
