// The native listing reports a POSIX folder as Windows would list it.

#include "engine/camminata.h"
#include "engine/base/elenco.h"
#include "engine/sezioni/sviluppo.h"
#include "supporto/ambiente_finto.h"
#include "supporto/byte_prova.h"
#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>

namespace torvin {
namespace {

namespace fs = std::filesystem;

// Gathers the paths of the files one Camminata yields under a root. The walker is passed by
// reference, so a later call sees what an earlier one already walked.
std::vector<std::string> Percorsi(Camminata& cammino, const std::string& radice) {
  std::vector<std::string> visti;
  for (const VoceFile& f : cammino.File(radice, {})) visti.push_back(f.Percorso);
  return visti;
}

TEST(ElencoPosix, LinksAreReparsePointsAndPipesAreLeftOut) {
  prova::CartellaProva t;
  t.File("file.txt", "12345");
  t.File("sotto/x", "x");
  // Two links, one to a folder and one to a file, and a FIFO are made beside the plain entries:
  // five names, of which the listing must report four.
  fs::create_directory_symlink(t.Sotto("sotto"), t.Sotto("giunzione"));
  fs::create_symlink(t.Sotto("file.txt"), t.Sotto("collegamento.txt"));
  ASSERT_EQ(::mkfifo(t.Sotto("tubo").c_str(), 0600), 0);

  std::vector<Elenco::Voce> voci;
  Elenco::Identita propria;
  ASSERT_EQ(Elenco::DelSistema(t.Percorso(), voci, propria), Elenco::Esito::Letto);
  // Sorted by name so the checks can index them: collegamento.txt, file.txt, giunzione, sotto.
  std::sort(voci.begin(), voci.end(), [](const auto& a, const auto& b) { return a.Nome < b.Nome; });
  ASSERT_EQ(voci.size(), 4u);
  EXPECT_EQ(voci[0].Nome, "collegamento.txt");
  EXPECT_EQ(voci[0].Attributi, Elenco::AttributoReparse);
  EXPECT_EQ(voci[1].Nome, "file.txt");
  EXPECT_FALSE(voci[1].Cartella());
  EXPECT_EQ(voci[1].Peso, 5);
  EXPECT_GT(voci[1].Scrittura, 116444736000000000ULL);
  // giunzione, the link to a folder, carries only the reparse attribute and not the folder one, so
  // the walk below does not enter it.
  EXPECT_EQ(voci[2].Attributi, Elenco::AttributoReparse);
  EXPECT_TRUE(voci[3].Cartella());

  Camminata cammino;
  std::vector<std::string> visti;
  // Neither link is followed and the FIFO is not read, so each real file appears once under its
  // own path.
  for (const VoceFile& f : cammino.File(t.Percorso(), {})) visti.push_back(f.Percorso);
  std::sort(visti.begin(), visti.end());
  EXPECT_EQ(visti, (std::vector<std::string>{t.Sotto("file.txt"), t.Sotto("sotto/x")}));
  // 5 bytes of file.txt plus 1 of sotto/x give 6.
  EXPECT_EQ(Camminata::Dimensione(t.Percorso(), {}), 6);

  EXPECT_EQ(Elenco::DelSistema(t.Sotto("manca"), voci, propria), Elenco::Esito::Assente);
  // A plain file is no folder to list, so it answers Assente like a missing path.
  EXPECT_EQ(Elenco::DelSistema(t.Sotto("file.txt"), voci, propria), Elenco::Esito::Assente);
}

TEST(ElencoPosix, IdentitiesTellOneFolderOrFileUnderTwoNames) {
  prova::CartellaProva t;
  t.File("cartella/a.txt", "a");
  t.File("cartella/b.txt", "b");
  fs::create_hard_link(t.Sotto("cartella/a.txt"), t.Sotto("cartella/a-bis.txt"));
  fs::create_directory_symlink(t.Sotto("cartella"), t.Sotto("collegata"));

  std::vector<Elenco::Voce> voci;
  Elenco::Identita diretta;
  Elenco::Identita attraverso;
  ASSERT_EQ(Elenco::DelSistema(t.Sotto("cartella"), voci, diretta), Elenco::Esito::Letto);
  ASSERT_EQ(Elenco::DelSistema(t.Sotto("collegata"), voci, attraverso), Elenco::Esito::Letto);
  EXPECT_TRUE(diretta.Nota());
  // Listed directly or through collegata, the folder has one identity.
  EXPECT_EQ(diretta, attraverso);

  // voci now holds the listing made through the link. The hard link must share a.txt's id, and
  // b.txt must have a different one.
  std::map<std::string, Elenco::IdFile> id;
  for (const auto& v : voci) id[v.Nome] = v.Id;
  EXPECT_TRUE(id.at("a.txt").Valido());
  EXPECT_EQ(id.at("a.txt"), id.at("a-bis.txt"));
  EXPECT_NE(id.at("a.txt"), id.at("b.txt"));
}

// One Camminata remembers what it has walked, so the same folder reached again through a link
// yields nothing. A new walker walks it under the link's own name.
TEST(ElencoPosix, ARootReachedThroughALinkIsWalkedOnce) {
  prova::CartellaProva t;
  t.File("Downloads/video.bin", "v");
  fs::create_directory_symlink(t.Sotto("Downloads"), t.Sotto("Download"));
  Camminata cammino;
  EXPECT_EQ(Percorsi(cammino, t.Sotto("Downloads")), std::vector<std::string>{t.Sotto("Downloads/video.bin")});
  EXPECT_TRUE(Percorsi(cammino, t.Sotto("Download")).empty());
  Camminata altro;
  EXPECT_EQ(Percorsi(altro, t.Sotto("Download")), std::vector<std::string>{t.Sotto("Download/video.bin")});
}

TEST(ElencoPosix, AJunctionAtTheTopOfACacheFolderIsSkipped) {
  prova::AmbienteDiProva ambiente;
  prova::CartellaProva t;
  // The fake environment points the profile at prof, so the scan looks into this test's tree.
  ambiente.finto.cartelle[CartellaNota::Profilo] = t.Cartella("prof");
  t.File("altrove/grande", std::string(1000, 'g'));
  t.File("prof/.gradle/caches/modules/m", "mm");
  // A link placed right under the cache folder leads to a 1000-byte file elsewhere; the one
  // finding must be modules alone.
  fs::create_directory_symlink(t.Sotto("altrove"), t.Sotto("prof/.gradle/caches/giunzione"));
  const auto ritrovamenti = Sviluppo::Scansiona([](const std::string&) {}, {});
  ASSERT_EQ(ritrovamenti.size(), 1u);
  ASSERT_EQ(ritrovamenti[0]->Voci.size(), 1u);
  EXPECT_EQ(ritrovamenti[0]->Voci[0].Percorso, t.Sotto("prof/.gradle/caches/modules"));
}

}  // namespace
}  // namespace torvin
