/*
 * Tests the developer-cache scanner against a temporary folder tree that the fake profile, local
 * and roaming folders point into. Each test writes files under candidate cache folders, runs the
 * scan through a fixture helper that records every progress text, and checks the findings. A
 * category whose candidate exists gives one finding, with one entry per top-level child that holds
 * data, biggest first. Other tests cover links that are never followed, one folder reached by two
 * candidates, missing known folders, the fixed category list, and which paths Riguarda matches.
 */
#include "engine/sezioni/sviluppo.h"

#include "engine/base/elenco.h"
#include "engine/lingua.h"
#include "supporto/ambiente_finto.h"
#include "supporto/byte_prova.h"
#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

// Inside this fixture its own name hides the scanner's class, which is why its members spell
// torvin::Sviluppo in full.
class Sviluppo : public ::testing::Test {
 protected:
  Sviluppo() {
    ambiente.finto.cartelle[CartellaNota::Profilo] = t.Cartella("prof");
    ambiente.finto.cartelle[CartellaNota::DatiLocali] = t.Cartella("prof/AppData/Local");
    ambiente.finto.cartelle[CartellaNota::DatiRoaming] = t.Cartella("prof/AppData/Roaming");
  }

  std::vector<RitrovamentoPtr> Scansiona() {
    // The cancellation flag is never set, and each progress text is appended in the order it
    // arrives.
    return torvin::Sviluppo::Scansiona([&](const std::string& testo) { avanzamenti.push_back(testo); }, Annullamento{});
  }

  // Tests change finto.cartelle after construction, and Categorie and Scansiona then build their
  // candidates from the new values, as the later tests show.
  prova::AmbienteDiProva ambiente;
  prova::CartellaProva t;
  std::vector<std::string> avanzamenti;
};

TEST_F(Sviluppo, ListsEachTopLevelEntryThatHoldsDataLargestFirst) {
  t.File("prof/.nuget/packages/piccolo/lib/a.dll", std::string(3000, 'p'));
  t.File("prof/.nuget/packages/grande/x.nupkg", std::string(6000, 'g'));
  t.File("prof/.nuget/packages/grande/.git/y", std::string(4000, 'g'));  // measured: no name rules
  // An empty file and an empty folder in the cache hold no data, so neither becomes an entry.
  t.File("prof/.nuget/packages/vuoto.txt", "");
  t.Cartella("prof/.nuget/packages/vuota");
  // An existing but empty Yarn cache still yields a finding, with no entries.
  t.Cartella("prof/AppData/Local/Yarn/Cache");
  t.File("prof/AppData/Local/Docker/log/motore.log", "12345");
  // The entry is the log file itself and the image beside the log folder is not listed, so
  // Docker's candidate is its log folder.
  t.File("prof/AppData/Local/Docker/immagine.vhdx", "immagine");

  const auto ritrovamenti = Scansiona();
  // Findings come in category order, not by size: the empty Yarn finding is first and the 5-byte
  // Docker one last.
  ASSERT_EQ(ritrovamenti.size(), 3u);
  const Ritrovamento& yarn = *ritrovamenti[0];
  EXPECT_EQ(yarn.Id, "yarn-cache");
  EXPECT_TRUE(yarn.Voci.empty());

  const Ritrovamento& nuget = *ritrovamenti[1];
  EXPECT_EQ(nuget.Id, "nuget-cache");
  EXPECT_EQ(nuget.Nome, Lingua::Testo("cat.nuget-cache"));
  EXPECT_EQ(nuget.Nota, Lingua::Testo("cat.nuget-cache.d"));
  EXPECT_EQ(nuget.Modo, "delete");
  EXPECT_EQ(nuget.Suggerimento, "");
  EXPECT_EQ(nuget.Tipo, "");
  ASSERT_EQ(nuget.Voci.size(), 2u);
  EXPECT_EQ(nuget.Voci[0].Percorso, t.Sotto("prof/.nuget/packages/grande"));
  // grande is 6000 + 4000 bytes, the file under .git included, and comes before piccolo's 3000.
  EXPECT_EQ(nuget.Voci[0].Peso, 10000);
  // Modificato is optional; a value above 1.5e9 seconds since the epoch shows that a real time was
  // read for the new folder rather than the fallback of 0.
  EXPECT_GT(nuget.Voci[0].Modificato.value_or(0), 1.5e9);
  EXPECT_EQ(nuget.Voci[1].Percorso, t.Sotto("prof/.nuget/packages/piccolo"));
  EXPECT_EQ(nuget.Voci[1].Peso, 3000);

  const Ritrovamento& docker = *ritrovamenti[2];
  EXPECT_EQ(docker.Id, "docker-cache");
  ASSERT_EQ(docker.Voci.size(), 1u);
  EXPECT_EQ(docker.Voci[0].Percorso, t.Sotto("prof/AppData/Local/Docker/log/motore.log"));
  EXPECT_EQ(docker.Voci[0].Peso, 5);

  // There is one progress text per category with a candidate on disk, in category order;
  // categories with nothing there send none.
  EXPECT_EQ(avanzamenti, (std::vector<std::string>{"guardo " + Lingua::Testo("cat.yarn-cache") + "…",
                                                   "guardo " + Lingua::Testo("cat.nuget-cache") + "…",
                                                   "guardo " + Lingua::Testo("cat.docker-cache") + "…"}));
}

