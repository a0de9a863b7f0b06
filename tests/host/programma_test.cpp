/*
 * Checks how Programma picks a mode and its paths from the arguments after the program name, and
 * how TestoDelCodice turns a script file's bytes into UTF-8 text. Scegli works on the argument
 * list alone, so each case is a single call with no window or file involved.
 */
#include "host/programma.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace torvin {
namespace {

using Programma::TipoModo;

// Only an exact, case-sensitive first argument counts. "--collaudo" wins whatever follows it.
// "--sonda" needs a script and an output path after it and ignores any extras. Everything else
// falls back to the window, including a known option in a later position.
TEST(Programma, TheFirstArgumentChoosesTheMode) {
  struct Caso {
    std::vector<std::string> argomenti;
    TipoModo tipo;
  };
  const Caso casi[] = {
      {{}, TipoModo::Finestra},
      {{"--collaudo"}, TipoModo::Collaudo},
      {{"--collaudo", "r.txt", "x"}, TipoModo::Collaudo},
      {{"--collaudo", "--sonda", "a.js", "o.txt"}, TipoModo::Collaudo},
      {{"--Collaudo"}, TipoModo::Finestra},
      {{"-collaudo"}, TipoModo::Finestra},
      {{"collaudo"}, TipoModo::Finestra},
      {{" --collaudo"}, TipoModo::Finestra},
      {{"--sonda", "a.js", "o.txt"}, TipoModo::Sonda},
      {{"--sonda", "a.js", "o.txt", "extra"}, TipoModo::Sonda},
      {{"--sonda", "a.js"}, TipoModo::Finestra},
      {{"--sonda"}, TipoModo::Finestra},
      {{"--SONDA", "a.js", "o.txt"}, TipoModo::Finestra},
      {{"-sonda", "a.js", "o.txt"}, TipoModo::Finestra},
      {{"a.js", "--sonda", "a.js", "o.txt"}, TipoModo::Finestra},
  };
  for (const auto& c : casi) {
    std::string nome;
    // Brackets each argument so a failure shows empty or space-padded ones, e.g. {" --collaudo"}
    // prints "[ --collaudo]".
    for (const auto& a : c.argomenti) nome += "[" + a + "]";
    EXPECT_EQ(Programma::Scegli(c.argomenti).Tipo, c.tipo) << nome;
  }
}

TEST(Programma, ModesTakeTheirPaths) {
  EXPECT_EQ(Programma::Scegli({"--collaudo"}).Report, "collaudo.txt");
  // An explicit empty report path is kept as given; the default "collaudo.txt" applies only when
  // the argument is absent.
  EXPECT_EQ(Programma::Scegli({"--collaudo", ""}).Report, "");
  EXPECT_EQ(Programma::Scegli({"--collaudo", R"(C:\r\rep.txt)"}).Report, R"(C:\r\rep.txt)");
  const auto sonda = Programma::Scegli({"--sonda", "a b.js", "out.txt"});
  EXPECT_EQ(sonda.Codice, "a b.js");
  EXPECT_EQ(sonda.Uscita, "out.txt");
}

// The byte order mark picks the decoding and is then dropped. For example, UTF-16 LE "r\0\xE8\0"
// holds units 0x0072 and 0x00E8 and gives "r\xC3\xA8". Bytes that do not decode become the
// replacement character's UTF-8 bytes.
TEST(Programma, ScriptTextDropsItsByteOrderMarkAndHonoursItsEncoding) {
  using namespace std::string_literals;
  struct Caso {
    std::string byte;
    std::string testo;
  };
  const Caso casi[] = {
      {"return 1;", "return 1;"},
      {"\xEF\xBB\xBFreturn '\xC3\xA8';", "return '\xC3\xA8';"},
      {"\xFF\xFE" "r\0\xE8\0"s, "r\xC3\xA8"},
      {"\xFE\xFF" "\0r\0\xE8"s, "r\xC3\xA8"},
      {"\xFF\xFE" "=\xD8\0\xDE"s, "\xF0\x9F\x98\x80"},
      {"\xFF\xFE\0\0" "r\0\0\0\0\xF6\x01\0"s, "r\xF0\x9F\x98\x80"},
      {"\0\0\xFE\xFF" "\0\0\0r"s, "r"},
      {"\xFF\xFE" "r\0x"s, "r\xEF\xBF\xBD"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xEF\xBB\xBF", ""},
      {"", ""},
  };
  for (const auto& c : casi) EXPECT_EQ(Programma::TestoDelCodice(c.byte), c.testo);
}

}  // namespace
}  // namespace torvin
