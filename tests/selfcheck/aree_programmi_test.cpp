// The self-test's areas on installed programs, leftovers, Store apps and uninstall command lines,
// over a scratch profile and stand-in programs.

#include "engine/base/file.h"
#include "engine/formato.h"
#include "engine/impostazioni.h"
#include "selfcheck/aree.h"
#include "selfcheck/collaudo.h"
#include "supporto/cartella_prova.h"
#include "supporto/programmi_finti.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

using Programmi::Vista;
using prova::Dword;
using prova::Sz;

// Fixture for the program areas: a scratch profile with Temp, Roaming and ProgramData redirected,
// and a fixed clock. The settings cache is forgotten around each test, and the tests fill the
// finto member of a SistemaDiProva with registry entries and packages.
class AreeProgrammiTest : public ::testing::Test {
 protected:
  AreeProgrammiTest() {
    auto& c = dati.ambiente.finto.cartelle;
    c[CartellaNota::Profilo] = dati.cartella.Cartella("Users/ann");
    c[CartellaNota::Temp] = dati.cartella.Cartella("Users/ann/AppData/Local/Temp");
    c[CartellaNota::DatiRoaming] = dati.cartella.Cartella("Users/ann/AppData/Roaming");
    c[CartellaNota::DatiProgrammi] = dati.cartella.Cartella("ProgramData");
    dati.ambiente.finto.oraMs = 1'750'000'000'000;
    Impostazioni::DimenticaCache();
  }
  ~AreeProgrammiTest() override { Impostazioni::DimenticaCache(); }

  std::string Esegui(const std::vector<Collaudo::Area>& aree) {
    const std::string rapporto = dati.cartella.Sotto("collaudo.txt");
    Collaudo::EseguiAree(rapporto, aree);
    return File::Leggi(rapporto).value_or("");
  }

  prova::DatiDiProva dati;
  prova::SistemaDiProva sistema;
};

