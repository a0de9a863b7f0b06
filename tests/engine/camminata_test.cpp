/*
 * Tests Camminata, the engine's folder walk, against AlberoFinto, a scripted tree that records
 * each folder it lists, and against real scratch folders. A Camminata yields VoceFile entries from
 * one root at a time. It keeps state shared by every root it is given: the folders already visited
 * and a count of unreadable folders by parent. It throws ScansioneAnnullata at the next step once
 * its Annullamento flag is set. Dimensione and Misura measure a folder statically, without a walk
 * object, and Regole supplies the excluded names and the roots taken from the environment's known
 * folders.
 */
#include "engine/camminata.h"

#include "engine/base/percorsi.h"
#include "supporto/albero_finto.h"
#include "supporto/ambiente_finto.h"
#include "supporto/byte_prova.h"
#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace torvin {
namespace {

using prova::AlberoFinto;

// Shorthand for the reparse attribute bit, set on the junction folder and on the linked file
// alike.
constexpr std::uint32_t Reparse = Elenco::AttributoReparse;

// Collects only the paths a walk yields from one root. Passing the same Camminata to several calls
// keeps its shared state, which several tests rely on.
std::vector<std::string> Percorsi(Camminata& cammino, const std::string& radice, Annullamento flag = {}) {
  std::vector<std::string> visti;
  for (const VoceFile& f : cammino.File(radice, flag)) visti.push_back(f.Percorso);
  return visti;
}

TEST(Camminata, SkipsExcludedNamesInAnyCaseDotFoldersReparsePointsAndPlaceholders) {
  AlberoFinto albero;
  const std::string r = "C:\\Users\\Ann\\Documents";
  albero.File(r + "\\a.txt", 10)
      .File(r + "\\BIN\\x.txt", 1)
      .File(r + "\\Node_Modules\\y.txt", 1)
      .File(r + "\\appdata\\z.txt", 1)
      .File(r + "\\.config\\c.txt", 1)
      .File(r + "\\binaries\\b.txt", 1)
      .File(r + "\\.hidden.txt", 1)  // the dot rule is for folders only
      .Cartella(r + "\\Giunzione", Elenco::AttributoCartella | Reparse)
      .File(r + "\\Giunzione\\dentro.txt", 1)
      .File(r + "\\collegamento.txt", 1, 0, 0x20 | Reparse)
      .File(r + "\\offline.txt", 1, 0, 0x20 | Elenco::AttributoOffline)
      .File(r + "\\apertura.txt", 1, 0, 0x20 | 0x40000)
      .File(r + "\\accesso.txt", 1, 0, 0x20 | 0x400000);
  Camminata cammino(albero.Funzione());
  // Only three files survive. Excluded names match in any case but only as whole names, so
  // binaries is kept. The dot rule drops folders only. The reparse, offline and other flagged
  // files are all dropped.
  EXPECT_EQ(Percorsi(cammino, r), (std::vector<std::string>{r + "\\a.txt", r + "\\.hidden.txt", r + "\\binaries\\b.txt"}));
  EXPECT_EQ(cammino.Errori(), 0);
  // The junction must not even be listed, not just filtered out afterwards: no folder read may
  // contain its name.
  for (const auto& letta : albero.Lette) EXPECT_EQ(letta.find("Giunzione"), std::string::npos) << letta;
}

TEST(Camminata, WalksDepthFirstOwnFilesFirstSubfoldersInReverseAndCarriesTheListing) {
  AlberoFinto albero;
  // f1 carries size 5 and write time 131, checked below to show that each entry carries the
  // listing's own size and write time.
  albero.Cartella("D:\\A").Cartella("D:\\B").File("D:\\f1", 5, 131).File("D:\\A\\a1", 1).File("D:\\B\\b1", 2).File("D:\\f2", 6);
  Camminata cammino(albero.Funzione());
  std::vector<VoceFile> visti;
  for (const VoceFile& f : cammino.File("D:\\", {})) visti.push_back(f);
  ASSERT_EQ(visti.size(), 4u);
  // A drive root keeps its separator: "D:" alone would be the current folder of drive D.
  EXPECT_EQ(visti[0].Percorso, "D:\\f1");
  EXPECT_EQ(visti[0].Nome(), "f1");
  EXPECT_EQ(visti[0].Peso, 5);
  EXPECT_EQ(visti[0].Scrittura, 131u);
  EXPECT_EQ(visti[1].Percorso, "D:\\f2");
  // Traced: the root's own files f1 and f2 come first, then subfolders are entered last-listed
  // first, so B, listed after A, comes before A.
  EXPECT_EQ(visti[2].Percorso, "D:\\B\\b1");
  EXPECT_EQ(visti[3].Percorso, "D:\\A\\a1");
  // Folder reads follow the same order, so each subfolder is read only after the parent's files
  // have been yielded.
  EXPECT_EQ(albero.Lette, (std::vector<std::string>{"D:\\", "D:\\B", "D:\\A"}));
}

TEST(Camminata, CountsUnreadableFoldersPerParentAndIgnoresVanishedOnes) {
  prova::AmbienteDiProva ambiente;
  ambiente.finto.cartelle[CartellaNota::Profilo] = "C:\\Users\\Ann";
  AlberoFinto albero;
  const std::string docs = "C:\\Users\\Ann\\Documents";
  // X and Y are denied and count against Documents. Z vanished between listing and reading, so it
  // counts for nothing.
  albero.File(docs + "\\ok.txt", 1).Negata(docs + "\\X").Negata(docs + "\\Y").Sparita(docs + "\\Z");
  albero.Negata("D:\\Negata");
  albero.Negata("E:\\");
  Camminata cammino(albero.Funzione());

  EXPECT_EQ(Percorsi(cammino, docs), std::vector<std::string>{docs + "\\ok.txt"});
  EXPECT_TRUE(Percorsi(cammino, "D:\\Negata").empty());  // a denied root counts for its parent
  EXPECT_TRUE(Percorsi(cammino, "F:\\Manca").empty());   // a missing root counts for nothing
  EXPECT_TRUE(Percorsi(cammino, "E:\\").empty());        // a drive root counts for itself

  EXPECT_EQ(cammino.Errori(), 4);
  using Coppie = std::vector<std::pair<std::string, int>>;
  // Peggiori returns parents by count, highest first, capped by its argument. Paths under the
  // profile are shortened to ~ and separators become /. Here D:/ comes before E:/ at equal counts.
  EXPECT_EQ(cammino.Peggiori(5), (Coppie{{"~/Documents", 2}, {"D:/", 1}, {"E:/", 1}}));
  EXPECT_EQ(cammino.Peggiori(1), (Coppie{{"~/Documents", 2}}));
  // A fresh walk on the same tree has counted nothing.
  EXPECT_TRUE(Camminata(albero.Funzione()).Peggiori(5).empty());
}

TEST(Camminata, CancellationStopsAtTheNextStepAndKeepsTheCounts) {
  AlberoFinto albero;
  albero.Negata("C:\\R\\Chiusa").File("C:\\R\\a", 1).File("C:\\R\\b", 1).File("C:\\R\\Sotto\\c", 1);
  Camminata cammino(albero.Funzione());
  Annullamento flag;
  std::vector<std::string> visti;
  auto sequenza = cammino.File("C:\\R", flag);
  EXPECT_THROW(
      {
        for (const VoceFile& f : sequenza) {
          visti.push_back(f.Percorso);
          // Cancelling inside the loop body keeps the entry already yielded, but the next step
          // throws, so only a is seen.
          flag.Annulla();
        }
      },
      ScansioneAnnullata);
  EXPECT_EQ(visti, std::vector<std::string>{"C:\\R\\a"});

  // Cancelled between folders: the folders already listed keep their count.
  AlberoFinto secondo;
  // Aperta is listed before Chiusa, but subfolders are entered in reverse, so Chiusa is read
  // first.
  secondo.Cartella("C:\\R\\Aperta").File("C:\\R\\Aperta\\x", 1).Negata("C:\\R\\Chiusa");  // listed first
  Camminata altro(secondo.Funzione());
  Annullamento ferma;
  // The hook fires as Chiusa is read, so the cancellation lands after its denial is counted and
  // before Aperta is entered.
  secondo.AllaLettura = [&](const std::string& cartella) {
    if (cartella == "C:\\R\\Chiusa") ferma.Annulla();
  };
  auto seconda = altro.File("C:\\R", ferma);
  // The very first Prossimo throws: the root holds no files of its own, and the flag is seen at
  // the step that would descend into Aperta.
  EXPECT_THROW(seconda.Prossimo(), ScansioneAnnullata);
  EXPECT_EQ(altro.Errori(), 1);
  EXPECT_EQ(secondo.Lette, (std::vector<std::string>{"C:\\R", "C:\\R\\Chiusa"}));
}

TEST(Camminata, RootsOfOneWalkShareTheFoldersVisited) {
  AlberoFinto albero;
  const std::string profilo = "C:\\Users\\Ann";
  albero.File(profilo + "\\Desktop\\foto.jpg", 7).File(profilo + "\\note.txt", 1);
  Camminata cammino(albero.Funzione());
  // Documents redirected to the profile: the later root holds the earlier one.
  EXPECT_EQ(Percorsi(cammino, profilo + "\\Desktop"), std::vector<std::string>{profilo + "\\Desktop\\foto.jpg"});
  // The profile root skips Desktop, which the earlier call already walked, leaving only note.txt.
  EXPECT_EQ(Percorsi(cammino, profilo), std::vector<std::string>{profilo + "\\note.txt"});
  // In this tree the same folder spelled in another case counts as already visited, so it yields
  // nothing.
  EXPECT_TRUE(Percorsi(cammino, "c:\\users\\ann\\DESKTOP").empty());
  // A new walk starts afresh.
  Camminata nuovo(albero.Funzione());
  // Only the folders visited by the same Camminata are skipped, so both files come back.
  EXPECT_EQ(Percorsi(nuovo, profilo).size(), 2u);
}

TEST(Camminata, AFolderReachedByAnotherPathIsWalkedOnceUnderTheFirst) {
  // Desktop, Documents and Downloads redirected to one folder; a "Download" root that is a link
  // to Downloads; a folder inside that reaches back to its parent by another path.
  AlberoFinto albero;
  const std::string p = "C:\\Users\\Ann";
  albero.File(p + "\\Dati\\video.mp4", 300).File(p + "\\Dati\\Foto\\a.jpg", 2);
  // Stesso makes both paths one folder with one identity, so Desktop, Documents and Dati are three
  // routes into the same contents.
  albero.Stesso(p + "\\Desktop", p + "\\Dati").Stesso(p + "\\Documents", p + "\\Dati");
  // Ancora leads from inside Foto back to Dati: a cycle the walk must not enter a second time.
  albero.Stesso(p + "\\Dati\\Foto\\Ancora", p + "\\Dati");
  Camminata cammino(albero.Funzione());
  std::vector<VoceFile> visti;
  for (const std::string& radice : {p + "\\Desktop", p + "\\Documents", p + "\\Dati"}) {
    for (const VoceFile& f : cammino.File(radice, {})) visti.push_back(f);
  }
  ASSERT_EQ(visti.size(), 2u);
  // Files are reported under the first root that reached them, Desktop. The later Documents and
  // Dati roots add nothing.
  EXPECT_EQ(visti[0].Percorso, p + "\\Desktop\\video.mp4");
  EXPECT_EQ(visti[1].Percorso, p + "\\Desktop\\Foto\\a.jpg");
  // Nota marks a usable identity, and two distinct files keep two distinct identities.
  EXPECT_TRUE(visti[0].Identita.Nota());
  EXPECT_NE(visti[0].Identita, visti[1].Identita);
  EXPECT_EQ(cammino.Errori(), 0);

  // A folder that holds itself by another path is measured once.
  EXPECT_EQ(Camminata::Dimensione(p + "\\Dati", {}, nullptr, albero.Funzione()), 302);
}

TEST(Camminata, IdsThatAreNotUniqueNeverMakeTwoFoldersOrFilesOne) {
  // All ones is what a file system without ids reports; ReFS may repeat the low 64 bits of two
  // 128-bit ids. Neither may make the walk skip a folder or take two files for one.
  constexpr std::uint64_t Uni = ~std::uint64_t{0};
  // Each case gives folders A and B, and files fa and fb, ids that would collide if taken at face
  // value.
  struct Caso {
    const char* nome;
    Elenco::IdFile a, b, fa, fb;
  };
  const Caso casi[] = {
      {"all ones in 64 bits", {Uni, 0}, {Uni, 0}, {Uni, 0}, {Uni, 0}},
      {"all ones in 128 bits", {Uni, Uni}, {Uni, Uni}, {Uni, Uni}, {Uni, Uni}},
      {"zero", {0, 0}, {0, 0}, {0, 0}, {0, 0}},
      {"same low half", {7, 1}, {7, 2}, {9, 1}, {9, 2}},
  };
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.nome);
    AlberoFinto albero;
    const std::string r = "E:\\Progetti";
    albero.File(r + "\\A\\uno.bin", 10).File(r + "\\B\\due.bin", 20);
    albero.Id(r + "\\A", caso.a).Id(r + "\\B", caso.b).Id(r + "\\A\\uno.bin", caso.fa).Id(r + "\\B\\due.bin", caso.fb);
    Camminata cammino(albero.Funzione());
    std::vector<VoceFile> visti;
    for (const VoceFile& f : cammino.File(r, {})) visti.push_back(f);
    ASSERT_EQ(visti.size(), 2u);
    // Either the two files differ in identity, or the identity is marked unknown, so a bad id
    // never merges them.
    EXPECT_TRUE(visti[0].Identita != visti[1].Identita || !visti[0].Identita.Nota());
    // 30 = 10 + 20: both folders are measured even though their ids look alike.
    EXPECT_EQ(Camminata::Dimensione(r, {}, nullptr, albero.Funzione()), 30);
  }
  // From these four results: an id that is all ones in the low half with a zero high half is
  // unknown, and so is an all-zero id. Any other id here is known, even with a zero first field.
  EXPECT_FALSE((Elenco::Identita{5, {Uni, 0}}).Nota());
  EXPECT_FALSE((Elenco::Identita{5, {0, 0}}).Nota());
  EXPECT_TRUE((Elenco::Identita{5, {Uni, 1}}).Nota());
  EXPECT_TRUE((Elenco::Identita{0, {0, 1}}).Nota());
}

