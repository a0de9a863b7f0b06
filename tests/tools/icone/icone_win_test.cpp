#include "tools/icone/icone.h"

#include "engine/base/ambiente.h"
#include "engine/base/base64.h"
#include "engine/base/percorsi.h"
#include "supporto/png_prova.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

// The shell's own icon of a program, through ExtractAssociatedIconW and the bitmaps behind it.
TEST(IconeDiWindows, NotepadHasAnIconWithItsAlpha) {
  const std::string sistema = Ambiente::Attuale().Cartella(CartellaNota::Sistema);
  const std::string url = Icone::IconaPng(Percorsi::Unisci(sistema, "notepad.exe"));
  const std::string prefisso = "data:image/png;base64,";
  ASSERT_EQ(url.rfind(prefisso, 0), 0u) << url.substr(0, 60);
  const auto png = DaBase64(url.substr(prefisso.size()));
  ASSERT_TRUE(png);
  const auto im = prova::LeggiPng(*png);
  ASSERT_EQ(im.Errore, "");
  EXPECT_GE(im.Larghezza, 16u);
  EXPECT_LE(im.Larghezza, 256u);
  EXPECT_EQ(im.Larghezza, im.Altezza);
  // Drawn and transparent pixels both: the alpha came through (from the icon or its mask).
  int opachi = 0;
  int trasparenti = 0;
  for (std::size_t i = 3; i < im.Rgba.size(); i += 4) {
    opachi += static_cast<std::uint8_t>(im.Rgba[i]) == 255;
    trasparenti += im.Rgba[i] == 0;
  }
  EXPECT_GT(opachi, 0);
  EXPECT_GT(trasparenti, 0);
}

TEST(IconeDiWindows, FoldersAndMissingFilesHaveNone) {
  const std::string windows = Ambiente::Attuale().Cartella(CartellaNota::Windows);
  EXPECT_EQ(Icone::IconaPng(windows), "");
  EXPECT_EQ(Icone::IconaPng(Percorsi::Unisci(windows, "non-esiste-davvero.exe")), "");
}

}  // namespace
}  // namespace torvin
