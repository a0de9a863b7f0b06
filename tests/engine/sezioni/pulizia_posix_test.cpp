// The temporary-folder finding over a real folder, with the age setting at 0.

#include "engine/sezioni/pulizia.h"

#include "engine/lingua.h"
#include "supporto/impostazioni_prova.h"

#include <chrono>

#include <filesystem>

namespace torvin {
namespace {

class PuliziaSulDisco : public prova::ConImpostazioni {};

TEST_F(PuliziaSulDisco, WithAgeZeroEverythingNotDatedInTheFutureIsOldButLinksStayOut) {
  namespace fs = std::filesystem;
  ambiente.finto.cartelle[CartellaNota::Temp] = t.Cartella("temp");
  Imposta("cache_age_days", 0);
  t.File("temp/appena.tmp", "12345");
  t.File("temp/vuoto.tmp", "");
  t.Cartella("temp/cartella-vuota");
  t.File("temp/pieno/dentro.bin", std::string(100, 'x'));
  fs::last_write_time(prova::Fs(t.File("temp/futuro.tmp", "abc")), fs::file_time_type::clock::now() + std::chrono::hours(48));
  // A link to a folder full of data: what is behind it is not the temporary folder's.
  t.File("altrove/grande.bin", std::string(5000, 'g'));
  fs::create_directory_symlink(prova::Fs(t.Sotto("altrove")), prova::Fs(t.Sotto("temp/collegamento")));

  // Now is after every file was written: the next whole millisecond, since one written in this
  // one is dated after its start.
  ambiente.finto.oraMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch()).count() + 1;
  const auto r = Pulizia::Scansiona([](const std::string&) {}, Annullamento{});
  ASSERT_EQ(r.size(), 5u);
  ASSERT_EQ(r[0]->Voci.size(), 2u);
  EXPECT_EQ(r[0]->Voci[0].Percorso, t.Sotto("temp/pieno"));
  EXPECT_EQ(r[0]->Voci[0].Peso, 100);
  EXPECT_EQ(r[0]->Voci[1].Percorso, t.Sotto("temp/appena.tmp"));
  EXPECT_EQ(r[0]->Nota, Lingua::Formatta("rit.temp-utente.d", {"0"}));
}

TEST_F(PuliziaSulDisco, AnInstallerReachedThroughTwoFolderNamesIsOfferedAndCountedOnce) {
  namespace fs = std::filesystem;
  ambiente.finto.cartelle[CartellaNota::Profilo] = t.Cartella("prof");
  Imposta("installer_age_days", 0);
  const std::string setup = t.File("prof/Downloads/setup.exe", std::string(600 * 1024, 's'));
  t.File("prof/Downloads/immagine.iso", std::string(700 * 1024, 'i'));
  // "Download" links to "Downloads", and a hard link gives the setup a second name.
  fs::create_directory_symlink(prova::Fs(t.Sotto("prof/Downloads")), prova::Fs(t.Sotto("prof/Download")));
  fs::create_hard_link(prova::Fs(setup), prova::Fs(t.Sotto("prof/Downloads/setup-copia.exe")));
  ambiente.finto.oraMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch()).count() + 1;

  const auto r = Pulizia::Scansiona([](const std::string&) {}, Annullamento{});
  ASSERT_EQ(r.size(), 5u);
  const Ritrovamento& installer = *r[2];
  ASSERT_EQ(installer.Id, "installer-vecchi");
  ASSERT_EQ(installer.Voci.size(), 2u);
  EXPECT_EQ(installer.Voci[0].Percorso, t.Sotto("prof/Downloads/immagine.iso"));
  EXPECT_TRUE(fs::path(installer.Voci[1].Percorso).parent_path() == prova::Fs(t.Sotto("prof/Downloads")));
  EXPECT_EQ(installer.Totale(), (600 + 700) * 1024);
  EXPECT_EQ(installer.Conteggio(), 2);
}

}  // namespace
}  // namespace torvin