TEST(Camminata, SizeMeasuresWhatTheWalkSkipsButNotLinksPlaceholdersOrUnreadableFolders) {
  AlberoFinto albero;
  const std::string r = "C:\\Progetto";
  albero.File(r + "\\a", 1)
      .File(r + "\\node_modules\\m", 10)
      .File(r + "\\.git\\g", 100)
      .File(r + "\\bin\\b", 1000)
      .Cartella(r + "\\Giunzione", Elenco::AttributoCartella | Reparse)
      .File(r + "\\Giunzione\\fuori", 10000)
      .File(r + "\\collegamento", 20000, 0, 0x20 | Reparse)
      .File(r + "\\offline", 30000, 0, 0x20 | Elenco::AttributoOffline)
      .File(r + "\\nuvola", 40000, 0, 0x20 | 0x400000)
      .Negata(r + "\\Chiusa")
      .Negata(r + "\\node_modules\\Chiusa")
      .Sparita(r + "\\Sparita");
  Contatore contatore;
  // 1111 = a (1) + node_modules (10) + .git (100) + bin (1000). Dimensione counts folders the walk
  // excludes, but not the junction, the link, the offline or cloud files, or the denied folders.
  EXPECT_EQ(Camminata::Dimensione(r, {}, &contatore, albero.Funzione()), 1111);
  // Each call adds its own unreadable folders to the counter: Chiusa and node_modules\Chiusa make
  // 2, and Sparita adds none.
  EXPECT_EQ(contatore.Valore, 2);
  EXPECT_EQ(Camminata::Dimensione(r, {}, &contatore, albero.Funzione()), 1111);
  EXPECT_EQ(contatore.Valore, 4);
  EXPECT_EQ(Camminata::Dimensione(r, {}, nullptr, albero.Funzione()), 1111);
  // A missing root measures 0 and leaves the counter at 4.
  EXPECT_EQ(Camminata::Dimensione("C:\\Manca", {}, &contatore, albero.Funzione()), 0);
  EXPECT_EQ(contatore.Valore, 4);

  // The walk itself skips node_modules, .git and bin.
  Camminata cammino(albero.Funzione());
  EXPECT_EQ(Percorsi(cammino, r), std::vector<std::string>{r + "\\a"});

  Annullamento flag;
  flag.Annulla();
  // A flag cancelled beforehand makes Dimensione throw rather than return a partial size.
  EXPECT_THROW(Camminata::Dimensione(r, flag, nullptr, albero.Funzione()), ScansioneAnnullata);
}

