// Files made for another program: new, in a new folder, never through a link, and held with the
// bytes written; the report another program writes into, read back through its hold.

#include "engine/base/file_trattenuto.h"

#include "engine/base/file.h"
#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

namespace torvin {
namespace {

TEST(FileTrattenuto, OnlyANewFolderAndANewFileAreWritten) {
  prova::CartellaProva t;
  const std::string cartella = t.Sotto("madre/nuova");
  File::Trattenuto tenuta;
  EXPECT_EQ(File::Trattenuto::Cartella(cartella, tenuta), std::nullopt);
  EXPECT_TRUE(tenuta.Tiene());
  EXPECT_TRUE(File::EsisteCartella(cartella));
  // A folder already there may hold what somebody else put in it.
  File::Trattenuto seconda;
  EXPECT_NE(File::Trattenuto::Cartella(cartella, seconda), std::nullopt);
  EXPECT_FALSE(seconda.Tiene());

  const std::string file = t.Sotto("madre/nuova/comandi.bat");
  File::Trattenuto tenuto;
  EXPECT_EQ(File::Trattenuto::Scrivi(file, "@echo off\r\n", tenuto), std::nullopt);
  EXPECT_TRUE(tenuto.Tiene());
  EXPECT_EQ(prova::LeggiTutto(file), "@echo off\r\n");
  EXPECT_EQ(tenuto.Leggi(100), "@echo off\r\n");

  // A file already there is neither used nor overwritten.
  const std::string piantato = t.File("madre/nuova/azione.ps1", "calc");
  File::Trattenuto altro;
  EXPECT_NE(File::Trattenuto::Scrivi(piantato, "Get-Date", altro), std::nullopt);
  EXPECT_NE(File::Trattenuto::Resoconto(piantato, altro), std::nullopt);
  EXPECT_FALSE(altro.Tiene());
  EXPECT_EQ(prova::LeggiTutto(piantato), "calc");

  // The hold moves with its owner and ends once.
  File::Trattenuto spostato = std::move(tenuto);
  EXPECT_TRUE(spostato.Tiene());
  EXPECT_FALSE(tenuto.Tiene());
  EXPECT_EQ(tenuto.Leggi(100), std::nullopt);
  spostato.Rilascia();
  EXPECT_FALSE(spostato.Tiene());
  EXPECT_TRUE(File::Elimina(file));
}

TEST(FileTrattenuto, TheReportIsReadThroughItsHoldUpToALimit) {
  prova::CartellaProva t;
  const std::string file = t.Sotto("fatto.txt");
  File::Trattenuto resoconto;
  ASSERT_EQ(File::Trattenuto::Resoconto(file, resoconto), std::nullopt);
  EXPECT_EQ(resoconto.Leggi(10), "");
  // Another program appends, as the batch does.
  prova::ScriviTutto(file, "passo 1 0\r\n");
  EXPECT_EQ(resoconto.Leggi(11), "passo 1 0\r\n");
  EXPECT_EQ(resoconto.Leggi(11), "passo 1 0\r\n") << "a second read starts from the beginning too";
  EXPECT_EQ(resoconto.Leggi(10), std::nullopt) << "longer than the limit";
}

TEST(FileTrattenuto, ALinkWhereOurFileOrFolderShouldBeIsRefusedAndItsTargetUntouched) {
  prova::CartellaProva t;
  const std::string altrove = t.File("altrove/importante.txt", "non toccare");
  const std::string cartellaAltrove = t.Sotto("altrove");
  std::error_code senzaLink;
  std::filesystem::create_symlink(prova::Fs(altrove), prova::Fs(t.Sotto("file-collegato")), senzaLink);
  std::filesystem::create_symlink(prova::Fs(t.Sotto("non-esiste")), prova::Fs(t.Sotto("collegato-a-niente")), senzaLink);
  std::filesystem::create_directory_symlink(prova::Fs(cartellaAltrove), prova::Fs(t.Sotto("cartella-collegata")), senzaLink);
  // The Windows build's library cannot make links under wine (see the wine test for the rest).
  if (senzaLink) GTEST_SKIP() << senzaLink.message();

  for (const char* nome : {"file-collegato", "collegato-a-niente", "cartella-collegata"}) {
    SCOPED_TRACE(nome);
    File::Trattenuto tenuto;
    EXPECT_NE(File::Trattenuto::Scrivi(t.Sotto(nome), "calc", tenuto), std::nullopt);
    EXPECT_NE(File::Trattenuto::Resoconto(t.Sotto(nome), tenuto), std::nullopt);
    EXPECT_NE(File::Trattenuto::Cartella(t.Sotto(nome), tenuto), std::nullopt);
    EXPECT_FALSE(tenuto.Tiene());
  }
  EXPECT_EQ(prova::LeggiTutto(altrove), "non toccare");
  EXPECT_FALSE(prova::Esiste(t.Sotto("non-esiste")));
  EXPECT_EQ(File::NomiInCartella(cartellaAltrove), std::vector<std::string>{"importante.txt"});
}

}  // namespace
}  // namespace torvin
