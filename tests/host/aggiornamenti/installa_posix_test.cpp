// Links standing where the install works are removed as links, never followed (natively a
// symbolic link stands for a reparse point).

#include "engine/base/file.h"
#include "host/aggiornamenti/aggiornamenti.h"
#include "supporto/aggiornamento_prova.h"
#include "supporto/zip_prova.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace torvin {
namespace {

TEST(InstallaCollegamenti, ALinkAtTheWorkFolderOrInsideItNeverLeadsTheClearingElsewhere) {
  prova::AggiornamentoDiProva prova;
  prova.rete.Versione("9.9.9.0");
  prova.Pubblica(prova::CreaZip({{"Installa.exe", "i"}, {"TorvinLustrex.exe", "p"}}));
  const std::string altrove = prova.dati.cartella.Cartella("altrove");
  const std::string prezioso = prova.dati.cartella.File("altrove/prezioso.txt", "dell'utente");
  const std::string radice = prova.dati.cartella.Sotto("casa/Temp/torvin-aggiornamento");
  // The work folder itself is made a link to a folder holding a user's file before the install
  // clears it.
  std::filesystem::create_directory_symlink(altrove, radice);

  ASSERT_EQ(TestoJson(Aggiornamenti::AvviaInstallazione(prova::AggiornamentoDiProva::Pacchetto)), R"({"avviato":true})");
  Aggiornamenti::AttendiInstallazione();
  EXPECT_EQ(TestoJson(Aggiornamenti::Stato()), R"({"stato":"riavvio"})");
  // The install ends normally, the user's file is untouched and the link is gone, so it was
  // removed as a link instead of cleared through.
  EXPECT_EQ(prova::LeggiTutto(prezioso), "dell'utente");
  EXPECT_FALSE(std::filesystem::is_symlink(radice));

  // Now a link stands inside the work folder, where an earlier install's folder would be.
  std::filesystem::create_directory_symlink(altrove, radice + "/vecchia");
  // The state is set to errore, from which a new start is accepted.
  Aggiornamenti::ImpostaStato("errore", 0, "");
  ASSERT_EQ(TestoJson(Aggiornamenti::AvviaInstallazione(prova::AggiornamentoDiProva::Pacchetto)), R"({"avviato":true})");
  Aggiornamenti::AttendiInstallazione();
  EXPECT_EQ(TestoJson(Aggiornamenti::Stato()), R"({"stato":"riavvio"})");
  EXPECT_EQ(prova::LeggiTutto(prezioso), "dell'utente");
  // The inner link is cleared away while its target and the file in it stay.
  EXPECT_FALSE(prova::Esiste(radice + "/vecchia"));
}

}  // namespace
}  // namespace torvin
