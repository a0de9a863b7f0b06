// The startup section's own rules, in both builds: the program file of a command, the on/off
// bytes, the reg.exe command for hostile value names, and the one elevated command for the
// machine-wide entries over a stand-in platform.

#include "engine/sezioni/avvio.h"

#include "engine/lingua.h"
#include "supporto/cartella_prova.h"
#include "engine/base/processi_esterni.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

using Esecuzione::EsitoElevato;

// Each case feeds Avvio::Eseguibile a command line. A leading quoted part comes back as written,
// with no look at the disk. An unquoted command gives the shortest prefix that names an existing
// file. Anything else gives an empty string.
TEST(Avvio, TheProgramFileIsTheQuotedPartOrTheShortestExistingPrefix) {
  // File creates a file under the test folder and returns its path, while Sotto only builds a path
  // there without creating anything.
  prova::CartellaProva t;
  const std::string app = t.File("Program Files/App/app.exe");
  // A file named like the first word of a folder that holds the program.
  const std::string corto = t.File("corto/Program");
  // This makes "corto/Program" a prefix of a longer existing path, so the case using corto shows
  // whether the shortest or the longest existing prefix is taken.
  t.File("corto/Program Files/App/app.exe");
  // The space is inside the file name, so the prefix search must go past "my" to reach "my
  // tool.exe".
  const std::string conSpazi = t.File("Tools/my tool.exe");
  const struct {
    std::string comando, atteso;
  } casi[] = {
      {"\"C:\\Tools\\upd.exe\" /silent", "C:\\Tools\\upd.exe"},  // quoted: not checked on disk
      {"  \"C:\\x y\\z.exe\"", "C:\\x y\\z.exe"},
      {"\"\" /x", ""},
      {"\"senza fine", ""},
      {app + " --tray", app},
      {"  " + app + "  ", app},
      {app, app},
      {t.Sotto("Program Files/App/app.exe") + "x --tray", ""},
      {corto + " Files/App/app.exe --tray", corto},  // the shortest prefix that is a file wins
      {conSpazi + " -a -b", conSpazi},
      {t.Sotto("Tools") + " x", ""},  // a folder is not a program
      {"", ""},
      {"   ", ""},
  };
  // The command is streamed into the failure message so a failing case names itself.
  for (const auto& c : casi) EXPECT_EQ(Avvio::Eseguibile(c.comando), c.atteso) << c.comando;
}

TEST(Avvio, TheOffValueCarriesTheTimeAndTheOnValueIsTwoThenZeros) {
  prova::AmbienteDiProva ambiente;
  // Fixing the clock makes the time part of the off value predictable; the on value below carries
  // no time at all.
  ambiente.finto.oraMs = 1'700'000'000'123;
  // 1'700'000'000'123 ms after 1970 = 133'444'736'001'230'000 in 100 ns units since 1601.
  EXPECT_EQ(Avvio::ValoreSpento(), std::string("\x03\0\0\0\xB0\xC4\x7F\xC6\x47\x17\xDA\x01", 12));
  EXPECT_EQ(Avvio::ValoreAcceso(), std::string("\x02\0\0\0\0\0\0\0\0\0\0\0", 12));
  // SenzaRadice drops the root and its backslash, but only when a non-empty root comes before the
  // first backslash.
  EXPECT_EQ(Avvio::SenzaRadice("HKCU\\SOFTWARE\\A"), "SOFTWARE\\A");
  EXPECT_EQ(Avvio::SenzaRadice("\\SOFTWARE"), "\\SOFTWARE");
  EXPECT_EQ(Avvio::SenzaRadice("SOFTWARE"), "SOFTWARE");
}

// Builds a machine-wide entry with equal display name and value name, under the HKLM
// StartupApproved Run key unless another is given. Both names matter: reg.exe writes NomeValore,
// while Applica reports left-out entries by Nome.
VoceAvvio Macchina(std::string nome, std::string chiave = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run") {
  VoceAvvio v;
  v.Nome = v.NomeValore = std::move(nome);
  v.Chiave = std::move(chiave);
  v.Sistema = true;
  return v;
}