TEST_F(AreeProgrammiTest, MadeUpLeftoversGiveExactlyTheTrueOne) {
  // A leftover in the machine-wide folder is never proposed, even when it is asked for.
  const std::string fuori = dati.cartella.File("ProgramData/Abbandonato/roba.bin", std::string(6 << 20, 'x'));
  Collaudo::ImpostaUltimaScrittura(fuori, 1'700'000'000.0);
  // The folder's write time is set as well as the file's, so both look old to the area.
  Collaudo::ImpostaUltimaScrittura(dati.cartella.Sotto("ProgramData/Abbandonato"), 1'700'000'000.0);
  const std::string rapporto = Esegui({{"residui", Collaudo::Residui}});
  EXPECT_EQ(rapporto.find("  NO   "), std::string::npos) << rapporto;
  EXPECT_NE(rapporto.find("RISULTATO: 11 passati, 0 falliti"), std::string::npos) << rapporto;
}

TEST_F(AreeProgrammiTest, ProgramsAndStoreAppsOfThisMachine) {
  auto& f = sistema.finto;
  dati.cartella.File("Programs/Suite/suite.exe", std::string(3000, 'x'));
  // A and B declare the same install folder, which gives the one shared folder reported below. C,
  // in the user view, is named like an update and fails that check.
  f.Metti(Vista::Macchina64, "A", {{"DisplayName", Sz("Suite Uno")}, {"InstallLocation", Sz(dati.cartella.Sotto("Programs/Suite"))}});
  f.Metti(Vista::Macchina64, "B", {{"DisplayName", Sz("Suite Due")}, {"InstallLocation", Sz(dati.cartella.Sotto("Programs/Suite"))}});
  f.Metti(Vista::Utente, "C", {{"DisplayName", Sz("Update for Suite")}, {"EstimatedSize", Dword(1)}});
  // Two packages plus three registry entries make the 5 programs reported. The ShellExperienceHost
  // package is the system package that fails the store check.
  f.Pacchetti({prova::App("Note_abc", "Note"), prova::App("Sys_abc", "Microsoft.Windows.ShellExperienceHost")});
  // The same age and size as the ProgramData leftover, but under Roaming, so it is the one
  // leftover proposed, listed by its ~ path.
  const std::string vecchio = dati.cartella.File("Users/ann/AppData/Roaming/Vecchio/dati.bin", std::string(6 << 20, 'x'));
  Collaudo::ImpostaUltimaScrittura(vecchio, 1'700'000'000.0);
  Collaudo::ImpostaUltimaScrittura(dati.cartella.Sotto("Users/ann/AppData/Roaming/Vecchio"), 1'700'000'000.0);

  const std::string rapporto = Esegui({{"programmi", [](const std::string&) { Collaudo::Programmi(); }},
                                       {"store", [](const std::string&) { Collaudo::Store(); }}});
  EXPECT_NE(rapporto.find("  NO   programmi: niente aggiornamenti in elenco  (Update for Suite)\r\n"), std::string::npos)
      << rapporto;
  EXPECT_NE(rapporto.find("       cartelle dichiarate da piu' programmi: 1 (es. " + Formato::Tilde(dati.cartella.Sotto("Programs/Suite")) +
                          " = Suite Uno, Suite Due)\r\n"),
            std::string::npos)
      << rapporto;
  // The 3000 bytes of suite.exe show as 2.9 KiB, since 3000 / 1024 is about 2.93.
  EXPECT_NE(rapporto.find("       (5 programmi, il piu' pesante: Suite Uno = 2.9 KiB)\r\n"), std::string::npos) << rapporto;
  EXPECT_NE(rapporto.find("       residui proposti su questa macchina: 1 (6.0 MiB)\r\n"
                          "         \xC2\xB7    6.0 MiB  ~/AppData/Roaming/Vecchio\r\n"),
            std::string::npos)
      << rapporto;
  EXPECT_NE(rapporto.find("  NO   store: niente pacchetti di sistema  (Microsoft.Windows.ShellExperienceHost)\r\n"),
            std::string::npos)
      << rapporto;
  EXPECT_NE(rapporto.find("       (2 dallo Store, 3 dal registro, 6.9 KiB in tutto)\r\n"), std::string::npos) << rapporto;
  // Two failures: the update entry and the system package.
  EXPECT_NE(rapporto.find("RISULTATO: 8 passati, 2 falliti"), std::string::npos) << rapporto;
}

TEST_F(AreeProgrammiTest, AnEmptyListEndsTheProgramsAreaAfterItsFirstCheck) {
  // With nothing in the registry, the first check fails and the programs area stops at once, so
  // this is the whole report.
  EXPECT_EQ(Esegui({{"programmi", [](const std::string&) { Collaudo::Programmi(); }}}),
            "\xEF\xBB\xBF  NO   programmi: l'elenco non e' vuoto  (nessun programma trovato nel registro)\r\n\r\n"
            "RISULTATO: 0 passati, 1 falliti\r\n");
}

TEST_F(AreeProgrammiTest, UninstallCommandLinesSplitAsTheRegistryHoldsThem) {
  // The area finds MsiExec.exe and notepad.exe in the system folder and powershell.exe through
  // PATH, and all five checks then pass.
  dati.ambiente.finto.cartelle[CartellaNota::Sistema] = dati.cartella.Cartella("Windows/System32");
  dati.cartella.File("Windows/System32/MsiExec.exe");
  dati.cartella.File("Windows/System32/notepad.exe");
  dati.cartella.File("bin/powershell.exe");
  dati.ambiente.finto.variabili["PATH"] = dati.cartella.Sotto("bin");
  const std::string rapporto = Esegui({{"disinstallatore", [](const std::string&) { Collaudo::Disinstallatore(); }}});
  EXPECT_EQ(rapporto.find("  NO   "), std::string::npos) << rapporto;
  EXPECT_NE(rapporto.find("RISULTATO: 5 passati, 0 falliti"), std::string::npos) << rapporto;

  // Without them on this machine, the detail says what was found.
  dati.ambiente.finto.variabili.clear();
  // The detail shows the whole command line taken as the file name, marked as not existing, with
  // an empty argument list.
  const std::string senza = Esegui({{"disinstallatore", [](const std::string&) { Collaudo::Disinstallatore(); }}});
  EXPECT_NE(senza.find("  NO   disinstallatore: un nome che sta nel PATH si trova  (file \xC2\xABpowershell -NoProfile -File "
                       "C:\\x.ps1\xC2\xBB esiste=False, argomenti \xC2\xAB\xC2\xBB)\r\n"),
            std::string::npos)
      << senza;
}

}  // namespace
}  // namespace torvin
