/*
 * Tests the settings store: its defaults when no file exists, and which JSON values it accepts. It
 * checks how Salva merges input onto the current values and writes them in a fixed CRLF layout. It
 * also covers the in-process cache and oversized or unwritable files. Each test reads the same
 * settings file under the data folder. The fixture drops the cached values before and after every
 * test, so no test sees values left by another's read or save. The dati member supplies the test
 * folder and fake environment used by the unwritable-folder test.
 */
#include "engine/impostazioni.h"

#include "engine/base/file.h"
#include "engine/base/file_nostri.h"
#include "engine/base/sostituibile.h"
#include "engine/base/percorsi.h"
#include "engine/registro.h"
#include "supporto/cartella_prova.h"
#include "supporto/file_grande_prova.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

using Valori = Impostazioni::Valori;

// The six keys in the order Descrivi lists them and Salva writes them.
const Valori Predefiniti = {
    {"dup_min_mb", 5},     {"large_min_mb", 200},      {"large_age_days", 180},
    {"cache_age_days", 7}, {"installer_age_days", 60}, {"leftover_age_days", 120},
};

// Rebuilt on every call, so the path follows the data folder of the current fake environment.
std::string PercorsoFile() { return Percorsi::Unisci(Registro::CartellaDati(), "impostazioni.json"); }

// Copies the defaults and overwrites each named key; a name that is not one of the six is ignored,
// so Con({{"dup_min_mb", 9}}) gives the defaults with only dup_min_mb set to 9.
Valori Con(std::initializer_list<std::pair<std::string, int>> cambi) {
  Valori v = Predefiniti;
  for (const auto& [chiave, valore] : cambi) {
    for (auto& [k, x] : v) {
      if (k == chiave) x = valore;
    }
  }
  return v;
}

class ImpostazioniTest : public ::testing::Test {
 protected:
  // Without this, a value cached by an earlier test would be returned instead of reading the file.
  void SetUp() override { Impostazioni::DimenticaCache(); }
  void TearDown() override { Impostazioni::DimenticaCache(); }

  // The data folder may not exist yet in a fresh test folder, so it is created before the write;
  // an ASSERT failing here returns from this helper only.
  void ScriviFile(std::string_view testo) {
    ASSERT_TRUE(File::CreaCartelle(Registro::CartellaDati()));
    ASSERT_TRUE(File::Scrivi(PercorsoFile(), testo));
  }

  prova::DatiDiProva dati;
};

TEST_F(ImpostazioniTest, NoFileGivesTheDefaultsAndTheLimits) {
  EXPECT_EQ(Impostazioni::Leggi(), Predefiniti);
  EXPECT_EQ(TestoJson(Impostazioni::Descrivi()),
            R"({"valori":{"dup_min_mb":5,"large_min_mb":200,"large_age_days":180,"cache_age_days":7,)"
            R"("installer_age_days":60,"leftover_age_days":120},)"
            R"("default":{"dup_min_mb":5,"large_min_mb":200,"large_age_days":180,"cache_age_days":7,)"
            R"("installer_age_days":60,"leftover_age_days":120},)"
            R"("limiti":{"dup_min_mb":[1,1000],"large_min_mb":[50,10000],"large_age_days":[30,3650],)"
            R"("cache_age_days":[0,90],"installer_age_days":[0,365],"leftover_age_days":[30,365]}})");
  // Thresholds are the megabyte values times 1,048,576: 200 gives 209,715,200 and 5 gives
  // 5,242,880.
  EXPECT_EQ(Impostazioni::SogliaGrandi(), 209715200);
  EXPECT_EQ(Impostazioni::SogliaDuplicati(), 5242880);
  EXPECT_FALSE(File::EsisteFile(PercorsoFile()));  // reading never writes
}

