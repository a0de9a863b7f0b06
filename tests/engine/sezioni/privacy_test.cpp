/*
 * Tests the privacy section over a tree declared in albero, with the known user and program
 * folders mapped to fixed paths by the fixture. Browser::Profili finds each browser profile and
 * the program it belongs to, and Browser::TrovaEseguibile looks for a program across the program
 * folders. Scansiona runs the whole section, records a step text for each profile it looks at, and
 * returns three findings in a fixed order: browser caches, browser traces, recent items.
 */
#include "engine/sezioni/privacy.h"

#include "engine/formato.h"
#include "engine/lingua.h"
#include "supporto/albero_finto.h"
#include "supporto/ambiente_finto.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

const std::string Locali = "C:\\Users\\u\\AppData\\Local";
const std::string Roaming = "C:\\Users\\u\\AppData\\Roaming";
const std::string Chrome = Locali + "\\Google\\Chrome\\User Data";
// A folder that is also a reparse point; these tests use it to mark junctions, which the scan must
// not enter.
constexpr std::uint32_t Giunzione = Elenco::AttributoCartella | Elenco::AttributoReparse;

class Privacy : public ::testing::Test {
 protected:
  Privacy() {
    auto& f = ambiente.finto;
    f.cartelle[CartellaNota::Profilo] = "C:\\Users\\u";
    f.cartelle[CartellaNota::DatiLocali] = Locali;
    f.cartelle[CartellaNota::DatiRoaming] = Roaming;
    f.cartelle[CartellaNota::Programmi] = "C:\\Program Files";
    f.cartelle[CartellaNota::Programmi86] = "C:\\Program Files (x86)";
  }

  std::vector<RitrovamentoPtr> Scansiona() {
    return torvin::Privacy::Scansiona([&](const std::string& t) { passi.push_back(t); }, Annullamento{}, albero.Funzione());
  }

  prova::AmbienteDiProva ambiente;
  prova::AlberoFinto albero;
  std::vector<std::string> passi;
};

TEST_F(Privacy, ProfilesOfEachBrowserInOrderWithTheirPrograms) {
  // Only Default and folders named "profile" plus a number, in any letter case, count as profiles.
  // Bare "Profile", "System Profile", the file "Profile 4" and the junction "Profile 9" are all
  // left out.
  albero.Cartella(Chrome + "\\Default")
      .Cartella(Chrome + "\\Profile 1")
      .Cartella(Chrome + "\\System Profile")
      .Cartella(Chrome + "\\profile 3")
      .Cartella(Chrome + "\\Profile")
      .File(Chrome + "\\Profile 4", 10)                      // a file, not a profile
      .Cartella(Chrome + "\\Profile 9", Giunzione);          // a profile folder that is a junction
  // Found under Program Files, this one program is shared by every Chrome profile.
  albero.File("C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe", 100);
  // Opera keeps its one profile in the user-data folder itself.
  albero.File(Roaming + "\\Opera Software\\Opera Stable\\History", 10);
  // Brave's user-data folder is a junction: nothing behind it is a profile of this user.
  albero.Cartella(Locali + "\\BraveSoftware\\Brave-Browser\\User Data", Giunzione);
  albero.Cartella(Locali + "\\BraveSoftware\\Brave-Browser\\User Data\\Default");
  // Re-marks the Brave user-data folder as a junction after a child has been declared beneath it.
  albero.Cartella(Locali + "\\BraveSoftware\\Brave-Browser\\User Data", Giunzione);
  albero.Cartella(Roaming + "\\Mozilla\\Firefox\\Profiles\\ab12.default-release");
  // Firefox is found in the 32-bit program folder; Opera has no program anywhere, so its program
  // is empty.
  albero.File("C:\\Program Files (x86)\\Mozilla Firefox\\firefox.exe", 100);

  const std::string chrome = "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe";
  // Default takes the bare browser name, and any other profile adds " — " and its folder name.
  EXPECT_EQ(Browser::Profili(albero.Funzione()),
            (std::vector<Browser::Profilo>{
                {"Google Chrome", Chrome + "\\Default", chrome},
                {"Google Chrome — Profile 1", Chrome + "\\Profile 1", chrome},
                {"Google Chrome — profile 3", Chrome + "\\profile 3", chrome},
                {"Opera", Roaming + "\\Opera Software\\Opera Stable", ""},
                {"Firefox — ab12.default-release", Roaming + "\\Mozilla\\Firefox\\Profiles\\ab12.default-release",
                 "C:\\Program Files (x86)\\Mozilla Firefox\\firefox.exe"},
            }));
}