TEST(Camminata, SizeOfRealFolders) {
  prova::CartellaProva t;
  t.File("a", std::string(100, 'a'));
  t.File("node_modules/b", std::string(20, 'b'));
  t.File(".cache/c", std::string(3, 'c'));
  t.Cartella("vuota");
  // 123 = 100 + 20 + 3: on disk too, excluded folders and dot folders are measured, and the empty
  // folder adds nothing.
  EXPECT_EQ(Camminata::Dimensione(t.Percorso(), {}), 123);
  Camminata cammino;
  EXPECT_EQ(Percorsi(cammino, t.Percorso()), std::vector<std::string>{t.Sotto("a")});
  EXPECT_EQ(Camminata::Dimensione(t.Sotto("manca"), {}), 0);
}

// A folder that tells letter case apart (any folder natively, one with case sensitivity on under
// Windows) holds "x" and "X" as two folders: both are walked, measured and fingerprinted, so that
// a file written in either after a scan is news.
TEST(Camminata, TwoSpellingsOfOneNameAreTwoFoldersWhereTheFolderKeepsThemApart) {
  prova::CartellaProva t;
  const std::string d = t.Cartella("D");
  const std::string f = t.File("D/x/deep/f.bin", "ffff");
  const std::string g = t.File("D/X/deep/g.bin", "gg");
  std::vector<Elenco::Voce> voci;
  Elenco::Identita propria;
  // Lists D directly to learn whether this file system keeps x and X apart.
  ASSERT_EQ(Elenco::DelSistema(d, voci, propria), Elenco::Esito::Letto);
  if (voci.size() != 2) GTEST_SKIP() << "this folder does not tell letter case apart";

  Camminata cammino;
  std::vector<std::string> visti = Percorsi(cammino, d);
  std::sort(visti.begin(), visti.end());
  EXPECT_EQ(visti, (std::vector<std::string>{g, f}));
  // 6 = the four bytes of f.bin plus the two of g.bin.
  EXPECT_EQ(Camminata::Dimensione(d, {}), 6);
  // Misura returns the weight, whether the measurement is whole, and a fingerprint. The same tree
  // gives the same fingerprint on a second call.
  const Contenuto prima = Camminata::Misura(d, {});
  EXPECT_TRUE(prima.Intero);
  EXPECT_EQ(prima.Peso, 6);
  EXPECT_EQ(Camminata::Misura(d, {}).Impronta, prima.Impronta);
  t.File("D/X/deep/h.bin", "");
  // An empty file under X changes the fingerprint even though it adds no bytes.
  EXPECT_NE(Camminata::Misura(d, {}).Impronta, prima.Impronta);
}