class AvvioMacchina : public ::testing::Test {
 protected:
  // sistema is declared before sostituito, so it is already built when sostituito takes it. The
  // system folder is fixed so the reg.exe and cmd.exe paths in the expected commands are known.
  AvvioMacchina() : sostituito(sistema) { ambiente.finto.cartelle[CartellaNota::Sistema] = "C:\\Windows\\System32"; }

  // Records each elevated command line and its wait instead of running it, and returns whatever
  // esito the test has set. The members are mutable because Elevato is const.
  class SistemaFinto final : public Esecuzione::Sistema {
   public:
    EsitoElevato esito{true, true, 0, {}};
    mutable std::vector<std::string> righe;
    mutable std::uint32_t attesa = 0;
    EsitoElevato Elevato(const std::string& programma, const std::string& parametri, std::uint32_t ms) const override {
      righe.push_back(programma + " " + parametri);
      attesa = ms;
      return esito;
    }
    Esecuzione::EsitoProcesso Nascosto(const std::string&, const std::string&, std::uint32_t) const override { return {}; }
  };

  prova::AmbienteDiProva ambiente;
  SistemaFinto sistema;
  Esecuzione::SistemaSostituito sostituito;
};

// ComandoReg wraps the name in double quotes and doubles a trailing backslash, which would
// otherwise escape the closing quote. It returns nullopt for a "%", which cmd expands even inside
// quotes, and for a double quote or a line break, which the quoted form cannot hold unchanged.
TEST_F(AvvioMacchina, RegCommandsQuoteHostileNamesAndRefuseWhatTheyCannotCarry) {
  const std::string on = Avvio::ValoreAcceso();
  const std::string reg = "\"C:\\Windows\\System32\\reg.exe\" add ";
  // The tail writes the on bytes as hex, overwrites without asking (/f), and targets the 64-bit
  // registry view (/reg:64).
  const std::string coda = " /t REG_BINARY /d 020000000000000000000000 /f /reg:64";
  const std::string run = "\"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run\"";
  const struct {
    std::string nome;
    std::optional<std::string> comando;
  } casi[] = {
      {"Updater", reg + run + " /v \"Updater\"" + coda},
      {"a & b", reg + run + " /v \"a & b\"" + coda},
      {"^", reg + run + " /v \"^\"" + coda},
      {"x | y > z (1)", reg + run + " /v \"x | y > z (1)\"" + coda},
      {"!PATH!", reg + run + " /v \"!PATH!\"" + coda},
      {"fine\\", reg + run + " /v \"fine\\\\\"" + coda},
      {"Città", reg + run + " /v \"Città\"" + coda},
      {"100% real", std::nullopt},
      {"%COMSPEC%", std::nullopt},
      {"say \"hi\"", std::nullopt},
      {"riga\r\ncalc", std::nullopt},
      {"riga\ncalc", std::nullopt},
  };
  for (const auto& c : casi) EXPECT_EQ(Avvio::ComandoReg(Macchina(c.nome), on), c.comando) << c.nome;

  // Only the machine's three StartupApproved keys, in any case, written in their own spelling.
  EXPECT_EQ(Avvio::ComandoReg(Macchina("a", "hklm\\software\\microsoft\\windows\\currentversion\\explorer\\startupapproved\\run32"), on),
            reg + "\"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run32\" /v \"a\"" + coda);
  EXPECT_TRUE(Avvio::ComandoReg(Macchina("a", "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\StartupFolder"), on));
  // These keys are refused: the plain Run key, the user's hive, a key whose text would close the
  // quote and chain another command, an unrelated machine key, and an empty key.
  for (const char* chiave : {"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
                             "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run",
                             "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run\" /f & calc & rem \"",
                             "HKLM\\SYSTEM\\CurrentControlSet\\Services\\x", ""}) {
    EXPECT_EQ(Avvio::ComandoReg(Macchina("a", chiave), on), std::nullopt) << chiave;
  }
}

