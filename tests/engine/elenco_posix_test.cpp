// The native listing reports a POSIX folder as Windows would list it.

#include "engine/camminata.h"
#include "engine/elenco.h"
#include "engine/sviluppo.h"
#include "supporto/ambiente_finto.h"
#include "supporto/byte_prova.h"
#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

namespace torvin {
namespace {

namespace fs = std::filesystem;

// A file, a folder, a link to each and a named pipe: the listing should give four entries, with
// the pipe missing.
TEST(ElencoPosix, LinksAreReparsePointsAndPipesAreLeftOut) {
  prova::CartellaProva t;
  t.File("file.txt", "12345");
  t.File("sotto/x", "x");
  fs::create_directory_symlink(t.Sotto("sotto"), t.Sotto("giunzione"));
  fs::create_symlink(t.Sotto("file.txt"), t.Sotto("collegamento.txt"));
  ASSERT_EQ(::mkfifo(t.Sotto("tubo").c_str(), 0600), 0);

  std::vector<Elenco::Voce> voci;
  ASSERT_EQ(Elenco::DelSistema(t.Percorso(), voci), Elenco::Esito::Letto);
  std::sort(voci.begin(), voci.end(), [](const auto& a, const auto& b) { return a.Nome < b.Nome; });
  // Sorted by name, the four are collegamento.txt, file.txt, giunzione and sotto.
  ASSERT_EQ(voci.size(), 4u);
  EXPECT_EQ(voci[0].Nome, "collegamento.txt");
  EXPECT_EQ(voci[0].Attributi, Elenco::AttributoReparse);
  EXPECT_EQ(voci[1].Nome, "file.txt");
  EXPECT_FALSE(voci[1].Cartella());
  EXPECT_EQ(voci[1].Peso, 5);
  // 116444736000000000 is 1970-01-01 as a Windows file time, so a real write time must lie after
  // it.
  EXPECT_GT(voci[1].Scrittura, 116444736000000000ULL);
  // The folder link carries exactly the reparse attribute, like the file link.
  EXPECT_EQ(voci[2].Attributi, Elenco::AttributoReparse);
  EXPECT_TRUE(voci[3].Cartella());

  Camminata cammino;
  std::vector<std::string> visti;
  // The walk goes through neither link, so only the two real files turn up.
  for (const VoceFile& f : cammino.File(t.Percorso(), {})) visti.push_back(f.Percorso);
  std::sort(visti.begin(), visti.end());
  EXPECT_EQ(visti, (std::vector<std::string>{t.Sotto("file.txt"), t.Sotto("sotto/x")}));
  // 6 is the 5 bytes of file.txt plus the 1 byte of sotto/x; nothing reached through a link
  // counts.
  EXPECT_EQ(Camminata::Dimensione(t.Percorso(), {}), 6);

  // A missing path and a plain file both give Assente.
  EXPECT_EQ(Elenco::DelSistema(t.Sotto("manca"), voci), Elenco::Esito::Assente);
  EXPECT_EQ(Elenco::DelSistema(t.Sotto("file.txt"), voci), Elenco::Esito::Assente);
}

TEST(ElencoPosix, AJunctionAtTheTopOfACacheFolderIsSkipped) {
  prova::AmbienteDiProva ambiente;
  prova::CartellaProva t;
  ambiente.finto.cartelle[CartellaNota::Profilo] = t.Cartella("prof");
  t.File("altrove/grande", std::string(1000, 'g'));
  t.File("prof/.gradle/caches/modules/m", "mm");
  // The link sits directly under caches and leads to 1000 bytes; the only entry expected is
  // modules.
  fs::create_directory_symlink(t.Sotto("altrove"), t.Sotto("prof/.gradle/caches/giunzione"));
  const auto ritrovamenti = Sviluppo::Scansiona([](const std::string&) {}, {});
  ASSERT_EQ(ritrovamenti.size(), 1u);
  ASSERT_EQ(ritrovamenti[0]->Voci.size(), 1u);
  EXPECT_EQ(ritrovamenti[0]->Voci[0].Percorso, t.Sotto("prof/.gradle/caches/modules"));
}

}  // namespace
}  // namespace torvin