TEST_F(Sviluppo, NothingOnDiskMeansNoFindingsAndCancellationStopsTheScan) {
  EXPECT_TRUE(Scansiona().empty());
  t.File("prof/.cargo/registry/cache/x.crate", "x");
  Annullamento flag;
  // Set before the scan starts, the flag makes Scansiona throw ScansioneAnnullata instead of
  // returning what it found, even with a cargo file there to find.
  flag.Annulla();
  EXPECT_THROW(torvin::Sviluppo::Scansiona([](const std::string&) {}, flag), ScansioneAnnullata);
}

TEST_F(Sviluppo, NpmsOwnDefaultCacheInTheLocalApplicationDataIsFound) {
  // Where npm keeps its cache on Windows unless told otherwise.
  t.File("prof/AppData/Local/npm-cache/_cacache/content-v2/sha512/ab/pacchetto", std::string(20000, 'n'));
  // The ~/.npm location counts too; both candidates feed one npm finding, their entries ordered
  // together by size, 20000 before 100.
  t.File("prof/.npm/_cacache/index-v5/00/voce", std::string(100, 'i'));
  const auto ritrovamenti = Scansiona();
  ASSERT_EQ(ritrovamenti.size(), 1u);
  EXPECT_EQ(ritrovamenti[0]->Id, "npm-cache");
  ASSERT_EQ(ritrovamenti[0]->Voci.size(), 2u);
  EXPECT_EQ(ritrovamenti[0]->Voci[0].Percorso, t.Sotto("prof/AppData/Local/npm-cache/_cacache/content-v2"));
  EXPECT_EQ(ritrovamenti[0]->Voci[0].Peso, 20000);
  EXPECT_EQ(ritrovamenti[0]->Voci[1].Percorso, t.Sotto("prof/.npm/_cacache/index-v5"));
  // Riguarda also matches a path inside a candidate.
  EXPECT_TRUE(torvin::Sviluppo::Riguarda(t.Sotto("prof/AppData/Local/npm-cache/_cacache/content-v2")));
}

