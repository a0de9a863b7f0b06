// The mover's logic over the native stand-in of the shell, which keeps a Recycle Bin of the
// Windows layout under the scratch drive.

#include "engine/cestino.h"
#include "engine/cestino_posix.h"

#include "supporto/cartella_prova.h"
#include "supporto/cestino_prova.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace torvin {
namespace {

namespace fs = std::filesystem;

class CestinoFinto : public ::testing::Test {
 protected:
  prova::CartellaProva disco;
  // Built after disco, since members initialise in declaration order and this one needs disco's
  // path.
  prova::DiscoDiProva montato{disco.Percorso()};
  // The current user's Recycle Bin folder on the scratch drive, named from the process uid.
  const std::string cartellaCestino = disco.Sotto("$Recycle.Bin/S-1-5-21-0-0-0-" + std::to_string(::getuid()));
};

TEST_F(CestinoFinto, AMovedItemIsPairedWithItsRecycleBinEntryAndComesBack) {
  const std::string file = disco.File("docs/a.txt", "testo");
  const std::string cartella = disco.Cartella("progetto");
  disco.File("progetto/b.txt", "b");

  // A file and a non-empty folder moved in one call. Results keep the order given, each paired
  // with its Recycle Bin path.
  const Cestino::Esito esito = Cestino::Sposta({file, cartella});
  ASSERT_EQ(esito.Spostati.size(), 2u);
  EXPECT_TRUE(esito.Falliti.empty());
  EXPECT_EQ(esito.Spostati[0].Percorso, file);
  ASSERT_TRUE(esito.Spostati[0].Cestino);
  ASSERT_TRUE(esito.Spostati[1].Cestino);
  EXPECT_EQ(prova::LeggiTutto(*esito.Spostati[0].Cestino), "testo");
  EXPECT_FALSE(prova::Esiste(file));

  // The snapshot names both records with their former paths.
  const Cestino::Istantanea foto = Cestino::Fotografia();
  ASSERT_EQ(foto.size(), 2u);
  for (const auto& [percorsoI, scheda] : foto) {
    EXPECT_EQ(Cestino::LeggiScheda(percorsoI), scheda.Origine);
    EXPECT_TRUE(scheda.Origine == file || scheda.Origine == cartella) << scheda.Origine;
  }

  // Ripristina returns nullopt on success. Afterwards both items are back with their contents, and
  // the Recycle Bin is empty.
  EXPECT_EQ(Cestino::Ripristina(file, esito.Spostati[0].Cestino), std::nullopt);
  EXPECT_EQ(Cestino::Ripristina(cartella, esito.Spostati[1].Cestino), std::nullopt);
  EXPECT_EQ(prova::LeggiTutto(file), "testo");
  EXPECT_EQ(prova::LeggiTutto(disco.Sotto("progetto/b.txt")), "b");
  EXPECT_TRUE(Cestino::Fotografia().empty());
}

TEST_F(CestinoFinto, APathGivenTwiceInAnyCaseIsMovedAndListedOnce) {
  const std::string file = disco.File("Dup.txt");
  std::string maiuscolo = file;
  // Replaces the last seven characters, Dup.txt, with an upper-case spelling of the same file.
  maiuscolo.replace(maiuscolo.size() - 7, 7, "DUP.TXT");

  // The same path given three times, once in another case: only the first spelling is moved and
  // listed, and the repeats count as neither moved nor failed.
  const Cestino::Esito esito = Cestino::Sposta({file, maiuscolo, file});
  ASSERT_EQ(esito.Spostati.size(), 1u);
  EXPECT_EQ(esito.Spostati[0].Percorso, file);
  EXPECT_TRUE(esito.Spostati[0].Cestino);
  EXPECT_TRUE(esito.Falliti.empty());
}

TEST_F(CestinoFinto, FailedGoneAndUnmatchedPaths) {
  const std::string inUso = disco.File("in-uso.txt");
  const std::string libero = disco.File("libero.txt");
  const std::string sparito = disco.Sotto("mai-esistito.txt");
  prova::CartellaProva altrove;  // no Recycle Bin serves this "drive"
  const std::string fuori = altrove.File("fuori.txt");

  Cestino::Esito esito;
  {
    // The file is held open only during the move, so the move fails on it, and it can still be
    // checked once the scope closes.
    prova::FileInUso tenuto(inUso);
    esito = Cestino::Sposta({inUso, sparito, fuori, libero});
  }
  // Failures keep input order. The file in use and the file on a drive with no Recycle Bin both
  // stay where they were.
  EXPECT_EQ(esito.Falliti, (std::vector<std::string>{inUso, fuori}));
  // A path that was gone before the move is neither handed to the shell nor counted as moved.
  EXPECT_EQ(esito.Assenti, std::vector<std::string>{sparito});
  ASSERT_EQ(esito.Spostati.size(), 1u);
  EXPECT_EQ(esito.Spostati[0].Percorso, libero);
  EXPECT_TRUE(esito.Spostati[0].Cestino);
  EXPECT_TRUE(prova::Esiste(inUso));
  EXPECT_TRUE(prova::Esiste(fuori));

  std::vector<std::string> dati;
  Cestino::Finto::DuranteOperazione([&] { dati.push_back("chiamata"); });
  EXPECT_TRUE(Cestino::Sposta({sparito, disco.Sotto("anche/questo.txt")}).Spostati.empty());
  // Cleared so the hook does not outlive this test.
  Cestino::Finto::DuranteOperazione(nullptr);
  EXPECT_TRUE(dati.empty()) << "the shell was called for paths that are gone";
}

TEST_F(CestinoFinto, OneEntryReachedByTwoPathsIsMovedAndCountedOnce) {
  const std::string file = disco.File("Downloads/video.bin", "v");
  // Download becomes a symbolic link to Downloads, and video-bis a hard link to the same file.
  fs::create_directory_symlink(disco.Sotto("Downloads"), disco.Sotto("Download"));
  const std::string viaLink = disco.Sotto("Download/video.bin");
  const std::string collegato = disco.Sotto("Downloads/video-bis.bin");
  fs::create_hard_link(file, collegato);

  const Cestino::Esito esito = Cestino::Sposta({file, viaLink, collegato});
  // The path through the linked folder is the same entry: gone with the first, not counted. A
  // hard link is an entry of its own and goes as one.
  ASSERT_EQ(esito.Spostati.size(), 2u);
  EXPECT_EQ(esito.Spostati[0].Percorso, file);
  EXPECT_EQ(esito.Spostati[1].Percorso, collegato);
  EXPECT_TRUE(esito.Spostati[0].Cestino && esito.Spostati[1].Cestino);
  EXPECT_TRUE(esito.Falliti.empty());
  // The path through the link is absent by then, because the entry it named left with the first
  // move.
  EXPECT_EQ(esito.Assenti, std::vector<std::string>{viaLink});
}

TEST_F(CestinoFinto, PathsTheShellWouldReadOtherwiseAreFailedAndStay) {
  const std::string punto = disco.File("nome.", "x");
  const std::string spazio = disco.File("cartella /dentro.txt", "x");
  std::string lungo = disco.Percorso();
  while (lungo.size() < 270) lungo += "/" + std::string(40, 'l');
  fs::create_directories(lungo);
  lungo += "/lontano.txt";
  prova::ScriviTutto(lungo, "x");
  const std::string normale = disco.File("normale.txt", "x");

  // A trailing dot, a folder name ending in a space and an overlong path each fail and stay in
  // place, while the normal file still moves.
  const Cestino::Esito esito = Cestino::Sposta({punto, spazio, lungo, normale});
  EXPECT_EQ(esito.Falliti, (std::vector<std::string>{punto, spazio, lungo}));
  ASSERT_EQ(esito.Spostati.size(), 1u);
  EXPECT_EQ(esito.Spostati[0].Percorso, normale);
  for (const auto& p : {punto, spazio, lungo}) EXPECT_TRUE(prova::Esiste(p)) << p;
}

TEST(CestinoPerLaShell, TakesOnlyPathsItReadsAsWritten) {
  const std::string lungo = "C:\\" + std::string(300, 'a');
  const struct {
    std::string percorso;
    bool preso;
  } casi[] = {
      {"C:\\Users\\Ann\\a.txt", true},
      {"C:\\", true},
      {"\\\\server\\share\\x", true},
      {"C:\\Users\\..\\Ann\\.\\a.txt", true},
      {"C:\\Users\\Ann\\.config\\a", true},
      {"C:\\a.", false},
      {"C:\\a. \\b", false},
      {"C:\\cartella \\b", false},
      {"C:\\a\\b ", false},
      {"C:\\a*", false},
      {"C:\\a?b", false},
      {"", false},
      {lungo.substr(0, 259), true},
      {lungo.substr(0, 260), false},
      // Length counts UTF-16 units, not bytes: 200 "è" are 400 bytes but 200 units.
      {"C:\\" + [] { std::string s; for (int i = 0; i < 200; ++i) s += "\xC3\xA8"; return s; }(), true},
  };
  for (const auto& c : casi) EXPECT_EQ(Cestino::PerLaShell(c.percorso), c.preso) << c.percorso;
}

TEST_F(CestinoFinto, OnlyRecordsMadeByThisMoveArePaired) {
  const std::string file = disco.File("a.txt", "primo");
  // Two moves of the same path must each pair with the record they added, so the two Recycle Bin
  // paths differ, and the second holds the new contents.
  const auto prima = Cestino::Sposta({file}).Spostati.at(0).Cestino;
  disco.File("a.txt", "secondo");
  const auto seconda = Cestino::Sposta({file}).Spostati.at(0).Cestino;
  ASSERT_TRUE(prima);
  ASSERT_TRUE(seconda);
  EXPECT_NE(*prima, *seconda);
  EXPECT_EQ(prova::LeggiTutto(*seconda), "secondo");
}

TEST_F(CestinoFinto, TheSnapshotSkipsUnreadableRecordsAndFolders) {
  // A record too short to read and a folder named like a record, both in this user's folder, are
  // both skipped by the snapshot.
  disco.File("$Recycle.Bin/S-1-5-21-0-0-0-" + std::to_string(::getuid()) + "/$IROTTO.txt", "breve");
  disco.Cartella("$Recycle.Bin/S-1-5-21-0-0-0-" + std::to_string(::getuid()) + "/$ICARTELLA");
  // A sound record, but another user's.
  std::string altrui(544, '\0');
  altrui[0] = '\x01';
  altrui[24] = 'C';
  disco.File("$Recycle.Bin/S-1-5-21-9-9-9-9/$IALTRUI.txt", altrui);
  // This record reads soundly on its own, so its absence below is due only to the folder it lies
  // in.
  ASSERT_EQ(Cestino::LeggiScheda(disco.Sotto("$Recycle.Bin/S-1-5-21-9-9-9-9/$IALTRUI.txt")), "C");
  // The snapshot covers only the current user's folder, so the other user's sound record is not
  // listed.
  EXPECT_TRUE(Cestino::Fotografia().empty());
}

// A move reads only the names of the records already in the Recycle Bin, and of the records it
// added only theirs, each within a record's bound and never through a link: a record that is a
// link to /dev/zero, a pipe with no writer or a file larger than any record costs it nothing.
TEST_F(CestinoFinto, AMoveReadsOnlyTheRecordsItAddedEachWithinItsBoundNeverThroughALink) {
  fs::create_directories(cartellaCestino);
  const std::string zero = cartellaCestino + "/$IZERO.txt", tubo = cartellaCestino + "/$ITUBO.txt";
  // Planted before the move: a link to /dev/zero, a pipe with no writer, and a record one byte
  // over MassimoScheda.
  fs::create_symlink("/dev/zero", zero);
  ASSERT_EQ(::mkfifo(tubo.c_str(), 0600), 0);
  std::string grande = prova::Scheda(2, u"C:\\grande.txt");
  grande.resize(Cestino::MassimoScheda + 1, 'g');
  // disco.File takes a path relative to the scratch drive, hence the relative form of the Recycle
  // Bin folder.
  const std::string oltre = disco.File(fs::path(cartellaCestino).lexically_relative(disco.Percorso()).string() + "/$IGRANDE.txt", grande);

  const std::string file = disco.File("a.txt", "a");
  const Cestino::Esito esito = Cestino::Sposta({file});
  ASSERT_EQ(esito.Spostati.size(), 1u);
  ASSERT_TRUE(esito.Spostati[0].Cestino);
  EXPECT_EQ(prova::LeggiTutto(*esito.Spostati[0].Cestino), "a");

  // None of the three gives a path: the link is not followed, the pipe yields nothing, and the
  // oversized record is refused.
  for (const std::string& record : {zero, tubo, oltre}) EXPECT_EQ(Cestino::LeggiScheda(record), std::nullopt) << record;
  // Trimmed to exactly MassimoScheda bytes, the same record parses, so the bound is inclusive.
  grande.resize(Cestino::MassimoScheda);
  prova::ScriviTutto(oltre, grande);
  EXPECT_EQ(Cestino::LeggiScheda(oltre), "C:\\grande.txt");
  const Cestino::Istantanea foto = Cestino::Fotografia();
  // Two records: the trimmed one and the move's own. The link and the pipe are left out.
  EXPECT_EQ(foto.size(), 2u);
  EXPECT_EQ(foto.count(zero) + foto.count(tubo), 0u);
}

TEST_F(CestinoFinto, TheTrashSnapshotTrustsOnlyRecordsThatParse) {
  // Sets up the desktop trash under dati, where the snapshot and the moves below look for it.
  prova::CestinoDesktopDiProva trash{disco.Sotto("dati")};
  const std::string buono = disco.File("dati/Trash/info/a b.txt.trashinfo",
                                       "[Trash Info]\nPath=/x/a%20b.txt\nDeletionDate=2024-05-01T10:00:00\n");
  // Three entries that must be ignored: an escape of no hex digits, a file without the .trashinfo
  // suffix, and a folder named like a record.
  disco.File("dati/Trash/info/rotto.txt.trashinfo", "[Trash Info]\nPath=/x/%zz\nDeletionDate=2024-05-01T10:00:00\n");
  disco.File("dati/Trash/info/senza-estensione", "[Trash Info]\nPath=/x/b\nDeletionDate=2024-05-01T10:00:00\n");
  disco.Cartella("dati/Trash/info/cartella.trashinfo");

  const Cestino::IstantaneaDesktop foto = Cestino::FotografiaDesktop();
  ASSERT_EQ(foto.size(), 1u);
  ASSERT_EQ(foto.count(buono), 1u);
  EXPECT_EQ(foto.at(buono).Origine, "/x/a b.txt");
  // PercorsoR is the item in files that the record names, without its suffix.
  EXPECT_EQ(foto.at(buono).PercorsoR, disco.Sotto("dati/Trash/files/a b.txt"));

  // Moves still find their own record beside the ones that cannot be trusted.
  const std::string file = disco.File("rotto.txt", "r");
  const Cestino::Esito esito = Cestino::Sposta({file});
  ASSERT_EQ(esito.Spostati.size(), 1u);
  // rotto.txt already has a record in info, so the moved file takes the name with -2 appended, and
  // the move pairs with that new record.
  EXPECT_EQ(esito.Spostati[0].Cestino, disco.Sotto("dati/Trash/files/rotto.txt-2"));
}

}  // namespace
}  // namespace torvin