TEST_F(ImpostazioniTest, OnlyValuesThatCountAreTakenFromTheFile) {
  struct Caso {
    const char* nome;
    const char* testo;
    Valori attesi;
  };
  // Each key is kept only if it is a JSON integer, with no fraction or exponent, inside its
  // inclusive limits; a bad key falls back to its default alone, while a broken or non-object file
  // gives all defaults. In the "beyond 32 bits" case, 4294967596 is 2^32 + 300 and -4294967295
  // wraps to 1, both in range if cut to 32 bits, so they check that the full value is compared.
  const Caso casi[] = {
      {"below a minimum, in range, a string",
       R"({"dup_min_mb": 0, "large_min_mb": 300, "cache_age_days": "3"})", Con({{"large_min_mb", 300}})},
      {"a fraction, an exponent, a boolean, null",
       R"({"large_age_days": 12.0, "dup_min_mb": 1e1, "cache_age_days": true, "installer_age_days": null})",
       Predefiniti},
      {"the limits themselves",
       R"({"dup_min_mb": 1, "large_min_mb": 10000, "large_age_days": 30, "cache_age_days": 90,)"
       R"( "installer_age_days": 0, "leftover_age_days": 365})",
       Con({{"dup_min_mb", 1}, {"large_min_mb", 10000}, {"large_age_days", 30}, {"cache_age_days", 90},
            {"installer_age_days", 0}, {"leftover_age_days", 365}})},
      {"one past the limits",
       R"({"dup_min_mb": 1001, "large_min_mb": 49, "large_age_days": 3651, "cache_age_days": -1,)"
       R"( "installer_age_days": 366, "leftover_age_days": 29})",
       Predefiniti},
      {"beyond 32 bits", R"({"large_min_mb": 4294967596, "dup_min_mb": -4294967295})", Predefiniti},
      {"a byte-order mark and unknown members", "\xEF\xBB\xBF{\"altro\": 1, \"leftover_age_days\": 200}",
       Con({{"leftover_age_days", 200}})},
      {"invalid JSON", R"({"dup_min_mb": 9,)", Predefiniti},
      {"not an object", "[9]", Predefiniti},
      {"empty", "", Predefiniti},
  };
  for (const auto& c : casi) {
    // Reset for each case, otherwise the first case's cached values would be returned for all of
    // them.
    Impostazioni::DimenticaCache();
    ScriviFile(c.testo);
    EXPECT_EQ(Impostazioni::Leggi(), c.attesi) << c.nome;
  }
}

TEST_F(ImpostazioniTest, SaveWritesAllSixKeysInTheirOrderWithCrLf) {
  // Salva merges the given members onto the current values, skips unknown keys, and returns the
  // values that result.
  const Valori dopo = Impostazioni::Salva(LeggiJson(R"({"cache_age_days": 0, "ignota": 3})"));
  EXPECT_EQ(dopo, Con({{"cache_age_days", 0}}));
  EXPECT_EQ(File::Leggi(PercorsoFile()),
            "{\r\n"
            "  \"dup_min_mb\": 5,\r\n"
            "  \"large_min_mb\": 200,\r\n"
            "  \"large_age_days\": 180,\r\n"
            "  \"cache_age_days\": 0,\r\n"
            "  \"installer_age_days\": 60,\r\n"
            "  \"leftover_age_days\": 120\r\n"
            "}");
  // A refused value keeps the current one, not the default.
  EXPECT_EQ(Impostazioni::Salva(LeggiJson(R"({"installer_age_days": 400, "dup_min_mb": 12})")),
            Con({{"cache_age_days", 0}, {"dup_min_mb", 12}}));
  // 12.5 is refused, so dup_min_mb keeps the 12 from the previous save.
  EXPECT_EQ(Impostazioni::Salva(LeggiJson(R"({"dup_min_mb": 12.5})")), Con({{"cache_age_days", 0}, {"dup_min_mb", 12}}));
  // 12 << 20 is 12 × 1,048,576 = 12,582,912 bytes.
  EXPECT_EQ(Impostazioni::SogliaDuplicati(), 12LL << 20);
  // A later process reads the file back.
  Impostazioni::DimenticaCache();
  EXPECT_EQ(Impostazioni::Leggi(), Con({{"cache_age_days", 0}, {"dup_min_mb", 12}}));
}