TEST_F(Sviluppo, ALinkAtACandidateOrAboveItIsNeverFollowed) {
  namespace fs = std::filesystem;
  // ~/.cargo and ~/.pnpm-store lead outside the profile; ~/go/pkg is a link on the way down.
  t.File("altrove/cargo/registry/cache/estraneo.crate", std::string(700, 'c'));
  t.File("altrove/store/v3/estraneo", std::string(800, 's'));
  t.File("altrove/pkg/mod/cache/download/estraneo.zip", std::string(900, 'g'));
  t.Cartella("prof/go");
  std::error_code ec;
  // Each link is tried only if the previous ones succeeded, so ec holds the first failure and the
  // test is skipped on it.
  fs::create_directory_symlink(prova::Fs(t.Sotto("altrove/cargo")), prova::Fs(t.Sotto("prof/.cargo")), ec);
  if (!ec) fs::create_directory_symlink(prova::Fs(t.Sotto("altrove/store")), prova::Fs(t.Sotto("prof/.pnpm-store")), ec);
  if (!ec) fs::create_directory_symlink(prova::Fs(t.Sotto("altrove/pkg")), prova::Fs(t.Sotto("prof/go/pkg")), ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  // A real cache beside them is still offered.
  t.File("prof/AppData/Local/pnpm-store/v3/proprio", std::string(100, 'p'));
  const auto ritrovamenti = Scansiona();
  // Nothing reached through the three links is offered, whether the link is the candidate itself
  // or sits above it.
  ASSERT_EQ(ritrovamenti.size(), 1u);
  EXPECT_EQ(ritrovamenti[0]->Id, "pnpm-store");
  ASSERT_EQ(ritrovamenti[0]->Voci.size(), 1u);
  EXPECT_EQ(ritrovamenti[0]->Voci[0].Percorso, t.Sotto("prof/AppData/Local/pnpm-store/v3"));
}

TEST_F(Sviluppo, OneFolderReachedAsTwoCandidatesIsOfferedOnce) {
  // The roaming and local application data are one folder: npm's two candidates there are one.
  ambiente.finto.cartelle[CartellaNota::DatiRoaming] = t.Sotto("prof/AppData/Local");
  t.File("prof/AppData/Local/npm-cache/_cacache/content-v2/pacchetto", std::string(5000, 'n'));
  const auto ritrovamenti = Scansiona();
  ASSERT_EQ(ritrovamenti.size(), 1u);
  EXPECT_EQ(ritrovamenti[0]->Voci.size(), 1u);
  EXPECT_EQ(ritrovamenti[0]->Totale(), 5000);
}

TEST_F(Sviluppo, AKnownFolderThatIsNotThereNeverBecomesARelativePath) {
  // Both application data folders are given empty paths, as when they are absent.
  ambiente.finto.cartelle[CartellaNota::DatiRoaming] = "";
  ambiente.finto.cartelle[CartellaNota::DatiLocali] = "";
  const auto categorie = torvin::Sviluppo::Categorie();
  std::size_t candidati = 0;
  for (const auto& c : categorie) {
    for (const auto& dove : c.Dove) {
      EXPECT_TRUE(Elenco::Assoluto(dove)) << dove;
      ++candidati;
    }
  }
  // Only the profile's own: npm, yarn, pnpm, pip, cargo (2), go, gradle, nuget.
  EXPECT_EQ(candidati, 9u);
  // With the local folder gone, a bare relative name matches no candidate.
  EXPECT_FALSE(torvin::Sviluppo::Riguarda("npm-cache"));
}

TEST_F(Sviluppo, CategoriesComeInTheirFixedOrderWithTheirCandidateFolders) {
  const auto categorie = torvin::Sviluppo::Categorie();
  std::vector<std::string> id;
  for (const auto& c : categorie) id.push_back(c.Id);
  EXPECT_EQ(id, (std::vector<std::string>{"npm-cache", "yarn-cache", "pnpm-store", "pip-cache", "cargo-cache", "go-cache",
                                          "gradle-cache", "nuget-cache", "vs-cache", "vscode-cache", "docker-cache"}));
  EXPECT_EQ(categorie[0].Dove, (std::vector<std::string>{t.Sotto("prof/AppData/Roaming/npm-cache/_cacache"),
                                                         t.Sotto("prof/.npm/_cacache"),
                                                         t.Sotto("prof/AppData/Local/npm-cache/_cacache")}));
  EXPECT_EQ(categorie[7].Dove.size(), 3u);
  // Two calls give equal lists, so Categorie is repeatable for one environment.
  EXPECT_EQ(categorie, torvin::Sviluppo::Categorie());
}

TEST_F(Sviluppo, RiguardaTheCacheItselfWhatIsInsideAndWhatHoldsIt) {
  const std::string npm = t.Sotto("prof/AppData/Roaming/npm-cache/_cacache");
  const char sep = std::filesystem::path::preferred_separator;
  EXPECT_TRUE(torvin::Sviluppo::Riguarda(npm));
  EXPECT_TRUE(torvin::Sviluppo::Riguarda(npm + sep));
  EXPECT_TRUE(torvin::Sviluppo::Riguarda(npm + sep + "index-v5"));
  // A folder that contains a candidate matches too.
  EXPECT_TRUE(torvin::Sviluppo::Riguarda(t.Sotto("prof/AppData/Roaming")));
  // A sibling whose name only starts like the cache folder does not match.
  EXPECT_FALSE(torvin::Sviluppo::Riguarda(t.Sotto("prof/AppData/Roaming/npm-cache-vecchia")));
  EXPECT_FALSE(torvin::Sviluppo::Riguarda(t.Sotto("prof/Documents")));
  EXPECT_FALSE(torvin::Sviluppo::Riguarda(""));
}

}  // namespace
}  // namespace torvin
