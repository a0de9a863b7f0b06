#include "engine/base/file.h"
#include "engine/base/file_nostri.h"

#include "supporto/cartella_prova.h"
#include "supporto/file_grande_prova.h"

#include <gtest/gtest.h>

#include <string>

namespace torvin {
namespace {

TEST(FileProprio, ReadUpToTheBoundAndALargerOneRenamedAsideWhole) {
  prova::CartellaProva t;
  const std::string alLimite(static_cast<std::size_t>(File::MassimoFileProprio), 'x');
  const std::string pieno = t.File("pieno.json", alLimite);
  EXPECT_EQ(File::LeggiProprio(pieno), alLimite);
  EXPECT_TRUE(prova::MessiDaParte(pieno).empty());

  const std::string grande = t.Sotto("grande.json");
  prova::ScriviTroppoGrande(grande, "{}");
  std::string byte;
  EXPECT_EQ(File::LeggiNostro(grande, byte, File::MassimoFileProprio).Come, File::Esito::TroppoGrande);
  EXPECT_TRUE(byte.empty());
  EXPECT_TRUE(prova::Esiste(grande));  // the plain read only says so

  EXPECT_EQ(File::LeggiProprio(grande), std::nullopt);
  EXPECT_FALSE(prova::Esiste(grande));
  EXPECT_EQ(prova::MessiDaParte(grande).size(), 1u);
  // A second one of the same name gets a name of its own: the first stays as it was.
  prova::ScriviTroppoGrande(grande, "[]");
  EXPECT_EQ(File::LeggiProprio(grande), std::nullopt);
  EXPECT_EQ(prova::MessiDaParte(grande).size(), 2u);

  const std::string assente = t.Sotto("assente.json");
  EXPECT_EQ(File::LeggiProprio(assente), std::nullopt);
  EXPECT_EQ(File::LeggiProprio(assente, byte).Come, File::Esito::Assente);
  EXPECT_EQ(File::NomiInCartella(t.Percorso()).size(), 3u);  // pieno and the two set aside
}

}  // namespace
}  // namespace torvin
