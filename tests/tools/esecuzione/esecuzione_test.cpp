// The elevated batch and the hidden process over a stand-in platform: what is written, what is
// started, how the marker decides, which folder stays, and the replies of each variant.

#include "tools/esecuzione/esecuzione.h"

#include "engine/base/file.h"
#include "engine/base/file_nostri.h"
#include "engine/lingua.h"
#include "supporto/cartella_prova.h"
#include "supporto/elevazione_finta.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <limits>
#include <functional>
#include <stdexcept>

namespace torvin {
namespace {

using namespace Esecuzione;

struct Chiamata {
  std::string Programma;
  std::string Parametri;
  std::uint32_t Attesa = 0;
};

class SistemaFinto final : public Sistema {
 public:
  // Runs in place of the elevated program, with the batch file's path.
  std::function<EsitoElevato(const std::string& batch)> elevato;
  std::function<EsitoProcesso()> nascosto;
  mutable std::vector<Chiamata> chiamate;

  EsitoElevato Elevato(const std::string& programma, const std::string& parametri, std::uint32_t attesa) const override {
    chiamate.push_back({programma, parametri, attesa});
    return elevato(prova::FileDelBatch(parametri));
  }
  EsitoProcesso Nascosto(const std::string& programma, const std::string& argomenti, std::uint32_t attesa) const override {
    chiamate.push_back({programma, argomenti, attesa});
    return nascosto();
  }
};

std::string Cartella(const std::string& file) { return prova::Testo(prova::Fs(file).parent_path()); }

class Elevato : public ::testing::Test {
 protected:
  Elevato() : sostituito(sistema) {
    Lingua::DimenticaCorrente();
    ambiente.finto.cartelle[CartellaNota::Temp] = temp.Percorso();
    ambiente.finto.cartelle[CartellaNota::Sistema] = "C:\\Windows\\System32";
  }
  ~Elevato() override { Lingua::DimenticaCorrente(); }

  // The batch "runs": its text is kept, and its report written as a run would leave it: `prima`
  // (what the commands wrote themselves), then, when it reached its end, each command's exit code
  // from `codici` (0 for those not given) and the last line.
  std::function<EsitoElevato(const std::string&)> Esegue(bool finito = true, std::vector<int> codici = {},
                                                         std::string prima = "", EsitoElevato esito = {true, true, 0, {}}) {
    return [this, finito, codici, prima, esito](const std::string& batch) {
      testo = prova::LeggiTutto(batch).value_or("?");
      cartella = Cartella(batch);
      prova::ScriviTutto(prova::ResocontoAccanto(batch), finito ? prova::ResocontoDelBatch(testo, codici, prima) : prima);
      return esito;
    };
  }
  std::vector<std::string> Rimaste() { return File::NomiInCartella(temp.Percorso()); }

