// A file written for another program: new, in a new folder, and held with the bytes written.

#include "engine/base/file_trattenuto.h"

#include "engine/base/file.h"
#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

TEST(FileTrattenuto, OnlyANewFolderAndANewFileAreWritten) {
  prova::CartellaProva t;
  const std::string cartella = t.Sotto("madre/nuova");
  EXPECT_EQ(File::CreaCartellaNuova(cartella), std::nullopt);
  EXPECT_TRUE(File::EsisteCartella(cartella));
  // A folder already there may hold what somebody else put in it.
  EXPECT_NE(File::CreaCartellaNuova(cartella), std::nullopt);

  const std::string file = t.Sotto("madre/nuova/comandi.bat");
  File::Trattenuto tenuto;
  EXPECT_EQ(File::Trattenuto::Scrivi(file, "@echo off\r\n", tenuto), std::nullopt);
  EXPECT_TRUE(tenuto.Tiene());
  EXPECT_EQ(prova::LeggiTutto(file), "@echo off\r\n");

  // A file already there is neither used nor overwritten.
  const std::string piantato = t.File("madre/nuova/azione.ps1", "calc");
  File::Trattenuto altro;
  EXPECT_NE(File::Trattenuto::Scrivi(piantato, "Get-Date", altro), std::nullopt);
  EXPECT_FALSE(altro.Tiene());
  EXPECT_EQ(prova::LeggiTutto(piantato), "calc");

  // The hold moves with its owner and ends once.
  File::Trattenuto spostato = std::move(tenuto);
  EXPECT_TRUE(spostato.Tiene());
  EXPECT_FALSE(tenuto.Tiene());
  spostato.Rilascia();
  EXPECT_FALSE(spostato.Tiene());
  EXPECT_TRUE(File::Elimina(file));
}

}  // namespace
}  // namespace torvin
