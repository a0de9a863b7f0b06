#include "engine/base/unicode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace torvin {
namespace {

TEST(Unicode, Utf16RoundTripKeepsLoneSurrogates) {
  const std::u16string nomi[] = {
      u"plain.txt",
      u"perché «così» — …",
      u"\U0001F600 emoji",
      std::u16string(u"a") + char16_t(0xD800) + u"b",  // lone high surrogate, legal in a Windows name
      std::u16string(1, char16_t(0xDC01)),             // lone low surrogate
  };
  for (const auto& nome : nomi) EXPECT_EQ(Utf16(Utf8(nome)), nome);
}

TEST(Unicode, IllFormedBytesBecomeReplacementCharacter) {
  struct Caso {
    std::string ingresso;
    std::string valido;
  };
  const Caso casi[] = {
      {"ok", "ok"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xC3", "\xEF\xBF\xBD"},                           // truncated sequence
      {"\xE0\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD"},                    // lone surrogate in its 3-byte form
      {"caf\xC3\xA9", "caf\xC3\xA9"},
  };
  for (const auto& c : casi) EXPECT_EQ(Utf8Valido(c.ingresso), c.valido) << c.ingresso;
}

TEST(Unicode, IgnoreCaseFoldsOneUnitAtATime) {
  struct Caso {
    const char* a;
    const char* b;
    bool uguali;
  };
  const Caso casi[] = {
      {"C:\\Users\\Ann", "c:\\users\\ANN", true},
      {"ÀÉÎ", "àéî", true},
      {"Ωμέγα", "ΩΜΈΓΑ", true},
      {"straße", "STRASSE", false},   // sharp s has no one-unit upper case
      {"ı", "I", false},              // dotless i does not fold onto ASCII
      {"ſ", "s", false},              // nor does long s
      {"\xE2\x84\xAA", "k", false},   // Kelvin sign stays itself
      {"a", "ab", false},
  };
  for (const auto& c : casi) EXPECT_EQ(UgualeIC(c.a, c.b), c.uguali) << c.a << " / " << c.b;
}

TEST(Unicode, OrderingFollowsUtf16UnitsNotUtf8Bytes) {
  // U+FF21 (fullwidth A) is above every surrogate unit, so it sorts after an emoji in UTF-16,
  // though its UTF-8 bytes sort before the emoji's.
  const std::string fullwidth = "\xEF\xBC\xA1";
  const std::string emoji = "\xF0\x9F\x98\x80";
  EXPECT_GT(ConfrontaOrdinale(fullwidth, emoji), 0);
  EXPECT_LT(fullwidth.compare(emoji), 0);

  std::vector<std::string> nomi = {"b", "B_", "a", "A", "_"};
  std::sort(nomi.begin(), nomi.end(), MinoreIC{});
  // Upper-case folding puts "_" (0x5F) after the letters (0x41..0x5A).
  EXPECT_EQ(nomi.back(), "_");
  EXPECT_EQ(ConfrontaIC("b", "B"), 0);
}

// A folded key stands in for ConfrontaIC in sorted lists and indexes: every pair must compare
// alike, across letters, "_", surrogate pairs, units above them, lone surrogates and stray bytes.
TEST(Unicode, FoldedKeysCompareAsConfrontaIC) {
  const std::vector<std::string> testi = {"", "a", "A", "b", "B_", "_", "àb", "ÀB", "Straße", "STRASSE", "\xEF\xBC\xA1",
                                          "\xF0\x9F\x98\x80", "\xED\xA0\x80x", "\xFF", "\xFE", "a\xC3", "C:\\Users\\Ann"};
  const auto segno = [](int x) { return (x > 0) - (x < 0); };
  for (const auto& a : testi) {
    for (const auto& b : testi) {
      EXPECT_EQ(segno(ChiaveIC(a).compare(ChiaveIC(b))), segno(ConfrontaIC(a, b))) << a << " vs " << b;
    }
  }
}

TEST(Unicode, PrefixIgnoringCase) {
  EXPECT_EQ(PrefissoIC("C:\\USERS\\ann\\x", "c:\\users\\Ann"), 12u);
  EXPECT_EQ(PrefissoIC("C:\\Users", "C:\\Users\\Ann"), std::string::npos);
  EXPECT_TRUE(IniziaConIC("Àbc", "à"));
  EXPECT_TRUE(FinisceConIC("setup.EXE", ".exe"));
  EXPECT_FALSE(FinisceConIC("exe", ".exe"));
  EXPECT_EQ(HashIC{}("Node_Modules"), HashIC{}("NODE_MODULES"));
}

TEST(Unicode, OnlyLettersAndDigitsOfAnyScript) {
  struct Caso {
    const char* testo;
    const char* atteso;
  };
  const Caso casi[] = {
      {"7-Zip", "7zip"},
      {"Visual Studio Code 2022", "visualstudiocode2022"},
      {"Ça_va (Été)", "çavaété"},
      {"\xE4\xB8\xAD\xE6\x96\x87 \xE7\xA8\x8B\xE5\xBA\x8F", "\xE4\xB8\xAD\xE6\x96\x87\xE7\xA8\x8B\xE5\xBA\x8F"},  // CJK letters
      {"\xD9\xA2\xD9\xA0x", "\xD9\xA2\xD9\xA0x"},  // Arabic-Indic digits are decimal digits
      {"\xF0\x9D\x90\x80" "b", "\xF0\x9D\x90\x80" "b"},  // a letter beyond the Basic Multilingual Plane
      {"a\xC2\xB7" "b\xE2\x80\x94" "c\xC2\xB2", "abc"},  // middle dot, dash, superscript two
      {"\xFF\xFE" "ab", "ab"},                    // bytes that are no UTF-8
  };
  for (const auto& c : casi) EXPECT_EQ(SoloLettereCifre(c.testo), c.atteso) << c.testo;
}

TEST(Unicode, WhiteSpaceOfAnyKindIsTrimmedAtBothEnds) {
  struct Caso {
    const char* testo;
    const char* atteso;
  };
  const Caso casi[] = {
      {"  \t x y \r\n", "x y"},
      {"\xC2\xA0\xE3\x80\x80\xE4\xB8\xAD\xE3\x80\x80", "\xE4\xB8\xAD"},  // no-break and ideographic spaces
      {"\xE2\x80\x8B", "\xE2\x80\x8B"},  // a zero-width space is no white space
      {"\xFF x \xFF", "\xFF x \xFF"},
      {" ", ""},
      {"", ""},
  };
  for (const auto& c : casi) EXPECT_EQ(SenzaSpazi(c.testo), c.atteso) << c.testo;
}

TEST(Unicode, LowerInvariantForSumKeys) {
  EXPECT_EQ(MinuscoloInvariante("C:\\ÀB\\Straße"), "c:\\àb\\straße");
  EXPECT_EQ(Maiuscolo("c:\\àb"), "C:\\ÀB");
}

}  // namespace
}  // namespace torvin