TEST(Regole, ExcludedNamesMatchIgnoringCase) {
  // Exactly fourteen names. Matching works on whole names and ignores case, so binaries, modules,
  // App and the empty name are not excluded.
  EXPECT_EQ(Regole::Escluse().size(), 14u);
  for (const char* nome : {"BIN", "Node_Modules", "appdata", "$recycle.bin", "system volume information", ".VS", "Obj"}) {
    EXPECT_TRUE(Regole::Esclusa(nome)) << nome;
  }
  for (const char* nome : {"binaries", "modules", "App", ""}) EXPECT_FALSE(Regole::Esclusa(nome)) << nome;
}

class RegoleRadici : public ::testing::Test {
 protected:
  // Points one known folder of the fake environment at a path before Regole reads it.
  void Metti(CartellaNota nota, const std::string& percorso) { ambiente.finto.cartelle[nota] = percorso; }
  // Fake environment holding the known folders that Regole reads.
  prova::AmbienteDiProva ambiente;
  // Scratch folder in which each test creates the folders it names.
  prova::CartellaProva t;
};

TEST_F(RegoleRadici, LeaveOutFoldersEqualToOrInsideAnEarlierRoot) {
  const std::string desktop = t.Cartella("Desk");
  Metti(CartellaNota::Profilo, t.Cartella("prof"));
  Metti(CartellaNota::Desktop, desktop);
  Metti(CartellaNota::Documenti, t.Cartella("Desk/Docs"));  // redirected inside Desktop
  Metti(CartellaNota::Musica, desktop);                      // the same folder again
  Metti(CartellaNota::Immagini, t.Cartella("Pics") + std::string(1, std::filesystem::path::preferred_separator));
  Metti(CartellaNota::Video, t.Sotto("manca"));
  t.Cartella("prof/Downloads");

  // Seven candidate folders. The last is Download joined under the profile.
  EXPECT_EQ(Regole::Cartelle().size(), 7u);
  EXPECT_EQ(Regole::Cartelle()[6], Percorsi::Unisci(t.Sotto("prof"), "Download"));
  // Traced: Desktop is taken. Docs lies inside it and Musica equals it, so both are dropped. Pics
  // is kept without its trailing separator. The missing video folder and the absent prof/Download
  // are dropped, and prof/Downloads is kept.
  EXPECT_EQ(Regole::Radici(), (std::vector<std::string>{desktop, t.Sotto("Pics"), t.Sotto("prof/Downloads")}));
}

