/*
 * Runs the self-test's language area alone over a scratch data folder and checks its report
 * together with what it leaves behind. A language file the run did not find must not remain, and
 * one that existed must come back byte for byte. The constructor creates the temporary and data
 * folders and forgets the current language, as does the destructor, so tests do not share a
 * language.
 */
#include "engine/base/file.h"
#include "engine/lingua.h"
#include "engine/base/percorsi.h"
#include "engine/registro.h"
#include "selfcheck/aree.h"
#include "selfcheck/collaudo.h"
#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

class AreaLinguaTest : public ::testing::Test {
 protected:
  AreaLinguaTest() {
    dati.ambiente.finto.cartelle[CartellaNota::Temp] = dati.cartella.Sotto("temp");
    File::CreaCartelle(dati.cartella.Sotto("temp"));
    File::CreaCartelle(Registro::CartellaDati());
    Lingua::DimenticaCorrente();
  }
  ~AreaLinguaTest() override { Lingua::DimenticaCorrente(); }

  std::string Esegui() {
    const std::string rapporto = dati.cartella.Sotto("collaudo.txt");
    Collaudo::EseguiAree(rapporto, {{"lingua", [](const std::string&) { Collaudo::Lingua(); }}});
    return File::Leggi(rapporto).value_or("");
  }
  // The language file inside Registro::CartellaDati, the folder the constructor creates.
  std::string FileLingua() { return Percorsi::Unisci(Registro::CartellaDati(), "lingua.txt"); }

  prova::DatiDiProva dati;
};

TEST_F(AreaLinguaTest, EveryCheckPassesAndNoLanguageFileIsLeftWhereThereWasNone) {
  dati.ambiente.finto.locale = "fil-PH";  // neither offered language: English from the system
  const std::string rapporto = Esegui();
  EXPECT_EQ(rapporto.find("  NO   "), std::string::npos) << rapporto;
  EXPECT_NE(rapporto.find("RISULTATO: 9 passati, 0 falliti"), std::string::npos) << rapporto;
  EXPECT_NE(rapporto.find("       (2 lingue, 228 voci nel motore; adesso: it)"), std::string::npos) << rapporto;
  EXPECT_FALSE(File::EsisteFile(FileLingua()));
  EXPECT_EQ(Lingua::Corrente(), "en");
}

TEST_F(AreaLinguaTest, TheLanguageFileGetsBackItsExactBytes) {
  // The trailing space, CRLF and byte-order mark must all survive the run.
  ASSERT_TRUE(File::Scrivi(FileLingua(), "\xEF\xBB\xBFit \r\n"));
  Esegui();
  EXPECT_EQ(File::Leggi(FileLingua()), "\xEF\xBB\xBFit \r\n");
  EXPECT_EQ(Lingua::Corrente(), "it");
}

}  // namespace
}  // namespace torvin
