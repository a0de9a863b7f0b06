// One path's entry read on its own, as the check before a move reads it, is what the listing of
// its folder reports (the scan's reading), identity included, in both builds (under wine through
// ntdll's directory query with the name as its filter).

#include "engine/base/elenco.h"

#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

TEST(Elenco, OnePathReadAloneIsWhatItsFolderListsUnderThatName) {
  prova::CartellaProva t;
  const std::string cartella = t.Cartella("d");
  t.File("d/uno.txt", "12345");
  t.Cartella("d/sotto");
  t.File("d/nome con spazi e è.bin", "x");

  std::vector<Elenco::Voce> voci;
  Elenco::Identita propria;
  ASSERT_EQ(Elenco::DelSistema(cartella, voci, propria), Elenco::Esito::Letto);
  ASSERT_EQ(voci.size(), 3u);
  for (const Elenco::Voce& elencata : voci) {
    Elenco::Voce sola;
    Elenco::Identita madre;
    ASSERT_EQ(Elenco::VoceDelSistema(t.Sotto("d/" + elencata.Nome), sola, madre), Elenco::Esito::Letto) << elencata.Nome;
    EXPECT_EQ(sola.Nome, elencata.Nome);
    EXPECT_EQ(sola.Attributi, elencata.Attributi) << elencata.Nome;
    EXPECT_EQ(sola.Peso, elencata.Peso) << elencata.Nome;
    EXPECT_EQ(sola.Scrittura, elencata.Scrittura) << elencata.Nome;
    EXPECT_EQ(madre, propria) << elencata.Nome;
    EXPECT_EQ(Elenco::DellaVoce(madre, sola), Elenco::DellaVoce(propria, elencata)) << elencata.Nome;
  }

  Elenco::Voce voce;
  Elenco::Identita madre;
  EXPECT_EQ(Elenco::VoceDelSistema(t.Sotto("d/manca.txt"), voce, madre), Elenco::Esito::Assente);
  EXPECT_EQ(Elenco::VoceDelSistema(t.Sotto("manca/uno.txt"), voce, madre), Elenco::Esito::Assente);
  // A name the query would read as a pattern names only itself.
  EXPECT_EQ(Elenco::VoceDelSistema(t.Sotto("d/*.txt"), voce, madre), Elenco::Esito::Assente);
  EXPECT_EQ(Elenco::VoceDelSistema(t.Sotto("d/un?.txt"), voce, madre), Elenco::Esito::Assente);
}

}  // namespace
}  // namespace torvin
