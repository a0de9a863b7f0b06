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

// A folder that tells letter case apart holds "x" and "X" as two entries: the exact spelling is
// the one found, whichever the folder lists first; another spelling only when it is the only one.
TEST(Elenco, TheExactSpellingIsFoundBeforeAnotherCase) {
  const auto elenco = [](std::vector<Elenco::Voce> voci) {
    return [voci](const std::string&, std::vector<Elenco::Voce>& fuori, Elenco::Identita&) {
      fuori = voci;
      return Elenco::Esito::Letto;
    };
  };
  Elenco::Voce cartella{.Nome = "x", .Attributi = 0x10};
  Elenco::Voce file{.Nome = "X", .Attributi = 0x20, .Peso = 3};
  for (const auto& voci : {std::vector{cartella, file}, std::vector{file, cartella}}) {
    const auto trovata = Elenco::Cerca(elenco(voci), "C:\\d\\X");
    ASSERT_TRUE(trovata);
    EXPECT_EQ(trovata->Nome, "X");
    Elenco::Voce voce;
    Elenco::Identita madre;
    ASSERT_EQ(Elenco::RicercaSu(elenco(voci))("C:\\d\\x", voce, madre), Elenco::Esito::Letto);
    EXPECT_EQ(voce.Nome, "x");
  }
  EXPECT_EQ(Elenco::Cerca(elenco({file}), "C:\\d\\x")->Nome, "X");
  EXPECT_FALSE(Elenco::Cerca(elenco({file}), "C:\\d\\y"));
}

}  // namespace
}  // namespace torvin
