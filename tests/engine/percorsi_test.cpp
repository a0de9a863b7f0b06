/*
 * Tests how Percorsi splits and joins paths on drive, share and POSIX forms: a root keeps its
 * separator, a root or bare name has an empty parent, and a trailing separator is ignored.
 */
#include "engine/percorsi.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

TEST(Percorsi, ParentKeepsTheDriveRootSeparator) {
  struct Caso {
    const char* percorso;
    const char* madre;
  };
  const Caso casi[] = {
      {"C:\\a\\b", "C:\\a"}, {"C:\\a", "C:\\"},   {"C:\\", ""},         {"C:\\a\\b\\", "C:\\a"},
      {"\\\\srv\\share\\x", "\\\\srv\\share\\"}, {"\\\\srv\\share\\", ""}, {"/home/u", "/home"},
      {"/home", "/"},        {"nome", ""},
  };
  for (const auto& c : casi) EXPECT_EQ(Percorsi::Madre(c.percorso), c.madre) << c.percorso;
  EXPECT_EQ(Percorsi::Nome("C:\\a\\b.txt"), "b.txt");
  // A root already ending in a separator gets no second one.
  EXPECT_EQ(Percorsi::Unisci("C:\\", "x"), "C:\\x");
  EXPECT_EQ(Percorsi::Unisci("C:\\a", "x"), "C:\\a\\x");
}

}  // namespace
}  // namespace torvin