  prova::CartellaProva temp{"torvin-temp"};
  prova::AmbienteDiProva ambiente;
  SistemaFinto sistema;
  SistemaSostituito sostituito;
  std::string testo, cartella;
};

TEST_F(Elevato, AFirewallBatchRunsThroughSystemCmdAndIsDoneWhenEveryCommandSucceeded) {
  sistema.elevato = Esegue();
  const EsitoBatch esito = EseguiBatch({Variante::Firewall, {"netsh advfirewall set allprofiles state on", "netsh x"}, "", 0});
  EXPECT_TRUE(esito.Fatto);
  EXPECT_EQ(esito.Errore, std::nullopt);

  ASSERT_EQ(sistema.chiamate.size(), 1u);
  const Chiamata& c = sistema.chiamate[0];
  EXPECT_EQ(c.Programma, "C:\\Windows\\System32\\cmd.exe");
  const std::string batch = prova::Testo(prova::Fs(cartella) / "comandi.bat");
  EXPECT_EQ(c.Parametri, "/d /v:off /s /c \"\"" + batch + "\"\"");
  EXPECT_EQ(c.Attesa, 60000u);
  const std::string nome = std::string(prova::Fs(cartella).filename().string());
  EXPECT_TRUE(nome.starts_with("torvin-fw-")) << nome;
  EXPECT_EQ(nome.size(), std::string("torvin-fw-").size() + 32);
  EXPECT_EQ(nome.find_first_not_of("0123456789abcdef", 10), std::string::npos) << nome;
  // chcp by its full path, each command's exit code to the report, the last line at the end.
  const std::string resoconto = ">>\"" + prova::Testo(prova::Fs(cartella) / "fatto.txt") + "\" echo ";
  EXPECT_EQ(testo, "@echo off\r\n\"C:\\Windows\\System32\\chcp.com\" 65001 >nul\r\n" + resoconto + "avviato\r\nset \"ERRORLEVEL=\"\r\n"
                   "(call )\r\nnetsh advfirewall set allprofiles state on\r\n" + resoconto + "passo 1 %ERRORLEVEL%\r\n"
                   "(call )\r\nnetsh x\r\n" + resoconto + "passo 2 %ERRORLEVEL%\r\n" + resoconto + "fatto\r\n");
  // Done: the folder goes.
  EXPECT_TRUE(Rimaste().empty());
}

TEST_F(Elevato, AnEmptyFirewallListStartsNothing) {
  const EsitoBatch esito = EseguiBatch({Variante::Firewall, {}, "", 0});
  EXPECT_TRUE(esito.Fatto);
  EXPECT_EQ(esito.Errore, std::nullopt);
  EXPECT_TRUE(sistema.chiamate.empty());
  EXPECT_TRUE(Rimaste().empty());
}

// GCC 12 at -O3 warns inside its own std::string about this table of results holding strings
// (uninitialized members, an overlapping copy), copies it proves neither; only this test is quieted.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wrestrict"
TEST_F(Elevato, AFailedStartIsWordedByItsCauseAndLeavesTheFolder) {
  struct Caso {
    EsitoElevato avvio;
    std::string errore;
  };
  const Caso casi[] = {
      {{false, false, 1223, "annullata"}, "l'autorizzazione di amministratore è stata annullata: nessuna operazione è stata eseguita"},
      {{false, false, 5, "accesso negato"},
       "la richiesta di autorizzazione di amministratore non è andata a buon fine: nessuna operazione è stata eseguita [codice 5]"},
      {{false, false, 0, ""},
       "la richiesta di autorizzazione di amministratore non è andata a buon fine: nessuna operazione è stata eseguita"},
  };
  for (const auto& variante : {Variante::Firewall, Variante::Manutenzione}) {
    for (const auto& c : casi) {
      sistema.elevato = Esegue(false, {}, "", c.avvio);
      const EsitoBatch esito = EseguiBatch({variante, {"netsh x"}, "", 0});
      EXPECT_FALSE(esito.Fatto);
      EXPECT_EQ(esito.Errore, c.errore);
      EXPECT_TRUE(File::EsisteFile(prova::Testo(prova::Fs(cartella) / "comandi.bat")));
    }
  }
  EXPECT_EQ(Rimaste().size(), 6u);
}
#pragma GCC diagnostic pop

TEST_F(Elevato, ABatchThatDidNotReachItsEndDidNotCompleteAndAStillRunningBatchKeepsItsFolder) {
  // Ended without reaching its last line: not done, folder removed.
  sistema.elevato = Esegue(false);
  EXPECT_EQ(EseguiBatch({Variante::Firewall, {"netsh x"}, "", 0}).Errore, "i comandi non sono stati completati");
  EXPECT_TRUE(Rimaste().empty());

  // Still running after the wait (or no process handed back): its file must stay where it is.
  sistema.elevato = Esegue(false, {}, "", {true, false, 0, {}});
  const EsitoBatch esito = EseguiBatch({Variante::Manutenzione, {"chkdsk C: /scan"}, "", 1500});
  EXPECT_FALSE(esito.Fatto);
  EXPECT_EQ(esito.Errore, "i comandi non sono stati completati");
  EXPECT_EQ(sistema.chiamate.back().Attesa, 1500u);
  EXPECT_TRUE(File::EsisteFile(prova::Testo(prova::Fs(cartella) / "comandi.bat")));

  // Past the wait but already at its end: done, yet cmd.exe may still read the batch's end, so
  // its folder stays.
  sistema.elevato = Esegue(true, {}, "", {true, false, 0, {}});
  EXPECT_TRUE(EseguiBatch({Variante::Firewall, {"netsh x"}, "", 0}).Fatto);
  EXPECT_EQ(Rimaste().size(), 2u);
}

TEST_F(Elevato, TheMaintenanceVariantFillsItsPlaceholdersAndReportsTheScriptLines) {
  // A profile name with "%" and "&": the paths inside the batch must keep them literally.
  ambiente.finto.cartelle[CartellaNota::Temp] = temp.Cartella("100% real & co");
  const std::string script = "$x = 1\r\n'l''ultimo' | Out-File -FilePath @@SEGNO@@ -Encoding UTF8 -Append\r\n";
  sistema.elevato = Esegue(true, {}, "\xEF\xBB\xBFl'ultimo\r\n\r\n  tolti 2 su 3  \r\n");
  const Json risposta = Manutenzione::EseguiElevato(
      {"powershell -NoProfile -ExecutionPolicy Bypass -File \"@@SCRIPT@@\"", "type \"@@SEGNO@@\""}, "Punti di ripristino:", script);
  EXPECT_EQ(TestoJson(risposta), R"({"ok":true,"out":"Punti di ripristino:\nl'ultimo\ntolti 2 su 3"})");

  ASSERT_EQ(sistema.chiamate.size(), 1u);
  EXPECT_EQ(sistema.chiamate[0].Attesa, 240000u);
  EXPECT_TRUE(prova::Fs(cartella).filename().string().starts_with("torvin-manut-"));
  const std::string segno = prova::Testo(prova::Fs(cartella) / "fatto.txt");
  const std::string ps1 = prova::Testo(prova::Fs(cartella) / "azione.ps1");
  auto Raddoppiati = [](const std::string& p) {
    std::string r;
    for (const char c : p) {
      if (c == '%') r += '%';
      r += c;
    }
    return r;
  };
  EXPECT_EQ(prova::ComandiDelBatch(testo),
            (std::vector<std::string>{"powershell -NoProfile -ExecutionPolicy Bypass -File \"" + Raddoppiati(ps1) + "\"",
                                      "type \"" + Raddoppiati(segno) + "\""}));
  EXPECT_NE(testo.find("\r\n>>\"" + Raddoppiati(segno) + "\" echo fatto\r\n"), std::string::npos) << testo;
  // The script ran before the folder went; its text is checked through a second run that keeps it.
  sistema.elevato = [&](const std::string& batch) {
    testo = prova::LeggiTutto(prova::Testo(prova::Fs(Cartella(batch)) / "azione.ps1")).value_or("?");
    return EsitoElevato{true, false, 0, {}};
  };
  Manutenzione::EseguiElevato({"x"}, "r", "Out-File -FilePath @@SEGNO@@; '@@SEGNO@@'");
  EXPECT_TRUE(testo.starts_with("\xEF\xBB\xBF"));
  EXPECT_NE(testo.find("Out-File -FilePath '"), std::string::npos) << testo;
  EXPECT_EQ(testo.find("@@SEGNO@@"), std::string::npos) << testo;
}

TEST_F(Elevato, AReportHoldingOnlyItsOwnLinesGivesTheResultTextAlone) {
  sistema.elevato = Esegue();
  EXPECT_EQ(TestoJson(Manutenzione::ComandoElevato("ipconfig /flushdns", "La cache DNS è stata svuotata.")),
            R"({"ok":true,"out":"La cache DNS è stata svuotata."})");
  EXPECT_EQ(sistema.chiamate[0].Parametri.find("azione.ps1"), std::string::npos);
  sistema.elevato = Esegue(false, {}, "", {false, false, 1223, ""});
  EXPECT_EQ(TestoJson(Manutenzione::ComandoElevato("ipconfig /flushdns", "x")),
            R"({"err":"l'autorizzazione di amministratore è stata annullata: nessuna operazione è stata eseguita","codice":"manutenzione.annullato"})");
}

TEST_F(Elevato, EachCommandsExitCodeIsReadAndAFailedOneIsNamedWithIt) {
  const std::vector<Passo> passi = {{"\"C:\\Windows\\System32\\net.exe\" stop FontCache", {2}},
                                    "del /f /q \"C:\\100%% real\\x.dat\"",
                                    "\"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe\" -File \"a.ps1\""};
  const std::string net = "il comando net stop FontCache non è riuscito (codice di uscita ";
  const std::string del = "il comando del /f /q \"C:\\100% real\\x.dat\" non è riuscito (codice di uscita ";
  const std::string ps = "il comando powershell -File \"a.ps1\" non è riuscito (codice di uscita ";
  const struct {
    std::vector<int> codici;
    std::optional<std::string> errore;
  } casi[] = {
      {{0, 0, 0}, std::nullopt},
      // 2 is one of net stop's successes, and of no other command.
      {{2, 0, 0}, std::nullopt},
      {{1, 0, 0}, net + "1)"},
      {{0, 2, 0}, del + "2)"},
      {{0, 0, -1073741510}, ps + "-1073741510)"},
      {{3, 0, 1}, net + "3); " + ps + "1)"},
  };
  for (const auto& c : casi) {
    sistema.elevato = Esegue(true, c.codici, "copia|tenuta\r\nfine\r\n");
    const EsitoBatch esito = EseguiBatch({Variante::Manutenzione, passi, "", 0});
    EXPECT_EQ(esito.Fatto, !c.errore) << c.codici[0];
    EXPECT_EQ(esito.Errore, c.errore);
    // What the commands wrote stays theirs, without the report's own lines.
    EXPECT_EQ(esito.Segno, "copia|tenuta\nfine");
  }
  // The maintenance reply is that error; the firewall's the same text.
  sistema.elevato = Esegue(true, {0, 9});
  EXPECT_EQ(TestoJson(Manutenzione::EseguiElevato({"a", "\"C:\\Windows\\System32\\ipconfig.exe\" /flushdns"}, "Fatto.", "")),
            R"x({"err":"il comando ipconfig /flushdns non è riuscito (codice di uscita 9)","codice":"manutenzione.passi","valori":["il comando ipconfig /flushdns non è riuscito (codice di uscita 9)"]})x");
  EXPECT_EQ(EseguiBatch({Variante::Firewall, {"netsh a", "netsh b"}, "", 0}).Errore,
            "il comando netsh b non è riuscito (codice di uscita 9)");
  EXPECT_TRUE(Rimaste().empty());
}

TEST_F(Elevato, AReportWithoutEveryCommandsCodeOrItsLastLineDidNotComplete) {
  const std::string infondo = "i comandi non sono stati completati";
  const struct {
    std::string resoconto;
    std::optional<std::string> errore;
  } casi[] = {
      {"passo 1 0\r\npasso 2 0\r\nfatto\r\n", std::nullopt},
      // A code the command wrote itself before the batch's own: the batch's, written last, counts.
      {"passo 2 0\r\npasso 1 7\r\npasso 1 0\r\npasso 2 0\r\nfatto\r\n", std::nullopt},
      {"passo 1 0\r\npasso 2 0\r\n", infondo},
      {"passo 1 0\r\nfatto\r\n", infondo},
      {"passo 1 0\r\npasso 2 x\r\nfatto\r\n", infondo},
      {"passo 1 0\r\npasso 2 99999999999\r\nfatto\r\n", infondo},
      {"passo 1 0\r\npasso 2 0\r\nfatto\r\npasso 3 0\r\n", infondo},
      {"", infondo},
      // Past the bound the report is not read at all.
      {std::string(std::size_t{1} << 20, 'x') + "\r\npasso 1 0\r\npasso 2 0\r\nfatto\r\n", infondo},
  };
  for (const auto& c : casi) {
    sistema.elevato = [&](const std::string& batch) {
      prova::ScriviTutto(prova::ResocontoAccanto(batch), c.resoconto);
      return EsitoElevato{true, true, 0, {}};
    };
    EXPECT_EQ(EseguiBatch({Variante::Firewall, {"netsh a", "netsh b"}, "", 0}).Errore, c.errore)
        << c.resoconto.substr(0, 80);
  }
}

TEST_F(Elevato, ABatchThatCannotBeWrittenSafelyIsNotStarted) {
  sistema.elevato = Esegue();
  // A command with a line break would run a second command.
  EXPECT_EQ(EseguiBatch({Variante::Firewall, {"netsh a\r\ncalc"}, "", 0}).Errore,
            "non è stato possibile preparare i comandi: un comando non sta su una riga");
  // No approval was asked: the maintenance reply says what stopped it too.
  EXPECT_EQ(TestoJson(Manutenzione::EseguiElevato({"a\nb"}, "r", "")),
            R"({"err":"non è stato possibile preparare i comandi: un comando non sta su una riga","codice":"manutenzione.prepara","valori":["un comando non sta su una riga"]})");
  // A temporary folder whose path cannot stand on cmd's command line (two "%" could name a variable).
  ambiente.finto.cartelle[CartellaNota::Temp] = temp.Cartella("a%TEMP%b");
  EXPECT_EQ(EseguiBatch({Variante::Firewall, {"netsh x"}, "", 0}).Errore.value_or("").find("non è stato possibile preparare i comandi: "),
            0u);
  // A folder that cannot be made: the system's reason.
  ambiente.finto.cartelle[CartellaNota::Temp] = temp.File("un-file");
  const auto errore = EseguiBatch({Variante::Firewall, {"netsh x"}, "", 0}).Errore.value_or("");
  EXPECT_TRUE(errore.starts_with("non è stato possibile preparare i comandi: ")) << errore;
  EXPECT_GT(errore.size(), std::string("non è stato possibile preparare i comandi: ").size());
  EXPECT_TRUE(sistema.chiamate.empty());
}

TEST_F(Elevato, ALineLongerThanCmdReadsIsRefusedAndNothingIsWritten) {
  sistema.elevato = Esegue();
  const std::string eAccentata = "\xC3\xA8";  // two bytes, one UTF-16 unit
  std::string ottomila;
  for (int i = 0; i < 8191; ++i) ottomila += eAccentata;
  const struct {
    std::string riga;
    bool entra;
  } casi[] = {
      {std::string(8191, 'x'), true},
      {ottomila, true},
      {std::string(8192, 'x'), false},
      {ottomila + "x", false},
  };
  for (const auto& c : casi) {
    for (const auto& variante : {Variante::Firewall, Variante::Manutenzione}) {
      const std::size_t prima = sistema.chiamate.size();
      const EsitoBatch esito = EseguiBatch({variante, {"netsh a", c.riga}, "", 0});
      EXPECT_EQ(esito.Fatto, c.entra) << c.riga.size();
      EXPECT_EQ(sistema.chiamate.size(), prima + (c.entra ? 1 : 0));
      if (!c.entra) {
        EXPECT_EQ(esito.Errore, "non è stato possibile preparare i comandi: una riga supera i 8191 caratteri che cmd legge");
      }
    }
  }
  EXPECT_TRUE(Rimaste().empty()) << "a refused batch leaves no folder";
  // The marker line counts too: a temporary folder so deep that its path alone overflows it.
  ambiente.finto.cartelle[CartellaNota::Temp] = temp.Percorso() + "/" + std::string(8200, 'p');
  EXPECT_FALSE(EseguiBatch({Variante::Firewall, {"netsh a"}, "", 0}).Fatto);
  EXPECT_TRUE(Rimaste().empty());
}

TEST_F(Elevato, ARunTheShellDidNotStartIsMarkedSoTheNextStartSweepsIt) {
  sistema.elevato = Esegue(false, {}, "", {false, false, 1223, "annullata"});
  EseguiBatch({Variante::Firewall, {"netsh x"}, "", 0});
  const std::string rifiutata = cartella;
  EXPECT_TRUE(File::EsisteFile(prova::Testo(prova::Fs(rifiutata) / "non-avviato")));
  // Still running past its wait, and done: no mark.
  sistema.elevato = Esegue(false, {}, "", {true, false, 0, {}});
  EseguiBatch({Variante::Manutenzione, {"chkdsk C: /scan"}, "", 0});
  const std::string inCorso = cartella;
  EXPECT_FALSE(File::EsisteFile(prova::Testo(prova::Fs(inCorso) / "non-avviato")));

  // Names like ours that are not ours, a file, a link to a folder of ours: all left alone.
  const std::string guid(32, 'a');
  const std::string estranee[] = {"torvin-fw-" + std::string(31, 'a'), "torvin-fw-" + std::string(32, 'A'),
                                  "torvin-altro-" + guid, "torvin-fw-" + guid + "x"};
  for (const std::string& nome : estranee) {
    temp.Cartella(nome);
    prova::ScriviTutto(prova::Testo(prova::Fs(temp.Percorso()) / nome / "non-avviato"), "");
  }
  temp.File("torvin-manut-" + guid);
  // The Windows build's library cannot make links under wine: there the link case is left out.
  std::error_code senzaLink;
  std::filesystem::create_directory_symlink(rifiutata, prova::Fs(temp.Percorso()) / ("torvin-fw-" + std::string(32, 'b')),
                                            senzaLink);

  SpazzaCartelle(temp.Percorso(), 0);
  EXPECT_FALSE(File::EsisteCartella(rifiutata));
  EXPECT_TRUE(File::EsisteFile(prova::Testo(prova::Fs(inCorso) / "comandi.bat")));
  for (const std::string& nome : estranee) EXPECT_TRUE(File::EsisteCartella(temp.Sotto(nome))) << nome;
  EXPECT_TRUE(File::EsisteFile(temp.Sotto("torvin-manut-" + guid)));
  if (!senzaLink) {
    EXPECT_TRUE(std::filesystem::is_symlink(prova::Fs(temp.Percorso()) / ("torvin-fw-" + std::string(32, 'b'))));
  }

  // A batch that started, written before the system started: no process of that time is left. A
  // folder made here, since on Windows this process still holds the files of the batch it left running.
  const std::string vecchia = "torvin-manut-" + std::string(32, 'c');
  temp.Cartella(vecchia);
  prova::ScriviTutto(prova::Testo(prova::Fs(temp.Sotto(vecchia)) / "comandi.bat"), "@echo off\r\n");
  prova::ScriviTutto(prova::Testo(prova::Fs(temp.Sotto(vecchia)) / "fatto.txt"), "avviato\r\n");
  SpazzaCartelle(temp.Percorso(), 1);
  EXPECT_TRUE(File::EsisteCartella(temp.Sotto(vecchia)));
  const std::uint64_t quando = std::numeric_limits<std::uint64_t>::max();
  SpazzaCartelle(temp.Percorso(), quando);
  EXPECT_FALSE(File::EsisteCartella(temp.Sotto(vecchia)));
  for (const std::string& nome : estranee) EXPECT_TRUE(File::EsisteCartella(temp.Sotto(nome))) << nome;
  // A folder that cannot be listed is no failure.
  SpazzaCartelle(temp.Sotto("non-esiste"), quando);
}

// A program killed at any step of a batch leaves its folder; the next start removes it, whatever
// its age, unless its batch may still be running or its program still lives.
TEST_F(Elevato, AFolderLeftByAKilledProgramGoesUnlessItsBatchMayStillRun) {
  using Contenuti = std::vector<std::pair<std::string, std::string>>;
  const auto fai = [&](const std::string& nome, const Contenuti& file) {
    const std::string c = temp.Cartella(nome);
    for (const auto& [f, testo] : file) prova::ScriviTutto(prova::Testo(prova::Fs(c) / f), testo);
    return c;
  };
  const struct {
    std::string nome;
    Contenuti file;
    bool resta;
  } casi[] = {
      // Killed right after making the folder, then after each file; before the shell was asked,
      // or while its prompt waited for an answer.
      {"torvin-fw-" + std::string(31, '0') + "1", {}, false},
      {"torvin-fw-" + std::string(31, '0') + "2", {{"in-corso", ""}, {"comandi.bat", "@echo off\r\n"}}, false},
      {"torvin-manut-" + std::string(31, '0') + "3",
       {{"in-corso", ""}, {"azione.ps1", "x"}, {"comandi.bat", "@echo off\r\n"}, {"fatto.txt", ""}}, false},
      // The batch started: it ran to its end, or it may still be running.
      {"torvin-fw-" + std::string(31, '0') + "4", {{"in-corso", ""}, {"comandi.bat", "x"}, {"fatto.txt", "avviato\r\npasso 1 0\r\nfatto\r\n"}}, false},
      {"torvin-fw-" + std::string(31, '0') + "5", {{"in-corso", ""}, {"comandi.bat", "x"}, {"fatto.txt", "avviato\r\n"}}, true},
      {"torvin-fw-" + std::string(31, '0') + "6", {{"in-corso", ""}, {"comandi.bat", "x"}, {"fatto.txt", "avviato\r\npasso 1 0\r\n"}}, true},
      // The shell started nothing.
      {"torvin-fw-" + std::string(31, '0') + "7", {{"in-corso", ""}, {"comandi.bat", "x"}, {"fatto.txt", ""}, {"non-avviato", ""}}, false},
  };
  for (const auto& c : casi) fai(c.nome, c.file);
  // A program that still lives holds its note: even a folder whose batch never started stays.
  const std::string viva = fai("torvin-fw-" + std::string(31, '0') + "8", {{"comandi.bat", "x"}});
  File::Nostro esito;
  const auto vivo = File::TieniSolo(prova::Testo(prova::Fs(viva) / "in-corso"), esito);
  ASSERT_TRUE(vivo) << esito.Errore;

  SpazzaCartelle(temp.Percorso(), 0);
  for (const auto& c : casi) EXPECT_EQ(File::EsisteCartella(temp.Sotto(c.nome)), c.resta) << c.nome;
  EXPECT_TRUE(File::EsisteCartella(viva));
  // Those that may still run go once the system has restarted since.
  SpazzaCartelle(temp.Percorso(), std::numeric_limits<std::uint64_t>::max());
  for (const auto& c : casi) EXPECT_FALSE(File::EsisteCartella(temp.Sotto(c.nome))) << c.nome;
  EXPECT_TRUE(File::EsisteCartella(viva));
}

TEST_F(Elevato, AStartedBatchLeavesNoNotMarkAndItsProgramsNoteLivesWhileItRuns) {
  // While the batch runs, its folder holds the note of a living program and no "non-avviato".
  std::vector<std::string> visti;
  sistema.elevato = [&](const std::string& batch) {
    const auto c = prova::Fs(batch).parent_path();
    for (const auto& voce : std::filesystem::directory_iterator(c)) visti.push_back(voce.path().filename().string());
    std::sort(visti.begin(), visti.end());
    SpazzaCartelle(temp.Percorso(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_TRUE(prova::Esiste(batch)) << "a living program's folder was swept";
    return Esegue()(batch);
  };
  EXPECT_TRUE(EseguiBatch({Variante::Firewall, {"netsh x"}, "", 0}).Fatto);
  EXPECT_EQ(visti, (std::vector<std::string>{"comandi.bat", "fatto.txt", "in-corso"}));
  EXPECT_TRUE(Rimaste().empty());
}

class Nascosto : public ::testing::Test {
 protected:
  Nascosto() : sostituito(sistema) {
    Lingua::DimenticaCorrente();
    ambiente.finto.cartelle[CartellaNota::Sistema] = "C:\\Windows\\System32";
  }
  ~Nascosto() override { Lingua::DimenticaCorrente(); }
  prova::AmbienteDiProva ambiente;
  SistemaFinto sistema;
  SistemaSostituito sostituito;
};

TEST_F(Nascosto, TheMaintenanceVariantJoinsBothStreamsAndNamesTheTimeOut) {
  struct Caso {
    EsitoProcesso processo;
    std::pair<std::string, int> atteso;
  };
  const Caso casi[] = {
      {{"  uscita\r\n", "errori\r\n", 0, false}, {"uscita\r\n\nerrori", 0}},
      {{"", "solo errori\r\n", 3, false}, {"solo errori", 3}},
      {{"", "", 0, false}, {"", 0}},
      {{"parziale", "", -1, true}, {"l'operazione non ha risposto entro 20 secondi ed è stata interrotta.", -1}},
  };
  for (const auto& c : casi) {
    sistema.nascosto = [&] { return c.processo; };
    EXPECT_EQ(Manutenzione::EseguiNascosto("taskkill", "/f /im explorer.exe", 20), c.atteso);
  }
  // A bare name comes from System32; a full path is kept.
  EXPECT_EQ(sistema.chiamate[0].Programma, "C:\\Windows\\System32\\taskkill.exe");
  EXPECT_EQ(sistema.chiamate[0].Parametri, "/f /im explorer.exe");
  EXPECT_EQ(sistema.chiamate[0].Attesa, 20000u);
  Manutenzione::EseguiNascosto("D:\\strumenti\\x.exe", "", 1);
  EXPECT_EQ(sistema.chiamate.back().Programma, "D:\\strumenti\\x.exe");

  sistema.nascosto = []() -> EsitoProcesso { throw std::runtime_error("non trovato"); };
  EXPECT_THROW(Manutenzione::EseguiNascosto("taskkill", "", 1), std::runtime_error);
}

TEST_F(Nascosto, TheBatteryVariantRunsWindowsPowerShellAndTurnsEveryFailureIntoNothing) {
  sistema.nascosto = [] { return EsitoProcesso{"Voltage=12000\r\n", "avviso", 0, false}; };
  EXPECT_EQ(Batteria::PowerShell("-NoProfile -Command \"x\""), std::make_pair(std::string("Voltage=12000\r\n"), 0));
  EXPECT_EQ(sistema.chiamate[0].Programma, "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
  EXPECT_EQ(sistema.chiamate[0].Parametri, "-NoProfile -Command \"x\"");
  EXPECT_EQ(sistema.chiamate[0].Attesa, 20000u);

  sistema.nascosto = [] { return EsitoProcesso{"a metà", "", -1, true}; };
  EXPECT_EQ(Batteria::PowerShell("x"), std::make_pair(std::string(), -1));
  sistema.nascosto = []() -> EsitoProcesso { throw std::runtime_error("manca"); };
  EXPECT_EQ(Batteria::PowerShell("x"), std::make_pair(std::string(), -1));
  ambiente.finto.cartelle.erase(CartellaNota::Sistema);
  EXPECT_EQ(Batteria::PowerShell("x"), std::make_pair(std::string(), -1));
}

}  // namespace
}  // namespace torvin
