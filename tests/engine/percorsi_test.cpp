#include "engine/formato.h"
#include "engine/percorsi.h"
#include "engine/unicode.h"
#include "supporto/ambiente_finto.h"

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
  EXPECT_EQ(Percorsi::Unisci("C:\\", "x"), "C:\\x");
  EXPECT_EQ(Percorsi::Unisci("C:\\a", "x"), "C:\\a\\x");
}

TEST(Formato, TildeReplacesTheProfileOnlyAsAWholeComponent) {
  prova::AmbienteDiProva ambiente;
  ambiente.finto.cartelle[CartellaNota::Profilo] = "C:\\Users\\Ann";
  struct Caso {
    const char* percorso;
    const char* mostrato;
  };
  const Caso casi[] = {
      {"C:\\Users\\Ann\\Downloads\\x.zip", "~/Downloads/x.zip"},
      {"c:\\users\\ANN", "~"},
      {"C:\\Users\\Anna\\x", "C:/Users/Anna/x"},
      {"D:\\Data\\y", "D:/Data/y"},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(Formato::Tilde(c.percorso), c.mostrato) << c.percorso;
    EXPECT_TRUE(UgualeIC(Formato::Espandi(Formato::Tilde(c.percorso)), c.percorso)) << c.percorso;
  }
  EXPECT_EQ(Formato::Espandi("~/Downloads"), "C:\\Users\\Ann\\Downloads");
}

TEST(Formato, EmptyProfileReplacesNothing) {
  prova::AmbienteDiProva ambiente;
  EXPECT_EQ(Formato::Tilde("C:\\Users\\Ann\\x"), "C:/Users/Ann/x");
}

}  // namespace
}  // namespace torvin
