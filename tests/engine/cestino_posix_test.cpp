// The mover's logic over the native stand-in of the shell, which keeps a Recycle Bin of the
// Windows layout under the scratch drive.

#include "engine/cestino.h"

#include "supporto/cartella_prova.h"
#include "supporto/cestino_prova.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace torvin {
namespace {

class CestinoFinto : public ::testing::Test {
 protected:
  prova::CartellaProva disco;
  prova::DiscoDiProva montato{disco.Percorso()};
  const std::string cartellaCestino = disco.Sotto("$Recycle.Bin/S-1-5-21-0-0-0-" + std::to_string(::getuid()));
};

TEST_F(CestinoFinto, AMovedItemIsPairedWithItsRecycleBinEntryAndComesBack) {
  const std::string file = disco.File("docs/a.txt", "testo");
  const std::string cartella = disco.Cartella("progetto");
  disco.File("progetto/b.txt", "b");

  const Cestino::Esito esito = Cestino::Sposta({file, cartella});
  ASSERT_EQ(esito.Spostati.size(), 2u);
  EXPECT_TRUE(esito.Falliti.empty());
  EXPECT_EQ(esito.Spostati[0].Percorso, file);
  ASSERT_TRUE(esito.Spostati[0].Cestino);
  ASSERT_TRUE(esito.Spostati[1].Cestino);
  EXPECT_EQ(prova::LeggiTutto(*esito.Spostati[0].Cestino), "testo");
  EXPECT_FALSE(prova::Esiste(file));

  // The snapshot names both records with their former paths.
  const Cestino::Istantanea foto = Cestino::Fotografia();
  ASSERT_EQ(foto.size(), 2u);
  for (const auto& [percorsoI, scheda] : foto) {
    EXPECT_EQ(Cestino::LeggiScheda(percorsoI), scheda.Origine);
    EXPECT_TRUE(scheda.Origine == file || scheda.Origine == cartella) << scheda.Origine;
  }

  EXPECT_EQ(Cestino::Ripristina(file, esito.Spostati[0].Cestino), std::nullopt);
  EXPECT_EQ(Cestino::Ripristina(cartella, esito.Spostati[1].Cestino), std::nullopt);
  EXPECT_EQ(prova::LeggiTutto(file), "testo");
  EXPECT_EQ(prova::LeggiTutto(disco.Sotto("progetto/b.txt")), "b");
  EXPECT_TRUE(Cestino::Fotografia().empty());
}

TEST_F(CestinoFinto, APathGivenTwiceInAnyCaseIsMovedAndListedOnce) {
  const std::string file = disco.File("Dup.txt");
  std::string maiuscolo = file;
  maiuscolo.replace(maiuscolo.size() - 7, 7, "DUP.TXT");

  const Cestino::Esito esito = Cestino::Sposta({file, maiuscolo, file});
  ASSERT_EQ(esito.Spostati.size(), 1u);
  EXPECT_EQ(esito.Spostati[0].Percorso, file);
  EXPECT_TRUE(esito.Spostati[0].Cestino);
  EXPECT_TRUE(esito.Falliti.empty());
}

TEST_F(CestinoFinto, FailedGoneAndUnmatchedPaths) {
  const std::string inUso = disco.File("in-uso.txt");
  const std::string libero = disco.File("libero.txt");
  const std::string sparito = disco.Sotto("mai-esistito.txt");
  prova::CartellaProva altrove;  // no Recycle Bin serves this "drive"
  const std::string fuori = altrove.File("fuori.txt");

  Cestino::Esito esito;
  {
    prova::FileInUso tenuto(inUso);
    esito = Cestino::Sposta({inUso, sparito, fuori, libero});
  }
  EXPECT_EQ(esito.Falliti, (std::vector<std::string>{inUso, fuori}));
  ASSERT_EQ(esito.Spostati.size(), 2u);
  EXPECT_EQ(esito.Spostati[0].Percorso, sparito);
  EXPECT_EQ(esito.Spostati[0].Cestino, std::nullopt);
  EXPECT_EQ(esito.Spostati[1].Percorso, libero);
  EXPECT_TRUE(esito.Spostati[1].Cestino);
  EXPECT_TRUE(prova::Esiste(inUso));
  EXPECT_TRUE(prova::Esiste(fuori));
}

TEST_F(CestinoFinto, OnlyRecordsMadeByThisMoveArePaired) {
  const std::string file = disco.File("a.txt", "primo");
  const auto prima = Cestino::Sposta({file}).Spostati.at(0).Cestino;
  disco.File("a.txt", "secondo");
  const auto seconda = Cestino::Sposta({file}).Spostati.at(0).Cestino;
  ASSERT_TRUE(prima);
  ASSERT_TRUE(seconda);
  EXPECT_NE(*prima, *seconda);
  EXPECT_EQ(prova::LeggiTutto(*seconda), "secondo");
}

TEST_F(CestinoFinto, TheSnapshotSkipsUnreadableRecordsAndFolders) {
  disco.File("$Recycle.Bin/S-1-5-21-0-0-0-" + std::to_string(::getuid()) + "/$IROTTO.txt", "breve");
  disco.Cartella("$Recycle.Bin/S-1-5-21-0-0-0-" + std::to_string(::getuid()) + "/$ICARTELLA");
  // A sound record, but another user's.
  std::string altrui(544, '\0');
  altrui[0] = '\x01';
  altrui[24] = 'C';
  disco.File("$Recycle.Bin/S-1-5-21-9-9-9-9/$IALTRUI.txt", altrui);
  ASSERT_EQ(Cestino::LeggiScheda(disco.Sotto("$Recycle.Bin/S-1-5-21-9-9-9-9/$IALTRUI.txt")), "C");
  EXPECT_TRUE(Cestino::Fotografia().empty());
}

}  // namespace
}  // namespace torvin
