// Outside values written into batch lines, cmd.exe command lines, PowerShell literals and process
// arguments: hostile names come out as the same text, never as a different command.

#include "engine/base/testi_comando.h"

#include "supporto/ambiente_finto.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace torvin {
namespace {

using namespace Comando;

// How a program splits its command line into arguments (the rules ArgomentoProcesso and the
// quoted values follow): backslashes are literal unless they precede a quote.
std::vector<std::string> Argomenti(std::string_view riga) {
  std::vector<std::string> argomenti;
  std::size_t i = 0;
  while (i < riga.size()) {
    while (i < riga.size() && (riga[i] == ' ' || riga[i] == '\t')) ++i;
    if (i >= riga.size()) break;
    std::string arg;
    bool virgolette = false;
    // A space or tab ends the argument only while outside quotes.
    for (; i < riga.size() && (virgolette || (riga[i] != ' ' && riga[i] != '\t')); ++i) {
      // Backslashes are counted first, because what they mean depends on the character after them.
      std::size_t barre = 0;
      while (i < riga.size() && riga[i] == '\\') ++barre, ++i;
      if (i < riga.size() && riga[i] == '"') {
        arg.append(barre / 2, '\\');
        if (barre % 2) {
          arg.push_back('"');
        } else {
          // The quote toggles quoting and adds no character, so "" yields an empty argument.
          virgolette = !virgolette;
        }
      } else {
        // Not followed by a quote, backslashes are kept as they are, so a\b stays a\b.
        arg.append(barre, '\\');
        if (i >= riga.size() || (!virgolette && (riga[i] == ' ' || riga[i] == '\t'))) break;
        arg.push_back(riga[i]);
      }
    }
    // Pushed even when empty, so a quoted "" counts as one argument.
    argomenti.push_back(std::move(arg));
  }
  return argomenti;
}

TEST(TestiComando, BatchValuesDoublePercentAndRefuseWhatWouldEndTheLineOrTheQuotes) {
  struct Caso {
    std::string valore;
    std::optional<std::string> batch;  // ValoreBatch
    std::optional<std::string> cmd;    // ValoreCmd
  };
  // ValoreBatch quotes the value and doubles every %. ValoreCmd quotes it but refuses a %...% pair
  // as in %COMSPEC% or a%b%c, while a single % passes. Both double a trailing run of backslashes
  // so it cannot escape the closing quote, keep & ^ | < > ( ) ! inside the quotes, and refuse
  // quotes, line breaks, tab, NUL and the 0x1A byte.
  const Caso casi[] = {
      {"100% real", "\"100%% real\"", "\"100% real\""},
      {"%COMSPEC%", "\"%%COMSPEC%%\"", std::nullopt},
      {"a%b%c", "\"a%%b%%c\"", std::nullopt},
      {"a & b", "\"a & b\"", "\"a & b\""},
      {"^", "\"^\"", "\"^\""},
      {"x | y > z < w (1)", "\"x | y > z < w (1)\"", "\"x | y > z < w (1)\""},
      {"!PATH!", "\"!PATH!\"", "\"!PATH!\""},
      {"C:\\Programmi\\", "\"C:\\Programmi\\\\\"", "\"C:\\Programmi\\\\\""},
      {"fine\\\\", "\"fine\\\\\\\\\"", "\"fine\\\\\\\\\""},
      {"C:\\a\\b c.exe", "\"C:\\a\\b c.exe\"", "\"C:\\a\\b c.exe\""},
      {"città è", "\"città è\"", "\"città è\""},
      {"", "\"\"", "\"\""},
      {"say \"hi\"", std::nullopt, std::nullopt},
      {"riga\r\necho pwned", std::nullopt, std::nullopt},
      {"riga\necho pwned", std::nullopt, std::nullopt},
      {"tab\tqui", std::nullopt, std::nullopt},
      {std::string("nul\0x", 5), std::nullopt, std::nullopt},
      {"\x1A", std::nullopt, std::nullopt},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(ValoreBatch(c.valore), c.batch) << c.valore;
    EXPECT_EQ(ValoreCmd(c.valore), c.cmd) << c.valore;
    // What the program behind the line reads back is the value itself (a batch line is read with
    // "%%" already made "%" by cmd).
    if (c.cmd) {
      // Splitting the ValoreCmd output must give back exactly the original value as one argument.
      EXPECT_EQ(Argomenti(*c.cmd), std::vector<std::string>{c.valore}) << c.valore;
    }
  }
}

TEST(TestiComando, ABatchLineIsOneLine) {
  // Quotes and & are allowed in a line, while \r and the 0x7F byte make it fail.
  EXPECT_TRUE(UnaRiga("netsh a=\"b\" & c"));
  EXPECT_FALSE(UnaRiga("a\rb"));
  EXPECT_FALSE(UnaRiga("a\x7F"));
}

TEST(TestiComando, PowerShellLiteralsDoubleEveryKindOfSingleQuote) {
  // Inside a single-quoted literal, every apostrophe-like mark (ASCII ' and U+2018..U+201B) is
  // doubled. $, the backtick and double quotes stay as they are, since single quotes expand
  // nothing.
  const std::pair<std::string, std::string> casi[] = {
      {"C:\\t\\fatto.txt", "'C:\\t\\fatto.txt'"},
      {"l'ho", "'l''ho'"},
      {"\u2018a\u2019 \u201Ab\u201B", "'\u2018\u2018a\u2019\u2019 \u201A\u201Ab\u201B\u201B'"},
      {"$env:TEMP $(calc) `n \"q\"", "'$env:TEMP $(calc) `n \"q\"'"},
      // Other characters of that block stay single.
      {"\u201Cx\u201D \u2026", "'\u201Cx\u201D \u2026'"},
      {"", "''"},
  };
  for (const auto& [testo, atteso] : casi) EXPECT_EQ(LetteralePowerShell(testo), atteso) << testo;
}

TEST(TestiComando, ProcessArgumentsReadBackUnchanged) {
  // Quoting is added only for a blank, an empty value or a quote. Backslashes are doubled only
  // before a quote or at the end of a quoted argument, so "fine \" ends in two backslashes before
  // the closing quote.
  const std::pair<std::string, std::string> casi[] = {
      {"semplice", "semplice"},
      {"C:\\Program Files\\x.exe", "\"C:\\Program Files\\x.exe\""},
      {"", "\"\""},
      {"a\"b", "\"a\\\"b\""},
      {"a\\b", "a\\b"},
      {"fine \\", "\"fine \\\\\""},
      {"a\\\"b c", "\"a\\\\\\\"b c\""},
  };
  for (const auto& [arg, atteso] : casi) {
    EXPECT_EQ(ArgomentoProcesso(arg), atteso) << arg;
    // Appending " dopo" checks that the argument ends where it should: a single trailing backslash
    // would escape the closing quote and merge the two arguments.
    EXPECT_EQ(Argomenti(ArgomentoProcesso(arg) + " dopo"), (std::vector<std::string>{arg, "dopo"})) << arg;
  }
}

TEST(TestiComando, CmdRunsWithoutAutoRunOrDelayedExpansionAndProgramsComeFromSystem32) {
  // The given text gets one more pair of quotes after /d /v:off /s /c, since /s makes cmd strip
  // exactly that outer pair.
  EXPECT_EQ(ParametriCmd("\"C:\\t\\comandi.bat\""), "/d /v:off /s /c \"\"C:\\t\\comandi.bat\"\"");

  prova::AmbienteDiProva ambiente;
  ambiente.finto.cartelle[CartellaNota::Sistema] = "C:\\Windows\\System32";
  EXPECT_EQ(ProgrammaDiSistema("cmd.exe"), "C:\\Windows\\System32\\cmd.exe");
  // A name without an extension gets .exe, and PowerShell in any letter case maps into its own
  // subfolder.
  EXPECT_EQ(ProgrammaDiSistema("taskkill"), "C:\\Windows\\System32\\taskkill.exe");
  EXPECT_EQ(ProgrammaDiSistema("PowerShell"), "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
  EXPECT_EQ(ProgrammaDiSistema("powershell.exe"), "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
  ambiente.finto.cartelle.erase(CartellaNota::Sistema);
  // With the system folder unknown the result is empty rather than a bare program name.
  EXPECT_EQ(ProgrammaDiSistema("cmd.exe"), "");
}

TEST(TestiComando, ExplorerComesFromTheWindowsFolderAndBatchLinesStartWithAQuotedFullPath) {
  prova::AmbienteDiProva ambiente;
  ambiente.finto.cartelle[CartellaNota::Sistema] = "C:\\Windows\\System32";
  ambiente.finto.cartelle[CartellaNota::Windows] = "C:\\Windows";
  // Explorer is looked up in the Windows folder, not System32, with or without its extension.
  EXPECT_EQ(ProgrammaDiWindows("explorer.exe"), "C:\\Windows\\explorer.exe");
  EXPECT_EQ(ProgrammaDiWindows("explorer"), "C:\\Windows\\explorer.exe");
  // ProgrammaBatch gives the full System32 path already quoted for a batch line.
  EXPECT_EQ(ProgrammaBatch("net"), "\"C:\\Windows\\System32\\net.exe\"");
  EXPECT_EQ(ProgrammaBatch("powershell"), "\"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe\"");

  // A "%" in the folder's path is doubled, so cmd.exe expands nothing inside it.
  ambiente.finto.cartelle[CartellaNota::Sistema] = "C:\\Win%PATH%\\System32";
  EXPECT_EQ(ProgrammaBatch("reg.exe"), "\"C:\\Win%%PATH%%\\System32\\reg.exe\"");

  // Without the folder there is no path to give, never a bare name.
  ambiente.finto.cartelle.erase(CartellaNota::Sistema);
  ambiente.finto.cartelle.erase(CartellaNota::Windows);
  // ProgrammaDiWindows reports the missing folder with an empty string, ProgrammaBatch with
  // nullopt.
  EXPECT_EQ(ProgrammaDiWindows("explorer.exe"), "");
  EXPECT_EQ(ProgrammaBatch("net"), std::nullopt);
}

}  // namespace
}  // namespace torvin