TEST_F(Privacy, TrovaEseguibileTriesTheProgramFoldersInOrder) {
  albero.File(Locali + "\\Vivaldi\\Application\\vivaldi.exe", 1)
      .File("C:\\Program Files (x86)\\Vivaldi\\Application\\vivaldi.exe", 1)
      .Cartella("C:\\Program Files\\Vivaldi\\Application\\vivaldi.exe");  // a folder is no program
  // The Program Files path is a folder and is skipped. The 32-bit folder is tried before the local
  // data folder, so its copy wins.
  EXPECT_EQ(Browser::TrovaEseguibile({"Vivaldi\\Application\\vivaldi.exe"}, albero.Funzione()),
            "C:\\Program Files (x86)\\Vivaldi\\Application\\vivaldi.exe");
  // An absent name moves the search on to the next one. The match ignores letter case, but the
  // result keeps the spelling that was asked for.
  EXPECT_EQ(Browser::TrovaEseguibile({"Assente\\x.exe", "Vivaldi\\Application\\VIVALDI.EXE"}, albero.Funzione()),
            "C:\\Program Files (x86)\\Vivaldi\\Application\\VIVALDI.EXE");
  EXPECT_EQ(Browser::TrovaEseguibile({"Assente\\x.exe"}, albero.Funzione()), "");
}

TEST_F(Privacy, GroupsHoldTheNamesFoundWithDataAndNothingBehindALink) {
  const std::string p = Chrome + "\\Default";
  albero.File(p + "\\Cache\\Cache_Data\\f_000001", 3000)
      .Cartella(p + "\\Code Cache")                             // empty: not listed
      .File(p + "\\GPUCache\\data_0", 100)
      .File(p + "\\History", 2000)
      .File(p + "\\History-journal", 0)                         // empty: not listed
      .File(p + "\\Network\\Cookies", 500)
      .File(p + "\\Login Data", 999)                            // saved passwords: never sought
      .File(p + "\\Web Data", 50, 0, 0x20 | Elenco::AttributiRichiamo);  // not on this disk
  // An unreadable folder is neither listed nor allowed to stop the scan.
  albero.Negata(p + "\\Service Worker");
  // A second profile: its cache is a junction and its Network folder too.
  const std::string q = Chrome + "\\Profile 1";
  albero.File(q + "\\Cache\\x", 9000).File(q + "\\Network\\Cookies", 7000).File(q + "\\Cookies", 40);
  // Because Cache and Network of Profile 1 are junctions, its data there is never counted. Only
  // the Cookies file at its root shows up, in the traces.
  albero.Cartella(q + "\\Cache", Giunzione).Cartella(q + "\\Network", Giunzione);
  // A Firefox profile with caches only in folders that are empty.
  const std::string f = Roaming + "\\Mozilla\\Firefox\\Profiles\\x.default";
  // Firefox's cache folders are empty, so it gets no cache group. Its places.sqlite still appears
  // as a trace.
  albero.Cartella(f + "\\cache2").Cartella(f + "\\startupCache").File(f + "\\places.sqlite", 8000).File(f + "\\logins.json", 10);

  const auto r = Scansiona();
  ASSERT_EQ(r.size(), 3u);
  const Ritrovamento& cache = *r[0];
  EXPECT_EQ(cache.Id, "browser-cache");
  EXPECT_EQ(cache.Tipo, "caches");
  EXPECT_EQ(cache.Modo, "delete");
  EXPECT_EQ(cache.Suggerimento, "");
  ASSERT_EQ(cache.Gruppi.size(), 1u);
  const Gruppo& g = *cache.Gruppi[0];
  EXPECT_EQ(g.Nome, "Google Chrome");
  EXPECT_EQ(g.Dettagli, Formato::Tilde(p));
  EXPECT_EQ(g.Icona, "");
  EXPECT_EQ(g.Percorsi, (std::vector<std::string>{p + "\\Cache", p + "\\GPUCache"}));
  // 3000 bytes divided by 1024 is about 2.93, shown with one decimal as 2.9 KiB.
  EXPECT_EQ(g.Pesi, (std::vector<std::string>{"2.9 KiB", "100 B"}));
  EXPECT_EQ(g.Peso, 3100);

  const Ritrovamento& tracce = *r[1];
  EXPECT_EQ(tracce.Tipo, "caches");
  EXPECT_EQ(tracce.Suggerimento, "chiudi il browser prima: i cookie ti scollegano dai siti");
  ASSERT_EQ(tracce.Gruppi.size(), 3u);
  // Largest first.
  EXPECT_EQ(tracce.Gruppi[0]->Nome, "Firefox — x.default");
  EXPECT_EQ(tracce.Gruppi[0]->Percorsi, (std::vector<std::string>{f + "\\places.sqlite"}));
  EXPECT_EQ(tracce.Gruppi[1]->Percorsi, (std::vector<std::string>{p + "\\History", p + "\\Network\\Cookies"}));
  EXPECT_EQ(tracce.Gruppi[1]->Peso, 2500);
  EXPECT_EQ(tracce.Gruppi[2]->Nome, "Google Chrome — Profile 1");
  EXPECT_EQ(tracce.Gruppi[2]->Percorsi, (std::vector<std::string>{q + "\\Cookies"}));

  // One text for each profile with data, in the order the profiles were found.
  EXPECT_EQ(passi, (std::vector<std::string>{"guardo Google Chrome…", "guardo Google Chrome — Profile 1…",
                                             "guardo Firefox — x.default…"}));
}

