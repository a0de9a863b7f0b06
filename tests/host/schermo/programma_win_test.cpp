// The program's modes as the command line chooses them, with the window's stand-ins.

#include "engine/base/unicode_win.h"
#include "host/programma.h"
#include "host/programma_win.h"
#include "supporto/banco_finestra_win.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

using prova::Banco;

// The self-test's stand-in: records the report paths it was given and answers with `codice`.
struct CollaudoFinto {
  // Every report path the self-test callable received, in call order; each call returns codice.
  std::vector<std::string> rapporti;
  int codice = 0;
  Programma::Autoverifica Funzione() {
    // The callable captures this, so the CollaudoFinto must outlive every call to it.
    return [this](const std::string& rapporto) {
      rapporti.push_back(rapporto);
      return codice;
    };
  }
};

int Avvia(Banco& banco, const std::vector<std::string>& argomenti, CollaudoFinto* collaudo = nullptr) {
  banco.EsciDopo();
  // Without a CollaudoFinto a local one answering 0 is used, so such runs record no report path
  // anywhere visible to the test.
  CollaudoFinto nessuno;
  return Programma::Main(argomenti, banco.Servizi(), (collaudo ? collaudo : &nessuno)->Funzione());
}

// An exact "--collaudo" first returns the self-test's own code and passes the default or given
// report path, even when "--sonda" follows. It creates no environment. Any other first argument
// opens the window instead, with one environment and no script run.
TEST(ProgrammaModi, OnlyTheExactSelfTestOptionRunsTheSelfTest) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> casi = {
      {{"--collaudo"}, "collaudo.txt"}, {{"--collaudo", "r.txt", "--sonda"}, "r.txt"}};
  for (const auto& [argomenti, rapporto] : casi) {
    for (const int codice : {0, 1}) {
      Banco banco;
      CollaudoFinto collaudo;
      collaudo.codice = codice;
      EXPECT_EQ(Avvia(banco, argomenti, &collaudo), codice);
      EXPECT_EQ(collaudo.rapporti, std::vector<std::string>{rapporto});
      EXPECT_EQ(banco.finta.ambientiCreati, 0);
    }
  }
  for (const auto& argomenti : std::vector<std::vector<std::string>>{
           {}, {"--Collaudo"}, {"-collaudo"}, {"--COLLAUDO"}, {"--sonda", "a.js"}, {"--sonda"}, {"-sonda", "a", "b"}}) {
    Banco banco;
    CollaudoFinto collaudo;
    EXPECT_EQ(Avvia(banco, argomenti, &collaudo), 0);
    EXPECT_TRUE(collaudo.rapporti.empty());
    EXPECT_EQ(banco.finta.ambientiCreati, 1) << (argomenti.empty() ? "" : argomenti[0]);
    EXPECT_TRUE(banco.finta.scriptEseguiti.empty());
  }
}

TEST(ProgrammaModi, AnUnreadableScriptWritesTheReasonAndOpensNoWindow) {
  Banco banco;
  const std::string uscita = banco.pagina.Sotto("uscita.txt");
  // Both a missing file and a directory fail to read, and each run returns 1.
  for (const std::string& codice : {banco.pagina.Sotto("manca.js"), banco.pagina.Percorso()}) {
    // Prefilled with longer text so the check below proves the error replaces the whole file
    // rather than overwriting its start.
    File::Scrivi(uscita, "vecchio contenuto piu lungo");
    EXPECT_EQ(Avvia(banco, {"--sonda", codice, uscita}), 1);
    const std::string testo = File::Leggi(uscita).value_or("");
    EXPECT_EQ(testo.rfind("ERRORE: non leggo il codice: ", 0), 0u) << testo;
    EXPECT_GT(testo.size(), std::string("ERRORE: non leggo il codice: ").size());
    EXPECT_EQ(testo.find("vecchio"), std::string::npos);
  }
  EXPECT_EQ(banco.finta.ambientiCreati, 0);
}

// The UTF-8 byte order mark on disk must be absent from the wrapped script, and the fourth
// argument is ignored. The page's JSON-escaped answer is written back as UTF-8 preceded by a byte
// order mark.
TEST(ProgrammaModi, TheProbeRunsTheScriptWithoutItsByteOrderMark) {
  Banco banco;
  const std::string codice = banco.pagina.Sotto("sonda.js");
  const std::string uscita = banco.pagina.Sotto("uscita.txt");
  File::Scrivi(codice, "\xEF\xBB\xBFreturn '\xC3\xA8';");
  banco.finta.pagina = [](const std::wstring& script) -> prova::RisultatoScript {
    return {S_OK, script == L"window.__sonda" ? L"\"\\u00e8\"" : L"null"};
  };
  CollaudoFinto collaudo;
  EXPECT_EQ(Programma::Main({"--sonda", codice, uscita, "ignorato"}, banco.Servizi(), collaudo.Funzione()), 0);
  ASSERT_FALSE(banco.finta.scriptEseguiti.empty());
  EXPECT_EQ(Stretto(banco.finta.scriptEseguiti[0]), Sonda::ScriptAvvolto("return '\xC3\xA8';"));
  EXPECT_EQ(File::Leggi(uscita).value_or(""), "\xEF\xBB\xBF\xC3\xA8");
}

TEST(ProgrammaModi, CriticalErrorBoxesAreOffForTheProcess) {
  const UINT prima = ::GetErrorMode();
  ::SetErrorMode(0);
  Programma::SenzaDialoghiDiErrore();
  const UINT dopo = ::GetErrorMode();
  ::SetErrorMode(prima);
  EXPECT_EQ(dopo & (SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX), UINT{SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX});
}

}  // namespace
}  // namespace torvin
