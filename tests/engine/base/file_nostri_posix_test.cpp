// Our own files and folders next to real links, hard links and a FIFO: every operation refuses
// what is not a plain file or folder of ours, and what a link points to is never touched.

#include "engine/base/file_nostri.h"

#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace torvin {
namespace {

namespace fs = std::filesystem;
using File::Esito;

class FileNostriCollegati : public ::testing::Test {
 protected:
  FileNostriCollegati() {
    // What links point to: a file and a folder holding a file, as a user would have them.
    d.File("bersaglio/file.txt", "del bersaglio");
    d.File("bersaglio/cartella/dentro.txt", "dentro");
  }
  std::string Bersaglio() const { return *File::LeggiNostro(d.Sotto("bersaglio/file.txt")) + "|" +
                                         *File::LeggiNostro(d.Sotto("bersaglio/cartella/dentro.txt")); }
  prova::CartellaProva d;
};

struct Operazione {
  const char* nome;
  std::function<File::Nostro(const std::string&)> fai;
};

const Operazione Operazioni[] = {
    {"read", [](const std::string& p) { std::string b; return File::LeggiNostro(p, b); }},
    {"write", [](const std::string& p) { return File::ScriviNostro(p, "nuovo"); }},
    {"append", [](const std::string& p) { return File::AccodaNostro(p, "nuovo"); }},
    {"size", [](const std::string& p) { return File::MisuraNostro(p, 0); }},
    {"date", [](const std::string& p) { return File::DataNostro(p, 1'000'000.0); }},
    {"create", [](const std::string& p) { return File::CreaNostro(p, "nuovo"); }},
    {"delete", [](const std::string& p) { return File::EliminaNostro(p); }},
    {"replace", [](const std::string& p) {
       prova::ScriviTutto(p + ".nuovo", "nuovo");
       return File::SostituisciNostro(p + ".nuovo", p);
     }},
    {"read in pieces", [](const std::string& p) {
       File::Nostro esito;
       return File::LetturaNostra::Apri(p, esito) ? File::Nostro{} : esito;
     }},
    {"write in pieces", [](const std::string& p) {
       File::Nostro esito;
       return File::ScritturaNostra::Apri(p, esito) ? File::Nostro{} : esito;
     }},
    {"write in pieces and swap", [](const std::string& p) {
       File::Nostro esito;
       File::ScritturaNostra nuova = File::ScritturaNostra::Apri(p + ".nuovo", esito);
       if (!nuova || !(esito = nuova.Scrivi("nuovo"))) return esito;
       esito = nuova.Sostituisci(p);
       // Refused, it is gone: nothing of ours is left beside the link.
       EXPECT_FALSE(fs::exists(fs::symlink_status(p + ".nuovo")));
       return esito;
     }},
    {"make folder", [](const std::string& p) { return File::FaiCartellaNostra(p); }},
    {"remove empty folder", [](const std::string& p) { return File::TogliCartellaVuota(p); }},
    {"remove tree", [](const std::string& p) { return File::CancellaAlberoNostro(p); }},
    {"hold", [](const std::string& p) {
       File::Nostro esito;
       return File::CartellaTenuta::Tieni(p, esito) ? File::Nostro{} : esito;
     }},
    {"plain file", [](const std::string& p) { return File::FileSemplice(p); }},
    {"plain folder", [](const std::string& p) { return File::CartellaSemplice(p); }},
};

TEST_F(FileNostriCollegati, ALinkWhereOneOfOursShouldBeIsRefusedAndWhatItPointsToStays) {
  const struct {
    const char* nome;
    std::string bersaglio;
  } collegamenti[] = {
      {"link to a file", d.Sotto("bersaglio/file.txt")},
      {"link to a folder", d.Sotto("bersaglio/cartella")},
      {"dangling link", d.Sotto("bersaglio/non-esiste")},
  };
  const std::string prima = Bersaglio();
  for (const auto& c : collegamenti) {
    for (const Operazione& o : Operazioni) {
      SCOPED_TRACE(std::string(c.nome) + ", " + o.nome);
      const std::string qui = d.Sotto("qui");
      fs::create_symlink(c.bersaglio, qui);
      const File::Nostro esito = o.fai(qui);
      EXPECT_EQ(esito.Come, Esito::Collegamento) << esito.Errore;
      EXPECT_NE(esito.Errore.find("collegamento"), std::string::npos) << esito.Errore;
      EXPECT_TRUE(fs::is_symlink(qui));
      EXPECT_EQ(Bersaglio(), prima);
      EXPECT_FALSE(fs::exists(d.Sotto("bersaglio/non-esiste")));
      fs::remove(qui);
      fs::remove(qui + ".nuovo");
    }
  }
}

TEST_F(FileNostriCollegati, AFileWithASecondNameIsNeverWrittenThroughIt) {
  const std::string qui = d.Sotto("qui");
  fs::create_hard_link(d.Sotto("bersaglio/file.txt"), qui);
  EXPECT_EQ(File::ScriviNostro(qui, "nuovo").Come, Esito::Estraneo);
  EXPECT_EQ(File::AccodaNostro(qui, "nuovo").Come, Esito::Estraneo);
  EXPECT_EQ(File::MisuraNostro(qui, 0).Come, Esito::Estraneo);
  File::Nostro esito;
  EXPECT_FALSE(File::ScritturaNostra::Apri(qui, esito));
  EXPECT_EQ(esito.Come, Esito::Estraneo);
  EXPECT_EQ(*File::LeggiNostro(d.Sotto("bersaglio/file.txt")), "del bersaglio");
  // Replacing or deleting a name leaves the other name's file as it is.
  prova::ScriviTutto(qui + ".nuovo", "nuovo");
  EXPECT_TRUE(File::SostituisciNostro(qui + ".nuovo", qui));
  EXPECT_TRUE(File::EliminaNostro(qui));
  EXPECT_EQ(*File::LeggiNostro(d.Sotto("bersaglio/file.txt")), "del bersaglio");
}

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
  const std::string cartella = d.Sotto("bersaglio/cartella");
  EXPECT_EQ(File::ScriviNostro(cartella, "x").Come, Esito::Estraneo);
  EXPECT_EQ(File::EliminaNostro(cartella).Come, Esito::Estraneo);
  EXPECT_EQ(File::CreaNostro(d.Sotto("bersaglio/file.txt"), "x").Come, Esito::Estraneo);
  EXPECT_EQ(File::FaiCartellaNostra(cartella).Come, Esito::Estraneo);
  EXPECT_EQ(File::CancellaAlberoNostro(d.Sotto("bersaglio/file.txt")).Come, Esito::Estraneo);
  EXPECT_FALSE(File::TogliCartellaVuota(cartella));
  EXPECT_EQ(Bersaglio(), "del bersaglio|dentro");
}

TEST_F(FileNostriCollegati, ATreeGoesWithItsLinksButNotWhatTheyPointTo) {
  const std::string albero = d.Sotto("albero");
  prova::ScriviTutto(albero + "/a/b/c.txt", "c");
  prova::ScriviTutto(albero + "/d.txt", "d");
  fs::create_directory_symlink(d.Sotto("bersaglio/cartella"), albero + "/a/alla-cartella");
  fs::create_symlink(d.Sotto("bersaglio/file.txt"), albero + "/al-file");
  ::chmod((albero + "/a/b/c.txt").c_str(), 0400);
  EXPECT_TRUE(File::CancellaAlberoNostro(albero));
  EXPECT_FALSE(fs::exists(fs::symlink_status(albero)));
  EXPECT_EQ(Bersaglio(), "del bersaglio|dentro");
  EXPECT_EQ(File::CancellaAlberoNostro(albero).Come, Esito::Assente);
}

}  // namespace
}  // namespace torvin