TEST_F(Privacy, RecentListsAreTheShortcutFilesThatHoldData) {
  const std::string recenti = Roaming + "\\Microsoft\\Windows\\Recent";
  // Only .lnk files directly in Recent and the files in the two Destinations folders are counted.
  // Empty files and shortcuts in any other subfolder are left out.
  albero.File(recenti + "\\lettera.docx.lnk", 900, 133'000'000'000'000'000)
      .File(recenti + "\\vuoto.lnk", 0, 133'000'000'000'000'000)
      .File(recenti + "\\AutomaticDestinations\\5f7b5f1e01b83767.automaticDestinations-ms", 6000, 133'000'000'000'000'000)
      .File(recenti + "\\CustomDestinations\\a.customDestinations-ms", 300, 133'000'000'000'000'000)
      .File(recenti + "\\Altro\\dentro.lnk", 5000, 133'000'000'000'000'000);
  const auto r = Scansiona();
  const Ritrovamento& recent = *r[2];
  EXPECT_EQ(recent.Id, "recent-items");
  EXPECT_EQ(recent.Tipo, "");
  ASSERT_EQ(recent.Voci.size(), 3u);
  // The entries are sorted by size: 6000, then 900, then 300.
  EXPECT_EQ(recent.Voci[0].Percorso, recenti + "\\AutomaticDestinations\\5f7b5f1e01b83767.automaticDestinations-ms");
  EXPECT_EQ(recent.Voci[1].Percorso, recenti + "\\lettera.docx.lnk");
  // The time stored is the file time converted to seconds.
  EXPECT_DOUBLE_EQ(recent.Voci[1].Modificato.value(), Formato::SecondiDaFileTime(133'000'000'000'000'000));
  EXPECT_EQ(recent.Voci[2].Percorso, recenti + "\\CustomDestinations\\a.customDestinations-ms");
}

TEST_F(Privacy, NoBrowserStillGivesTheThreeFindingsAndCancellationStops) {
  const auto r = Scansiona();
  // The three findings exist even when nothing was found, so callers can index them by position.
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0]->Id, "browser-cache");
  EXPECT_EQ(r[1]->Id, "browser-privacy");
  EXPECT_EQ(r[2]->Id, "recent-items");
  for (const auto& f : r) {
    EXPECT_TRUE(f->Gruppi.empty());
    EXPECT_TRUE(f->Voci.empty());
  }
  EXPECT_TRUE(passi.empty());

  // With a profile to look at and the flag already set, the scan throws instead of returning.
  albero.Cartella(Chrome + "\\Default");
  Annullamento flag;
  flag.Annulla();
  EXPECT_THROW(torvin::Privacy::Scansiona([](const std::string&) {}, flag, albero.Funzione()), ScansioneAnnullata);
}

}  // namespace
}  // namespace torvin
