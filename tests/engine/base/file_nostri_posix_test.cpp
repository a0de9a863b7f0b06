// Our own files and folders next to real links, hard links and a FIFO: what each operation does
// with whatever may stand at its path, and what a link or a second name leads to never changes.

#include "engine/base/file_nostri.h"

#include "supporto/cartella_prova.h"
#include "supporto/inamovibile_posix.h"

#include "engine/lingua.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace torvin {
namespace {

namespace fs = std::filesystem;
using File::Esito;

// Each test starts with a target tree, bersaglio/file.txt and bersaglio/cartella/dentro.txt, for
// links and second names to point at. Bersaglio snapshots that tree so that any change made
// through a link shows up.
class FileNostriCollegati : public ::testing::Test {
 protected:
  FileNostriCollegati() {
    // What links and second names lead to: a file and a folder holding a file, as a user would have them.
    d.File("bersaglio/file.txt", "del bersaglio");
    d.File("bersaglio/cartella/dentro.txt", "dentro");
  }
  // Joins both contents and the folder's entry count with '|'. A file that can no longer be read
  // shows as '?', so a deleted, rewritten or added entry in the target changes the string.
  std::string Bersaglio() const {
    return prova::LeggiTutto(d.Sotto("bersaglio/file.txt")).value_or("?") + "|" +
           prova::LeggiTutto(d.Sotto("bersaglio/cartella/dentro.txt")).value_or("?") + "|" +
           std::to_string(File::NomiInCartella(d.Sotto("bersaglio/cartella")).size());
  }
  prova::CartellaProva d;
};

// One row of the table: an operation run on a path, and the outcome expected for each kind of
// thing found at that path.
struct Operazione {
  const char* nome;
  std::function<File::Nostro(const std::string&)> fai;
  // What it answers with, in turn, nothing at the path, a plain file, a link (to a file, to a
  // folder, to nothing), a plain folder, a file with a second name: F done, A missing, C link,
  // E not ours, X the system refused.
  const char* esiti;
};

// Turns an operation that yields a handle into an outcome: a valid handle gives a default Nostro,
// which the table expects as F; otherwise it gives the outcome the open filled in.
File::Nostro Tenuto(File::Tenuto t, const File::Nostro& esito) { return t ? File::Nostro{} : esito; }

// Operations that write a file's bytes in place refuse a second name with E. Reading it, deleting
// it, swapping a new file over it or moving it away succeed with F. Operations that make something
// new answer E for anything already there. Those that need a file answer E for a folder, and
// folder operations answer E for a file.
const Operazione Operazioni[] = {
    {"read", [](const std::string& p) { std::string b; return File::LeggiNostro(p, b); }, "AFCEF"},
    {"write", [](const std::string& p) { return File::ScriviNostro(p, "nuovo"); }, "FFCEE"},
    {"append", [](const std::string& p) { return File::AccodaNostro(p, "nuovo"); }, "FFCEE"},
    {"size", [](const std::string& p) { return File::MisuraNostro(p, 0); }, "FFCEE"},
    {"date", [](const std::string& p) { return File::DataNostro(p, 1'000'000.0); }, "AFCFE"},
    {"create", [](const std::string& p) { return File::CreaNostro(p, "nuovo"); }, "FECEE"},
    {"delete", [](const std::string& p) { return File::EliminaNostro(p); }, "AFCEF"},
    {"replace with a new file", [](const std::string& p) {
       // The replacement is written with the plain helper first, so that only the swap onto p is
       // under test.
       prova::ScriviTutto(p + ".nuovo", "nuovo");
       return File::SostituisciNostro(p + ".nuovo", p);
     }, "FFCEF"},
    {"move a new file there", [](const std::string& p) {
       prova::ScriviTutto(p + ".nuovo", "nuovo");
       return File::SpostaNostro(p + ".nuovo", p);
     }, "FECEE"},
    {"move it away", [](const std::string& p) { return File::SpostaNostro(p, p + ".spostato"); }, "AFCFF"},
    {"read in pieces", [](const std::string& p) {
       File::Nostro esito;
       return File::LetturaNostra::Apri(p, esito) ? File::Nostro{} : esito;
     }, "AFCEF"},
    {"write in pieces", [](const std::string& p) {
       File::Nostro esito;
       return File::ScritturaNostra::Apri(p, esito) ? File::Nostro{} : esito;
     }, "FFCEE"},
    {"write in pieces and swap", [](const std::string& p) {
       File::Nostro esito;
       File::ScritturaNostra nuova = File::ScritturaNostra::Apri(p + ".nuovo", esito);
       // Stops at the first refusal and returns the outcome of the open or of the write, since the
       // assignment keeps it. The swap runs only when both succeeded.
       if (!nuova || !(esito = nuova.Scrivi("nuovo"))) return esito;
       esito = nuova.Sostituisci(p);
       // Refused, it is gone: nothing of ours is left beside what stands there.
       EXPECT_EQ(fs::exists(fs::symlink_status(p + ".nuovo")), false);
       return esito;
     }, "FFCEF"},
    {"make folder", [](const std::string& p) { return File::FaiCartellaNostra(p); }, "FECEE"},
    {"remove empty folder", [](const std::string& p) { return File::TogliCartellaVuota(p); }, "AECFE"},
    {"remove tree", [](const std::string& p) { return File::CancellaAlberoNostro(p); }, "AECFE"},
    {"hold folder", [](const std::string& p) {
       File::Nostro esito;
       return File::CartellaTenuta::Tieni(p, esito) ? File::Nostro{} : esito;
     }, "AECFE"},
    {"make and hold folder", [](const std::string& p) {
       File::Nostro esito;
       return File::CartellaTenuta::Crea(p, esito) ? File::Nostro{} : esito;
     }, "FECEE"},
    {"plain file", [](const std::string& p) { return File::FileSemplice(p); }, "AFCEF"},
    {"plain folder", [](const std::string& p) { return File::CartellaSemplice(p); }, "AECFE"},
    {"new held file", [](const std::string& p) { File::Nostro e; return Tenuto(File::Tenuto::Crea(p, e), e); }, "FECEE"},
    {"new held file with bytes", [](const std::string& p) {
       File::Nostro e;
       return Tenuto(File::Tenuto::CreaCon(p, "nuovo", e), e);
     }, "FECEE"},
    {"new report", [](const std::string& p) { File::Nostro e; return Tenuto(File::Tenuto::Resoconto(p, e), e); }, "FECEE"},
    {"hold file", [](const std::string& p) { File::Nostro e; return Tenuto(File::Tenuto::Apri(p, e), e); }, "AFCEF"},
    {"hold alone", [](const std::string& p) {
       File::Nostro e;
       return File::TieniSolo(p, e) ? File::Nostro{} : e;
     }, "FFCEE"},
};

// Maps a table letter to its outcome. Any other letter, X included, means Fallito.
Esito Atteso(char c) {
  switch (c) {
    case 'F': return Esito::Fatto;
    case 'A': return Esito::Assente;
    case 'C': return Esito::Collegamento;
    case 'E': return Esito::Estraneo;
    default: return Esito::Fallito;
  }
}

TEST_F(FileNostriCollegati, EachOperationAnswersForWhatStandsAtItsPathAndNeverReachesThroughIt) {
  const std::string qui = d.Sotto("qui");
  struct Stato {
    const char* nome;
    int colonna;
    std::function<void()> prepara;
  };
  // The three link kinds share column 2: whether the link points at a file, at a folder or at
  // nothing, the answer must be the same.
  const Stato stati[] = {
      {"nothing", 0, [] {}},
      {"a plain file", 1, [&] { prova::ScriviTutto(qui, "prima"); }},
      {"a link to a file", 2, [&] { fs::create_symlink(d.Sotto("bersaglio/file.txt"), qui); }},
      {"a link to a folder", 2, [&] { fs::create_directory_symlink(d.Sotto("bersaglio/cartella"), qui); }},
      {"a dangling link", 2, [&] { fs::create_symlink(d.Sotto("bersaglio/non-esiste"), qui); }},
      {"a plain folder", 3, [&] { fs::create_directory(qui); }},
      {"a second name", 4, [&] { fs::create_hard_link(d.Sotto("bersaglio/file.txt"), qui); }},
  };
  // Taken once, before any operation, and compared after each one to show that nothing reached the
  // target through a link or a second name.
  const std::string prima = Bersaglio();
  for (const Stato& s : stati) {
    for (const Operazione& o : Operazioni) {
      SCOPED_TRACE(std::string(o.nome) + " on " + s.nome);
      // The state is built anew for every operation and removed at the end of each pass, so one
      // operation's leftovers never meet the next.
      s.prepara();
      const File::Nostro esito = o.fai(qui);
      EXPECT_EQ(esito.Come, Atteso(o.esiti[s.colonna])) << esito.Errore;
      // A refusal for a link must open with one of the two link messages, for a file or for a
      // folder, formatted with the path, and the link itself must still be there.
      if (esito.Come == Esito::Collegamento) {
        EXPECT_EQ(esito.Errore.find(Lingua::FormattaSenzaAttesa("file.collegamento", {qui})) == 0 ||
                      esito.Errore.find(Lingua::FormattaSenzaAttesa("file.collegamento.cartella", {qui})) == 0,
                  true)
            << esito.Errore;
        EXPECT_TRUE(fs::is_symlink(qui));
      }
      EXPECT_EQ(Bersaglio(), prima);
      // No operation writing through the dangling link may create its target.
      EXPECT_FALSE(fs::exists(d.Sotto("bersaglio/non-esiste")));
      // remove_all takes away a link itself, not what it points to, along with the .nuovo and
      // .spostato files that some operations leave.
      for (const std::string& resto : {qui, qui + ".nuovo", qui + ".spostato"}) fs::remove_all(resto);
    }
  }
}

// A FIFO where one of our files should be is answered Estraneo by every reader, writer, deleter
// and hold tried here, and it stays a FIFO.
TEST_F(FileNostriCollegati, SomethingElseWhereOneOfOursShouldBeIsLeftAlone) {
  const std::string fifo = d.Sotto("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string byte;
  // Never opened in a way that waits for a writer.
  EXPECT_EQ(File::LeggiNostro(fifo, byte).Come, Esito::Estraneo);
  EXPECT_EQ(File::ScriviNostro(fifo, "x").Come, Esito::Estraneo);
  File::Nostro esito;
  EXPECT_FALSE(File::LetturaNostra::Apri(fifo, esito));
  EXPECT_EQ(esito.Come, Esito::Estraneo);
  EXPECT_FALSE(File::ScritturaNostra::Apri(fifo, esito));
  EXPECT_EQ(esito.Come, Esito::Estraneo);
  EXPECT_EQ(File::EliminaNostro(fifo).Come, Esito::Estraneo);
  EXPECT_FALSE(File::Tenuto::Apri(fifo, esito));
  EXPECT_EQ(esito.Come, Esito::Estraneo);
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// Removing a tree takes its links and a read-only file with it but leaves the targets of those
// links unchanged. A second removal finds nothing and answers Assente.
TEST_F(FileNostriCollegati, ATreeGoesWithItsLinksButNotWhatTheyPointTo) {
  const std::string albero = d.Sotto("albero");
  prova::ScriviTutto(albero + "/a/b/c.txt", "c");
  prova::ScriviTutto(albero + "/d.txt", "d");
  fs::create_directory_symlink(d.Sotto("bersaglio/cartella"), albero + "/a/alla-cartella");
  fs::create_symlink(d.Sotto("bersaglio/file.txt"), albero + "/al-file");
  ::chmod((albero + "/a/b/c.txt").c_str(), 0400);
  const std::string prima = Bersaglio();
  EXPECT_TRUE(File::CancellaAlberoNostro(albero));
  EXPECT_FALSE(fs::exists(fs::symlink_status(albero)));
  EXPECT_EQ(Bersaglio(), prima);
  EXPECT_EQ(File::CancellaAlberoNostro(albero).Come, Esito::Assente);
}

// While one file in the tree cannot be removed, the call fails. The entry named to go last, segno,
// stays, and what could go, such as a.txt, is gone. Once the hold ends, the same call removes the
// whole tree.
TEST_F(FileNostriCollegati, AFolderThatCannotBeEmptiedKeepsTheEntryToGoLast) {
  const std::string albero = d.Sotto("albero");
  prova::ScriviTutto(albero + "/segno", "");
  prova::ScriviTutto(albero + "/a.txt", "a");
  const std::string tenuto = albero + "/sotto/tenuto.txt";
  prova::ScriviTutto(tenuto, "t");
  {
    const prova::Inamovibile fermo(tenuto);
    // Skipped, with the helper's reason, where the file cannot be made impossible to remove.
    if (!fermo) GTEST_SKIP() << fermo.Perche();
    EXPECT_EQ(File::CancellaAlberoNostro(albero, "segno").Come, Esito::Fallito);
    EXPECT_TRUE(fs::exists(albero + "/segno"));
    EXPECT_FALSE(fs::exists(albero + "/a.txt"));
  }
  EXPECT_TRUE(File::CancellaAlberoNostro(albero, "segno"));
  EXPECT_FALSE(fs::exists(albero));
}

}  // namespace
}  // namespace torvin
