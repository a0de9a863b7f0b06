#include "engine/base/lettura.h"

#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace torvin {
namespace {

// Reading ahead only starts reads: what the file gives afterwards is unchanged, and a pipe put
// where a file was expected must not hold the scan (an open that waited for a writer would).
TEST(LetturaInAnticipo, StartsReadsWithoutChangingOrWaitingOnAnything) {
  prova::CartellaProva c;
  const std::string file = c.File("a.bin", "0123456789");
  const std::string tubo = c.Sotto("tubo");
  ASSERT_EQ(::mkfifo(tubo.c_str(), 0600), 0);
  for (const std::string& percorso : {file, tubo, c.Sotto("assente")}) {
    LetturaInAnticipo anticipo(percorso, {{0, 4}, {6, 100}});
    anticipo.Attendi();
  }
  FileInLettura letto(file);
  std::string byte(10, '\0');
  EXPECT_EQ(letto.Leggi(0, byte.data(), byte.size()), 10u);
  EXPECT_EQ(byte, "0123456789");
}

}  // namespace
}  // namespace torvin
