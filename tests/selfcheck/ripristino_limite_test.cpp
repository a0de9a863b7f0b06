/*
 * Checks that a restore record over the size bound is set aside whole and never played back, so
 * the user's override file survives and a later start finds nothing. The same entry at normal size
 * is played back and removes the override.
 */
#include "engine/base/file.h"
#include "engine/base/percorsi.h"
#include "engine/registro.h"
#include "selfcheck/ripristino.h"
#include "supporto/cartella_prova.h"
#include "supporto/file_grande_prova.h"

#include <gtest/gtest.h>

#include <string>

namespace torvin {
namespace {

TEST(RipristinoCollaudo, ARecordPastTheBoundIsSetAsideUnreadAndOneWithinItIsPlayedBack) {
  prova::DatiDiProva dati;
  const std::string canale = Percorsi::Unisci(Registro::CartellaDati(), "aggiornamenti-url.txt");
  const std::string suo = "https://mirror.example/version.json";
  // Played back, this entry removes the override file: it did not exist before the run.
  const std::string record = R"({"voci":[{"cosa":"canale","prima":null}]})";
  ASSERT_TRUE(File::CreaCartelle(Registro::CartellaDati()));
  ASSERT_TRUE(File::Scrivi(canale, suo));

  // The same entry, written past the bound: had it been read, the override file would be gone.
  prova::ScriviTroppoGrande(Collaudo::FileDiRipristino(), record);
  Collaudo::RimettiRimasti();
  EXPECT_EQ(File::Leggi(canale), suo);
  EXPECT_FALSE(File::EsisteFile(Collaudo::FileDiRipristino()));
  // Exactly one copy is moved beside the record's path.
  EXPECT_EQ(prova::MessiDaParte(Collaudo::FileDiRipristino()).size(), 1u);
  Collaudo::RimettiRimasti();  // a later start finds no record
  EXPECT_EQ(File::Leggi(canale), suo);

  // Written plainly, the same entry is within the bound, so playback removes the override and then
  // the record.
  ASSERT_TRUE(File::Scrivi(Collaudo::FileDiRipristino(), record));
  Collaudo::RimettiRimasti();
  EXPECT_FALSE(File::EsisteFile(canale));
  EXPECT_FALSE(File::EsisteFile(Collaudo::FileDiRipristino()));
}

}  // namespace
}  // namespace torvin
