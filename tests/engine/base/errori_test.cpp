// The inserts of a system message, filled in by the program: with the caller's values, or left
// out with their blank when it has none.

#include "engine/base/errori.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

TEST(RiempiInserti, EachInsertTakesItsValueOrGoesWithItsBlank) {
  struct Caso {
    const char* testo;
    std::vector<std::string> inserti;
    const char* atteso;
  };
  const Caso casi[] = {
      {"Bad EXE format for %1.", {"C:\\a b\\x.dat"}, "Bad EXE format for C:\\a b\\x.dat."},
      {"Bad EXE format for %1.", {}, "Bad EXE format for."},
      {"%1 is not a valid Win32 application.", {}, "is not a valid Win32 application."},
      {"%1 is not a valid Win32 application.", {"x.dat"}, "x.dat is not a valid Win32 application."},
      // Order as numbered, formats between exclamation marks, two digits.
      {"%2 then %1!s! then %10", {"a", "b"}, "b then a then"},
      {"%2 then %1!s!!", {"a", "b"}, "b then a!"},
      {"%11 of %1", std::vector<std::string>(11, "x"), "x of x"},
      // A value holding an insert is not read again.
      {"%1 and %2", {"%2"}, "%2 and"},
      // Not inserts: the escapes and a lone percent sign stay as they are.
      {"100% done%0", {}, "100% done%0"},
      {"%% %n %. %", {}, "%% %n %. %"},
      {"", {"x"}, ""},
      {"%1!unclosed", {"v"}, "v!unclosed"},
  };
  for (const Caso& c : casi) EXPECT_EQ(RiempiInserti(c.testo, c.inserti), c.atteso) << c.testo;
}

}  // namespace
}  // namespace torvin
