#include "engine/impostazioni.h"

#include "engine/base/file.h"
#include "engine/base/percorsi.h"
#include "engine/registro.h"
#include "engine/base/risorse_win.h"
#include "engine/base/unicode_win.h"
#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace torvin {
namespace {

TEST(ImpostazioniWin, AResetWhoseFileCannotBeDeletedStillGivesTheDefaults) {
  prova::DatiDiProva dati;
  Impostazioni::DimenticaCache();
  const std::string file = Percorsi::Unisci(Registro::CartellaDati(), "impostazioni.json");
  ASSERT_TRUE(File::CreaCartelle(Registro::CartellaDati()));
  ASSERT_TRUE(File::Scrivi(file, R"({"dup_min_mb": 9})"));
  ASSERT_EQ(Impostazioni::Valore(Impostazioni::Leggi(), "dup_min_mb"), 9);
  {
    // Another program holds the file open without letting it be deleted.
    UnicoHandle tenuto(::CreateFileW(Largo(file).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(tenuto);
    EXPECT_EQ(Impostazioni::Valore(Impostazioni::Ripristina(), "dup_min_mb"), 5);
    ASSERT_TRUE(File::EsisteFile(file));
    EXPECT_EQ(Impostazioni::Valore(Impostazioni::Leggi(), "dup_min_mb"), 5);
  }
  // Still the defaults once the file is free again: the reset is not undone by a later read.
  EXPECT_EQ(Impostazioni::Valore(Impostazioni::Leggi(), "dup_min_mb"), 5);
  EXPECT_EQ(Impostazioni::SogliaDuplicati(), 5 << 20);
  Impostazioni::DimenticaCache();
}

}  // namespace
}  // namespace torvin
