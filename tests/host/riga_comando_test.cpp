/*
 * Checks that RigaComando::Quota leaves plain arguments untouched and quotes only empty ones or
 * those holding spaces, tabs or quotes, and that Componi joins the results with single spaces.
 */
#include "host/riga_comando.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

// Backslashes are doubled only before a quote or before the closing quote, as with the trailing
// one of "C:\cartella con spazi\"; elsewhere, such as a leading "\\server", they stay as they are.
TEST(RigaComando, QuotesOnlyWhatTheParserWouldSplitOrEat) {
  struct Caso {
    const char* argomento;
    const char* riga;
  };
  const Caso casi[] = {
      {"--sonda", "--sonda"},
      {R"(C:\a\b.js)", R"(C:\a\b.js)"},
      {"", R"("")"},
      {"a b", R"("a b")"},
      {"a\tb", "\"a\tb\""},
      {R"(a"b)", R"("a\"b")"},
      {R"(a\"b)", R"("a\\\"b")"},
      {R"(C:\cartella con spazi\)", R"("C:\cartella con spazi\\")"},
      {R"(C:\x\\ y)", R"("C:\x\\ y")"},
      {R"(\\server\share\a b)", R"("\\server\share\a b")"},
  };
  for (const auto& c : casi) EXPECT_EQ(RigaComando::Quota(c.argomento), c.riga) << c.argomento;
  EXPECT_EQ(RigaComando::Componi({R"(C:\Programmi\Torvin Lustrex.exe)", "--sonda", "a b.js", ""}),
            R"("C:\Programmi\Torvin Lustrex.exe" --sonda "a b.js" "")");
}

}  // namespace
}  // namespace torvin
