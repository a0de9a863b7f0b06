#include "engine/base/elenco.h"

#include "engine/base/unicode_win.h"
#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <map>

namespace torvin {
namespace {

// The ids a listing gives with its folder's identity are the ones a handle to each entry gives:
// two names of one file are one identity, two files are two, and a scan can judge by either.
TEST(ElencoDiWindows, ListedIdentitiesAreThoseOfEachEntryAndTellHardLinksApart) {
  prova::CartellaProva c;
  const std::string uno = c.File("uno.bin", "1");
  c.File("due.bin", "2");
  c.Cartella("sotto");
  ASSERT_TRUE(::CreateHardLinkW(Largo(c.Sotto("uno-bis.bin")).c_str(), Largo(uno).c_str(), nullptr));

  std::vector<Elenco::Voce> voci;
  Elenco::Identita propria;
  ASSERT_EQ(Elenco::DelSistema(c.Percorso(), voci, propria), Elenco::Esito::Letto);
  ASSERT_TRUE(propria.Nota());
  EXPECT_EQ(propria, Elenco::IdentitaDi(c.Percorso(), true));
  std::map<std::string, Elenco::Identita> perNome;
  for (const Elenco::Voce& v : voci) perNome[v.Nome] = Elenco::DellaVoce(propria, v);
  ASSERT_EQ(perNome.size(), 4u);
  for (const auto& [nome, identita] : perNome) {
    SCOPED_TRACE(nome);
    EXPECT_TRUE(identita.Nota());
    EXPECT_EQ(identita, Elenco::IdentitaDi(c.Sotto(nome)));
  }
  EXPECT_EQ(perNome["uno.bin"], perNome["uno-bis.bin"]);
  EXPECT_NE(perNome["uno.bin"], perNome["due.bin"]);
  EXPECT_NE(perNome["sotto"], perNome["due.bin"]);
  EXPECT_FALSE(Elenco::IdentitaDi(c.Sotto("manca")).Nota());

  // A second listing, whichever record class the system took the first time, says the same.
  std::vector<Elenco::Voce> ancora;
  Elenco::Identita ancoraPropria;
  ASSERT_EQ(Elenco::DelSistema(c.Percorso(), ancora, ancoraPropria), Elenco::Esito::Letto);
  EXPECT_EQ(ancoraPropria, propria);
  ASSERT_EQ(ancora.size(), voci.size());
  for (std::size_t i = 0; i < voci.size(); ++i) EXPECT_EQ(ancora[i].Id, voci[i].Id) << voci[i].Nome;
}

}  // namespace
}  // namespace torvin
