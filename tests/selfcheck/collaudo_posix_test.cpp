// Sweeping a killed run's folder where a link inside points at the user's own files.

#include "selfcheck/collaudo.h"

#include "engine/base/file.h"
#include "supporto/ambiente_finto.h"
#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace torvin {
namespace {

TEST(CollaudoSpazzatura, ALinkInsideAMarkedFolderGoesAndItsTargetStays) {
  prova::CartellaProva radice;
  prova::AmbienteDiProva ambiente;
  ambiente.finto.cartelle[CartellaNota::Temp] = radice.Sotto("temp");
  ambiente.finto.cartelle[CartellaNota::Profilo] = radice.Sotto("profilo");
  File::CreaCartelle(radice.Sotto("profilo"));
  const std::string utente = radice.Sotto("documenti");
  File::CreaCartelle(utente + "/sotto");
  File::Scrivi(utente + "/sotto/importante.txt", "non toccare");

  const std::string vecchia = radice.Sotto("temp") + "/torvin-collaudo-0badc0de";
  ASSERT_TRUE(Collaudo::CreaCartellaNostra(vecchia));
  std::filesystem::create_directory_symlink(utente, vecchia + "/collegamento");
  std::filesystem::create_symlink(utente + "/sotto/importante.txt", vecchia + "/file-collegato");

  Collaudo::EseguiAree(radice.Sotto("collaudo.txt"), {});
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(vecchia)));
  EXPECT_EQ(File::Leggi(utente + "/sotto/importante.txt"), "non toccare");
}

}  // namespace
}  // namespace torvin
