// The cleaning, privacy and developer-cache areas over a scratch profile.

#include "engine/base/file.h"
#include "engine/impostazioni.h"
#include "selfcheck/aree.h"
#include "selfcheck/collaudo.h"
#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

// Fixture for the pulizia, privacy and sviluppo areas, run together on a scratch profile with
// Temp, Profilo and Roaming redirected. The settings cache is forgotten around each test.
class AreePuliziaTest : public ::testing::Test {
 protected:
  AreePuliziaTest() {
    auto& f = dati.ambiente.finto;
    f.cartelle[CartellaNota::Temp] = dati.cartella.Cartella("Users/ann/AppData/Local/Temp");
    f.cartelle[CartellaNota::Profilo] = dati.cartella.Cartella("Users/ann");
    f.cartelle[CartellaNota::DatiRoaming] = dati.cartella.Cartella("Users/ann/AppData/Roaming");
    f.oraMs = 4'000'000'000'000;  // later than every file the test writes
    Impostazioni::DimenticaCache();
  }
  ~AreePuliziaTest() override { Impostazioni::DimenticaCache(); }

  std::string Esegui() {
    const std::string rapporto = dati.cartella.Sotto("collaudo.txt");
    Collaudo::EseguiAree(rapporto, {{"pulizia", [](const std::string&) { Collaudo::Pulizia(); }},
                                    {"privacy", [](const std::string&) { Collaudo::Privacy(); }},
                                    {"sviluppo", [](const std::string&) { Collaudo::Sviluppo(); }}});
    return File::Leggi(rapporto).value_or("");
  }

  prova::DatiDiProva dati;
};

TEST_F(AreePuliziaTest, AProfileWithCachesAndTracesPassesAndNpmLeavesNoTrace) {
  const auto& c = dati.cartella;
  // Each count is one file with its content's length. The 4-byte vecchio.tmp gives temp-utente=1·4
  // B, the 5-byte cache2 entry gives browser-cache=1·5 B, and the 6-byte places.sqlite gives
  // browser-privacy=1·6 B.
  c.File("Users/ann/AppData/Local/Temp/vecchio.tmp", "1234");
  c.File("Users/ann/AppData/Roaming/Mozilla/Firefox/Profiles/a.default/places.sqlite", "storia");
  // logins.json and key4.db hold 7 bytes each, and the privacy figure of one file and 6 bytes
  // shows that neither is counted.
  c.File("Users/ann/AppData/Roaming/Mozilla/Firefox/Profiles/a.default/logins.json", "segreto");
  c.File("Users/ann/AppData/Roaming/Mozilla/Firefox/Profiles/a.default/key4.db", "segreto");
  c.File("Users/ann/AppData/Roaming/Mozilla/Firefox/Profiles/a.default/cache2/entries/x", "cache");

  const std::string rapporto = Esegui();
  // No check may fail; 13 passed is the sum over the three areas.
  EXPECT_EQ(rapporto.find("  NO   "), std::string::npos) << rapporto;
  EXPECT_NE(rapporto.find("  ok   pulizia: lo spazio di sistema sta davvero fuori\r\n"), std::string::npos) << rapporto;
  EXPECT_NE(rapporto.find("       (temp-utente=1·4 B, cache-app=0·0 B, installer-vecchi=0·0 B, rapporti-errore=0·0 B, "
                          "spazio-sistema=0·0 B)\r\n"),
            std::string::npos)
      << rapporto;
  EXPECT_NE(rapporto.find("       (browser-cache=1·5 B, browser-privacy=1·6 B, recent-items=0·0 B)\r\n"), std::string::npos)
      << rapporto;
  EXPECT_NE(rapporto.find("  ok   sviluppo: e ci trova dentro la roba\r\n"), std::string::npos) << rapporto;
  EXPECT_NE(rapporto.find("RISULTATO: 13 passati, 0 falliti"), std::string::npos) << rapporto;
  // With no .npm folder before the run, none may remain after it.
  EXPECT_FALSE(File::EsisteCartella(c.Sotto("Users/ann/.npm")));
}

TEST_F(AreePuliziaTest, AnNpmCacheThatWasThereKeepsEverythingItHad) {
  // A cache that already holds an entry of its own. The area must find it, leave the entry's
  // content as it was, and leave no torvin-collaudo folder inside.
  const std::string proprio = dati.cartella.File("Users/ann/.npm/_cacache/index-v5/voce", "mia");
  const std::string rapporto = Esegui();
  EXPECT_NE(rapporto.find("  ok   sviluppo: trova la cache di npm\r\n"), std::string::npos) << rapporto;
  EXPECT_EQ(File::Leggi(proprio), "mia");
  EXPECT_FALSE(File::EsisteCartella(dati.cartella.Sotto("Users/ann/.npm/_cacache/torvin-collaudo")));
}

}  // namespace
}  // namespace torvin