TEST_F(RegoleRadici, ALaterRootThatHoldsAnEarlierOneIsStillTaken) {
  const std::string profilo = t.Cartella("prof");
  Metti(CartellaNota::Profilo, profilo);
  Metti(CartellaNota::Desktop, t.Cartella("prof/Desktop"));
  Metti(CartellaNota::Documenti, profilo);
  t.Cartella("prof/Download");
  // Documents points at the profile, which holds the earlier Desktop root, yet it is still taken.
  // prof/Download lies inside the profile and is dropped.
  EXPECT_EQ(Regole::Radici(), (std::vector<std::string>{t.Sotto("prof/Desktop"), profilo}));
}

TEST_F(RegoleRadici, ADriveRootKeepsItsSeparatorAndHoldsEverythingOnIt) {
  const std::string radice = std::filesystem::path(t.Percorso()).root_path().string();
  ASSERT_FALSE(radice.empty());
  Metti(CartellaNota::Profilo, t.Cartella("prof"));
  Metti(CartellaNota::Desktop, radice);
  Metti(CartellaNota::Documenti, t.Cartella("Docs"));
  t.Cartella("prof/Downloads");
  // The drive root holds the profile, Docs and Downloads, so it is the only root, and it keeps its
  // separator.
  EXPECT_EQ(Regole::Radici(), std::vector<std::string>{radice});
}

}  // namespace
}  // namespace torvin
