/*
 * Runs the duplicati, grandi, peso and conti areas of the self-test on their own fixtures in a
 * scratch profile, and checks both totals and single report lines. Each test fixes the clock and
 * forgets the cached settings before and after, so a setting saved by one test does not reach the
 * next. Two tests save thresholds first and then see how the areas react to them.
 */
#include "engine/base/file.h"
#include "engine/impostazioni.h"
#include "selfcheck/aree.h"
#include "selfcheck/collaudo.h"
#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

class AreeMotoreTest : public ::testing::Test {
 protected:
  AreeMotoreTest() {
    dati.ambiente.finto.cartelle[CartellaNota::Temp] = dati.cartella.Cartella("temp");
    dati.ambiente.finto.cartelle[CartellaNota::Profilo] = dati.cartella.Cartella("Users/ann");
    dati.ambiente.finto.oraMs = 1'750'000'000'000;
    Impostazioni::DimenticaCache();
  }
  ~AreeMotoreTest() override { Impostazioni::DimenticaCache(); }

  std::string Esegui(const std::vector<Collaudo::Area>& aree) {
    const std::string rapporto = dati.cartella.Sotto("collaudo.txt");
    Collaudo::EseguiAree(rapporto, aree);
    return File::Leggi(rapporto).value_or("");
  }

  prova::DatiDiProva dati;
};

TEST_F(AreeMotoreTest, DuplicatesLargeFilesAndMeasuringPassOnTheirOwnFixtures) {
  // Duplicati, Grandi and Peso already take the string argument an area is called with. Conti
  // takes none, so it is wrapped in a lambda.
  const std::string rapporto = Esegui({{"duplicati", Collaudo::Duplicati},
                                       {"grandi", Collaudo::Grandi},
                                       {"peso", Collaudo::Peso},
                                       {"conti", [](const std::string&) { Collaudo::Conti(); }}});
  EXPECT_EQ(rapporto.find("  NO   "), std::string::npos) << rapporto;
  EXPECT_NE(rapporto.find("  ok   duplicati: il totale è lo spreco, non la somma\r\n"), std::string::npos) << rapporto;
  EXPECT_NE(rapporto.find("  ok   la scansione invece continua a saltarle\r\n"), std::string::npos) << rapporto;
  EXPECT_NE(rapporto.find("RISULTATO: 16 passati, 0 falliti"), std::string::npos) << rapporto;
}

TEST_F(AreeMotoreTest, ADuplicateFloorAboveTheFixtureEndsTheAreaAfterItsFirstCheck) {
  // A 7 MB floor above the fixture's files leaves no duplicate group, so the first check fails and
  // the area stops there, giving this exact report.
  Impostazioni::Salva(LeggiJson(R"({"dup_min_mb": 7})"));
  const std::string rapporto = Esegui({{"duplicati", Collaudo::Duplicati}});
  EXPECT_EQ(rapporto, "\xEF\xBB\xBF  NO   duplicati: un solo gruppo  (gruppi = 0)\r\n\r\nRISULTATO: 0 passati, 1 falliti\r\n");
}

TEST_F(AreeMotoreTest, LargeFileFixturesFollowTheSavedThreshold) {
  Impostazioni::Salva(LeggiJson(R"({"large_min_mb": 50, "large_age_days": 30})"));
  const std::string rapporto = Esegui({{"grandi", Collaudo::Grandi}});
  EXPECT_NE(rapporto.find("RISULTATO: 4 passati, 0 falliti"), std::string::npos) << rapporto;
}

}  // namespace
}  // namespace torvin
