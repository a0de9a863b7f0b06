// Area 12 over a stand-in firewall: its checks on a sound snapshot, the end of the area when the
// firewall does not answer, the names it reports twice, and the skipped rounds of changes
// without administrator rights (the native build never has them).

#include "engine/base/file.h"
#include "engine/lingua.h"
#include "selfcheck/aree.h"
#include "selfcheck/collaudo.h"
#include "supporto/cartella_prova.h"
#include "supporto/firewall_finto.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

// Fixture for the firewall area: a scratch folder, redirected known folders and a FirewallFinto
// seeded with one profile in use, two profile entries and three rules. Tests change fw before
// calling Esegui.
class AreaFirewall : public ::testing::Test {
 protected:
  AreaFirewall() {
    // Forgotten on setup and teardown so the current language does not leak between tests.
    Lingua::DimenticaCorrente();
    ambiente.finto.cartelle[CartellaNota::Temp] = scratch.Cartella("temp");
    ambiente.finto.cartelle[CartellaNota::DatiLocali] = scratch.Sotto("Local");
    ambiente.finto.cartelle[CartellaNota::Profilo] = "C:\\Users\\prova";
    fw.inUso = 4;
    fw.profili[1] = {true, false, 0, 1};
    fw.profili[4] = {true, false, 0, 1};
    // Three rules on two programs, two of them on svchost.exe, give the first test's "2 programmi
    // con regole, 3 regole in tutto". The two profili entries agree with its "2 tipi di rete
    // protetti".
    fw.Aggiungi("Core Networking - DNS (UDP-Out)", "C:\\Windows\\System32\\svchost.exe", true, 2, 1);
    fw.Aggiungi("Remote Desktop (TCP-In)", "C:\\Windows\\System32\\svchost.exe", false, 1, 1);
    fw.Aggiungi("ms-resource:AppName", "C:\\Program Files\\App\\app.exe", true, 1, 1);
  }
  ~AreaFirewall() override { Lingua::DimenticaCorrente(); }

  std::string Esegui() {
    const std::string rapporto = scratch.Sotto("collaudo.txt");
    Collaudo::EseguiAree(rapporto, {{"firewall", [](const std::string&) { Collaudo::Firewall(); }}});
    return File::Leggi(rapporto).value_or("");
  }

  prova::CartellaProva scratch;
  prova::AmbienteDiProva ambiente;
  prova::FirewallFinto fw;
};

TEST_F(AreaFirewall, ASoundFirewallPassesAndTheRoundsAreSkippedWithoutAdministrator) {
  const std::string rapporto = Esegui();
  EXPECT_EQ(rapporto.find("  NO   "), std::string::npos) << rapporto;
  EXPECT_NE(rapporto.find("RISULTATO: 10 passati, 0 falliti"), std::string::npos) << rapporto;
  EXPECT_NE(rapporto.find("  ok   firewall: le regole degli altri non risultano nostre"), std::string::npos) << rapporto;
  EXPECT_NE(rapporto.find("       (2 programmi con regole, 3 regole in tutto, 2 tipi di rete protetti)\r\n"
                          "  ok   firewall: la regola creata porta il nostro nome"),
            std::string::npos)
      << rapporto;
  // Without administrator rights the change round is reported as skipped, and it is the last line
  // before the total.
  EXPECT_NE(rapporto.find("       (giro accendi-e-spegni SALTATO: serve l'amministratore)\r\n\r\nRISULTATO"), std::string::npos)
      << rapporto;
}

TEST_F(AreaFirewall, AFirewallThatDoesNotAnswerEndsTheArea) {
  // When the firewall does not answer, its first check fails and the area stops: one check in all,
  // none passed.
  fw.guasto = prova::FirewallFinto::Guasto::NonRisponde;
  const std::string rapporto = Esegui();
  EXPECT_NE(rapporto.find("  NO   firewall: risponde  (il firewall di Windows non risponde)\r\n\r\nRISULTATO: 0 passati, 1 falliti"),
            std::string::npos)
      << rapporto;
}

TEST_F(AreaFirewall, WhatASnapshotLacksIsReported) {
  // Clearing the profile in use and adding two rules with the same title fails two checks. The
  // total stays at 10 checks, as in the first test.
  fw.inUso = 0;
  // Two programs that no label tells apart.
  fw.Aggiungi("Setup", "C:\\A\\setup.exe");
  fw.Aggiungi("Setup", "C:/A/setup.exe");
  const std::string rapporto = Esegui();
  EXPECT_NE(rapporto.find("  NO   firewall: si sa su quale rete sei  (nessun profilo risulta in uso)"), std::string::npos) << rapporto;
  EXPECT_NE(rapporto.find("  NO   firewall: nessun titolo doppio  (Setup -> C:\\A\\setup.exe , C:/A/setup.exe)"), std::string::npos)
      << rapporto;
  EXPECT_NE(rapporto.find("RISULTATO: 8 passati, 2 falliti"), std::string::npos) << rapporto;

  // A second run on the same fixture with no rules at all makes the grouping check fail.
  fw.regole.clear();
  EXPECT_NE(Esegui().find("  NO   firewall: le regole sono raggruppate per programma  (nessun programma, o qualcuno senza percorso)"),
            std::string::npos);
}

}  // namespace
}  // namespace torvin
