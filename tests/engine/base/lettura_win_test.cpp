#include "engine/base/lettura.h"

#include "supporto/byte_prova.h"
#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

#include <string>

namespace torvin {
namespace {

// Overlapped reads in flight, several per stretch past 1 MiB, waited for or dropped mid-flight:
// the buffers stay alive until the system is done, and the file reads as it is afterwards.
TEST(LetturaInAnticipo, OverlappedReadsEndBeforeTheirBuffersGo) {
  prova::CartellaProva c;
  const std::string dati = prova::Byte((5u << 20) / 2 + 7, 9);
  const std::string file = c.File("a.bin", dati);
  const std::vector<LetturaInAnticipo::Tratto> tratti = {{0, 65536}, {65536, 2 << 20}, {(5 << 20) / 2 - 10, 100}};
  for (const bool attendi : {true, false}) {
    LetturaInAnticipo anticipo(file, tratti);
    if (attendi) anticipo.Attendi();
  }
  { LetturaInAnticipo assente(c.Sotto("assente"), tratti); }
  FileInLettura letto(file);
  std::string byte(dati.size(), '\0');
  EXPECT_EQ(letto.Leggi(0, byte.data(), byte.size()), dati.size());
  EXPECT_TRUE(byte == dati);
}

}  // namespace
}  // namespace torvin