// Applica joins every writable machine entry into one cmd line with " & " and starts it once,
// elevated, waiting 30000 ms.
TEST_F(AvvioMacchina, MachineEntriesGoThroughOneElevatedCommand) {
  ambiente.finto.oraMs = 1'700'000'000'123;
  std::vector<std::string> lasciate;
  const auto [errore, n] = Avvio::Applica({Macchina("A"), Macchina("100% real"), Macchina("B & C")}, false, &lasciate);
  EXPECT_EQ(errore, std::nullopt);
  EXPECT_EQ(n, 2);  // the name with "%" is left out and not counted, but named
  EXPECT_EQ(lasciate, std::vector<std::string>{"100% real"});
  ASSERT_EQ(sistema.righe.size(), 1u);
  EXPECT_EQ(sistema.attesa, 30000u);
  const std::string reg = "\"C:\\Windows\\System32\\reg.exe\" add "
                          "\"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run\" /v ";
  const std::string coda = " /t REG_BINARY /d 03000000B0C47FC64717DA01 /f /reg:64";
  // The whole chain sits inside one outer pair of quotes: with /s, cmd strips only the first and
  // last quote and runs the rest. /d skips AutoRun commands, and /v:off keeps "!...!" in names
  // literal.
  EXPECT_EQ(sistema.righe[0], "C:\\Windows\\System32\\cmd.exe /d /v:off /s /c \"" + reg + "\"A\"" + coda + " & " + reg +
                                  "\"B & C\"" + coda + "\"");

  // Nothing that can be sent: nothing is started.
  EXPECT_EQ(Avvio::Applica({Macchina("%x%")}, true), std::make_pair(std::optional<Rifiuto>(), 0));
  EXPECT_EQ(sistema.righe.size(), 1u);
}

// A command still running after the wait counts as sent. A cancelled prompt, a failure with a
// message, and a failure without one each count zero and return, in turn, the fixed cancel text,
// the system's own text, or a generic text.
TEST_F(AvvioMacchina, ARefusedOrFailedPromptCountsNothingAndAStillRunningCommandCounts) {
  struct Caso {
    EsitoElevato esito;
    const char* errore;  // none when null
    int n;
  };
  const Caso casi[] = {
      {{true, false, 0, ""}, nullptr, 2},  // past the 30 s wait: sent, so counted
      {{false, false, 1223, "annullata"}, "hai annullato la richiesta di amministratore: gli elementi di sistema non sono stati toccati", 0},
      {{false, false, 2, "Impossibile trovare il file specificato."}, "Impossibile trovare il file specificato.", 0},
      {{false, false, 0, ""}, "avvio del comando di amministratore non riuscito", 0},
  };
  for (const auto& c : casi) {
    sistema.esito = c.esito;
    const auto [errore, n] = Avvio::Applica({Macchina("A"), Macchina("B")}, true);
    EXPECT_EQ(errore, c.errore ? std::optional<std::string>(c.errore) : std::nullopt);
    EXPECT_EQ(n, c.n);
  }
}

// cmd.exe refuses command lines longer than 8191 characters, so Applica leaves out the entries
// that would not fit and names them in lasciate.
TEST_F(AvvioMacchina, WhatWouldMakeTheCommandLineTooLongForCmdIsNotSent) {
  std::vector<VoceAvvio> voci;
  for (int i = 0; i < 100; ++i) voci.push_back(Macchina("Voce di avvio numero " + std::to_string(i)));
  std::vector<std::string> lasciate;
  const auto [errore, n] = Avvio::Applica(voci, true, &lasciate);
  EXPECT_EQ(errore, std::nullopt);
  ASSERT_EQ(sistema.righe.size(), 1u);
  EXPECT_LE(sistema.righe[0].size(), 8191u);
  EXPECT_GT(n, 30);
  EXPECT_LT(n, 100);
  // Exactly the entries that were sent are counted.
  std::size_t inviati = 0;
  // Each "reg.exe" occurrence marks one sent command; the cmd.exe prefix does not contain that
  // text.
  for (auto i = sistema.righe[0].find("reg.exe"); i != std::string::npos; i = sistema.righe[0].find("reg.exe", i + 1)) ++inviati;
  EXPECT_EQ(static_cast<int>(inviati), n);
  // Every entry not sent is named, in order.
  std::vector<std::string> attese;
  for (const VoceAvvio& v : voci) {
    // Matching the quoted name keeps "numero 1" from being found inside "numero 10", since a
    // closing quote must follow the digit.
    if (sistema.righe[0].find("\"" + v.NomeValore + "\"") == std::string::npos) attese.push_back(v.Nome);
  }
  EXPECT_EQ(lasciate, attese);
  EXPECT_EQ(static_cast<int>(lasciate.size()), 100 - n);
}

}  // namespace
}  // namespace torvin
