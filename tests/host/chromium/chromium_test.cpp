// How Chromium is started in place of WebView2: its flags and what it is given to run with.

#include "host/chromium/chromium.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace torvin {
namespace {

// Linear search for an exact match of a whole entry, so a flag that carries a value, such as the
// profile folder, must be given in full.
bool Contiene(const std::vector<std::string>& elenco, const std::string& voce) {
  return std::find(elenco.begin(), elenco.end(), voce) != elenco.end();
}

// One loop covers both modes. It leaves Finestra false, so the arguments built after it are the
// headless ones.
TEST(Chromium, AClosedNetworkAPipeAndAProfileInsideTheRunsFolder) {
  Chromium::Avvio avvio;
  avvio.Cartella = "/dati/TorvinLustrex/WebView2/Chromium/esecuzione-1";
  for (const bool finestra : {true, false}) {
    avvio.Finestra = finestra;
    const auto argomenti = Chromium::Argomenti(avvio);
    for (const char* flag : {"--remote-debugging-pipe", "--disable-gpu", "--disable-quic", "--no-first-run",
                             "--disable-background-networking", "--disable-component-update", "--disable-sync"}) {
      EXPECT_TRUE(Contiene(argomenti, flag)) << flag;
    }
    EXPECT_TRUE(Contiene(argomenti, "--user-data-dir=/dati/TorvinLustrex/WebView2/Chromium/esecuzione-1/profilo"));
    // A substring search, so a port flag with any value attached would also fail the check.
    for (const auto& a : argomenti) EXPECT_EQ(a.find("--remote-debugging-port"), std::string::npos);
    // The shell adds it, and only for root.
    EXPECT_FALSE(Contiene(argomenti, "--no-sandbox"));
    // Headless and the app window exclude each other: each mode gets exactly one of the two flags.
    EXPECT_EQ(Contiene(argomenti, "--headless"), !finestra);
    EXPECT_EQ(Contiene(argomenti, "--app=data:text/html,"), finestra);
  }
  // Finestra is still false from the last loop pass, so this checks the headless size flag and
  // that about:blank is the final argument.
  avvio.Larghezza = 1100;
  avvio.Altezza = 740;
  const auto senzaSchermo = Chromium::Argomenti(avvio);
  EXPECT_TRUE(Contiene(senzaSchermo, "--window-size=1100,740"));
  EXPECT_EQ(senzaSchermo.back(), "about:blank");
}

// Expected layout: /bin/sh, -c, the script at index 2 (not checked), "torvin" as the script's $0,
// the folder as $1, then the environment entries, then the executable, then exactly the same list
// that Argomenti returns.
TEST(Chromium, TheShellGetsTheRunsFolderAndChromiumOnlyTheVariablesItNeeds) {
  Chromium::Avvio avvio;
  avvio.Cartella = "/d/esecuzione-2";
  avvio.Display = ":99";
  avvio.Xauthority = "/tmp/xvfb/Xauthority";
  const auto riga = Chromium::Riga(avvio);
  ASSERT_GE(riga.size(), 6u);
  EXPECT_EQ(riga[0], "/bin/sh");
  EXPECT_EQ(riga[1], "-c");
  EXPECT_EQ(riga[3], "torvin");
  EXPECT_EQ(riga[4], "/d/esecuzione-2");
  const auto chromium = std::find(riga.begin(), riga.end(), "/usr/lib/chromium/chromium");
  ASSERT_NE(chromium, riga.end());
  // Everything between index 5 and the executable is the environment. It is compared as a vector,
  // so the order of the variables matters too.
  const std::vector<std::string> ambiente(riga.begin() + 5, chromium);
  EXPECT_EQ(ambiente, (std::vector<std::string>{"PATH=/usr/bin:/bin", "HOME=/d/esecuzione-2/casa",
                                                "XDG_CONFIG_HOME=/d/esecuzione-2/casa/.config",
                                                "XDG_CACHE_HOME=/d/esecuzione-2/casa/.cache",
                                                "XDG_DATA_HOME=/d/esecuzione-2/casa/.local/share", "DISPLAY=:99",
                                                "XAUTHORITY=/tmp/xvfb/Xauthority"}));
  EXPECT_EQ(std::vector<std::string>(chromium + 1, riga.end()), Chromium::Argomenti(avvio));

  // Headless needs no display, and gets none.
  avvio.Finestra = false;
  // Display and Xauthority are still set on avvio, yet headless must leave both out.
  const auto senzaSchermo = Chromium::Riga(avvio);
  for (const auto& parte : senzaSchermo) {
    // rfind(prefix, 0) == 0 means the entry starts with the prefix, so no part may begin with
    // either variable name.
    EXPECT_NE(parte.rfind("DISPLAY=", 0), 0u);
    EXPECT_NE(parte.rfind("XAUTHORITY=", 0), 0u);
  }
  EXPECT_EQ(Chromium::FifoComandi("/d/esecuzione-2"), "/d/esecuzione-2/canale/comandi");
  // A trailing slash on the folder must not produce a doubled slash in the path.
  EXPECT_EQ(Chromium::FifoRisposte("/d/esecuzione-2/"), "/d/esecuzione-2/canale/risposte");
}

TEST(Chromium, ThePagesChannelGoesThroughTheBindingAsJson) {
  const std::string_view canale = Chromium::ScriptCanale();
  EXPECT_NE(canale.find("globalThis." + std::string(Chromium::NomeLegame)), std::string_view::npos);
  EXPECT_NE(canale.find("postMessage: m => legame(JSON.stringify(m)"), std::string_view::npos);
  EXPECT_NE(canale.find("Object.defineProperty(window.chrome, 'webview'"), std::string_view::npos);
}

// Per these cases, only the lowercase "esecuzione-" prefix counts. It must be followed by plain
// digits (no sign, no letters) and then another dash. Nine digits are accepted and ten are
// refused, and whatever follows the second dash is not examined.
TEST(Chromium, ARunsFolderNamesTheProgramThatMadeIt) {
  const std::pair<const char*, std::optional<unsigned long>> casi[] = {
      {"esecuzione-1234-99-0", 1234},   {"esecuzione-0-1-2", 0},       {"esecuzione-999999999-x", 999999999},
      {"esecuzione-1234", std::nullopt}, {"esecuzione--1-2", std::nullopt}, {"esecuzione-12a-1", std::nullopt},
      {"esecuzione-+12-1", std::nullopt}, {"esecuzione-1234567890-1", std::nullopt}, {"profilo-12-1", std::nullopt},
      {"Esecuzione-12-1", std::nullopt},
  };
  for (const auto& [nome, processo] : casi) EXPECT_EQ(Chromium::ProcessoDellEsecuzione(nome), processo) << nome;
}

}  // namespace
}  // namespace torvin
