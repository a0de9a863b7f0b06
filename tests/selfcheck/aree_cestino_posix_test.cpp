// The Recycle Bin area over the native stand-in: with the Windows Recycle Bin, and playing wine,
// whose Recycle Bin is the desktop trash.

#include "engine/base/file.h"
#include "selfcheck/aree.h"
#include "selfcheck/collaudo.h"
#include "supporto/cartella_prova.h"
#include "supporto/cestino_prova.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

// Fixture for the Recycle Bin area over a scratch disk mounted through DiscoDiProva. The profile
// folder Users/ann is where the area's working folder must appear and then vanish.
class AreaCestinoTest : public ::testing::Test {
 protected:
  AreaCestinoTest() {
    ambiente.finto.cartelle[CartellaNota::Temp] = disco.Cartella("temp");
    ambiente.finto.cartelle[CartellaNota::DatiLocali] = disco.Sotto("Local");
    ambiente.finto.cartelle[CartellaNota::Profilo] = disco.Cartella("Users/ann");
  }
  std::string Esegui() {
    const std::string rapporto = disco.Sotto("collaudo.txt");
    Collaudo::EseguiAree(rapporto, {{"cestino", [](const std::string&) { Collaudo::Cestino(); }}});
    return File::Leggi(rapporto).value_or("");
  }

  prova::CartellaProva disco;
  prova::DiscoDiProva montato{disco.Percorso()};
  prova::AmbienteDiProva ambiente;
};

// Exact report expected when all six checks pass: byte-order mark, CRLF line ends, and the total
// after an empty line. Both the plain run and the desktop-trash run must produce it byte for byte.
constexpr std::string_view TuttoBene =
    "\xEF\xBB\xBF"
    "  ok   cestino: un percorso oltre 260 caratteri non è dato per spostato se resta\r\n"
    "  ok   cestino: il file è stato spostato\r\n"
    "  ok   cestino: non è più al suo posto\r\n"
    "  ok   cestino: so dove è finito\r\n"
    "  ok   cestino: rimesso a posto\r\n"
    "  ok   cestino: il contenuto è intatto\r\n"
    "\r\nRISULTATO: 6 passati, 0 falliti\r\n";

TEST_F(AreaCestinoTest, TheFileGoesToTheRecycleBinAndComesBackAndNothingIsLeft) {
  EXPECT_EQ(Esegui(), TuttoBene);
  EXPECT_FALSE(File::EsisteCartella(disco.Sotto("Users/ann/torvin-collaudo-cestino")));
}

TEST_F(AreaCestinoTest, UnderWineTheDesktopTrashServesAndIsLeftEmpty) {
  // Building a desktop trash under dati is the only difference from the previous test. The checks
  // below look inside its files and info folders.
  prova::CestinoDesktopDiProva trash{disco.Sotto("dati")};
  EXPECT_EQ(Esegui(), TuttoBene);
  EXPECT_FALSE(File::EsisteCartella(disco.Sotto("Users/ann/torvin-collaudo-cestino")));
  // The move did go through the trash, and the restore took both the item and its record.
  EXPECT_TRUE(File::EsisteCartella(disco.Sotto("dati/Trash/files")));
  EXPECT_EQ(File::NomiInCartella(disco.Sotto("dati/Trash/files")), std::vector<std::string>{});
  EXPECT_EQ(File::NomiInCartella(disco.Sotto("dati/Trash/info")), std::vector<std::string>{});
}

TEST_F(AreaCestinoTest, AFolderOfTheSameNameThatIsNotOursIsLeftAlone) {
  // A file of someone else's in the folder the area would use must make preparation fail, rather
  // than the folder being reused or deleted. The file keeps its content.
  disco.File("Users/ann/torvin-collaudo-cestino/mio.txt", "mio");
  const std::string rapporto = Esegui();
  EXPECT_NE(rapporto.find("  NO   cestino: non riesco a preparare la prova\r\n"), std::string::npos) << rapporto;
  EXPECT_EQ(File::Leggi(disco.Sotto("Users/ann/torvin-collaudo-cestino/mio.txt")), "mio");
}

}  // namespace
}  // namespace torvin