// A save cut short before its swap (a crash there) leaves the file as the last save wrote it.
TEST_F(ImpostazioniTest, ASaveStoppedBeforeItsSwapLeavesTheFileWhole) {
  Impostazioni::Salva(LeggiJson(R"({"dup_min_mb": 12})"));
  const auto prima = File::Leggi(PercorsoFile());
  {
    // A hook that returns false stops the save before the new file replaces the old one; it is
    // installed only for the enclosing block.
    const File::PrimaDelloScambio crollo{[](const std::string&) { return false; }};
    const Sostituzione<File::PrimaDelloScambio> sostituita(crollo);
    Impostazioni::Salva(LeggiJson(R"({"dup_min_mb": 13})"));
  }
  EXPECT_EQ(File::Leggi(PercorsoFile()), prima);
  Impostazioni::DimenticaCache();
  EXPECT_EQ(Impostazioni::Leggi(), Con({{"dup_min_mb", 12}}));
}

TEST_F(ImpostazioniTest, TheFileIsReadOnceAndAgainOnlyAfterAReset) {
  ScriviFile(R"({"dup_min_mb": 9})");
  EXPECT_EQ(Impostazioni::Leggi(), Con({{"dup_min_mb", 9}}));
  // The file changes on disk, but Leggi still returns the cached 9.
  ScriviFile(R"({"dup_min_mb": 10})");  // edited by hand while the program runs
  EXPECT_EQ(Impostazioni::Leggi(), Con({{"dup_min_mb", 9}}));
  // Ripristina deletes the file and returns the defaults without needing a later read.
  EXPECT_EQ(Impostazioni::Ripristina(), Predefiniti);
  EXPECT_FALSE(File::EsisteFile(PercorsoFile()));
  EXPECT_EQ(Impostazioni::Leggi(), Predefiniti);
  // A reset with no file is no failure.
  EXPECT_EQ(Impostazioni::Ripristina(), Predefiniti);
}

TEST_F(ImpostazioniTest, AFilePastTheBoundIsSetAsideAndTheNextSaveWritesANewOne) {
  // The content would be valid, so getting the defaults shows the size bound is applied before
  // parsing; the file is moved aside, not deleted.
  prova::ScriviTroppoGrande(PercorsoFile(), R"({"dup_min_mb": 9})");
  EXPECT_EQ(Impostazioni::Leggi(), Predefiniti);
  EXPECT_FALSE(File::EsisteFile(PercorsoFile()));
  ASSERT_EQ(prova::MessiDaParte(PercorsoFile()).size(), 1u);
  Impostazioni::Salva(LeggiJson(R"({"dup_min_mb": 12})"));
  Impostazioni::DimenticaCache();
  EXPECT_EQ(Impostazioni::Leggi(), Con({{"dup_min_mb", 12}}));
  // Still one set-aside copy: the save wrote a new file and moved nothing else aside.
  EXPECT_EQ(prova::MessiDaParte(PercorsoFile()).size(), 1u);
}

TEST_F(ImpostazioniTest, ValuesHoldForTheProcessWhenTheFileCannotBeWritten) {
  // Local application data is a file: the data folder cannot be made.
  const std::string bloccato = dati.cartella.Sotto("bloccato");
  // A plain file where the data folder should be makes creating that folder fail.
  ASSERT_TRUE(File::Scrivi(bloccato, "x"));
  dati.ambiente.finto.cartelle[CartellaNota::DatiLocali] = bloccato;
  EXPECT_EQ(Impostazioni::Salva(LeggiJson(R"({"large_min_mb": 500})")), Con({{"large_min_mb", 500}}));
  EXPECT_EQ(Impostazioni::Leggi(), Con({{"large_min_mb", 500}}));
  EXPECT_EQ(Impostazioni::SogliaGrandi(), 500LL << 20);
  EXPECT_EQ(File::Leggi(bloccato), "x");
}

TEST_F(ImpostazioniTest, SaveWithoutAnObjectKeepsTheValues) {
  // None of these bodies is a JSON object, so every value stays as it was.
  for (const char* corpo : {"null", "[1]", "7", "\"dup_min_mb\""}) {
    EXPECT_EQ(Impostazioni::Salva(LeggiJson(corpo)), Predefiniti) << corpo;
  }
}

}  // namespace
}  // namespace torvin
