// Area 11 over the native stand-in registry: its checks pass on a machine with startup entries,
// its own entry never stays behind, and a registry it cannot write interrupts only its round.

#include "engine/base/file.h"
#include "engine/lingua.h"
#include "selfcheck/aree.h"
#include "selfcheck/collaudo.h"
#include "supporto/registro_finto.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace torvin {
namespace {

using namespace prova;


// Fixture for the startup area: a scratch folder, a RegistroFinto held in an optional so a test
// can drop it, and redirected known folders. Tests write registry values, then call Esegui.
class AreaAvvio : public ::testing::Test {
 protected:
  AreaAvvio() {
    // Forgotten here and again in the destructor, so a language chosen in one test does not reach
    // the next.
    Lingua::DimenticaCorrente();
    // Reads registro, so it relies on members being built in declaration order: scratch and
    // registro exist before this body runs.
    ambiente.finto.cartelle[CartellaNota::DatiLocali] = registro->macchina.Cartella("Local");
    // The run's own scratch folder goes in the temporary folder.
    ambiente.finto.cartelle[CartellaNota::Temp] = scratch.Cartella("temp");
    ambiente.finto.cartelle[CartellaNota::Sistema] = "C:\\Windows\\System32";
  }
  ~AreaAvvio() override { Lingua::DimenticaCorrente(); }

  // Runs the startup area alone and returns its report, or an empty string if the report cannot be
  // read.
  std::string Esegui() {
    const std::string rapporto = scratch.Sotto("collaudo.txt");
    Collaudo::EseguiAree(rapporto, {{"avvio", [](const std::string&) { Collaudo::Avvio(); }}});
    return File::Leggi(rapporto).value_or("");
  }

  prova::CartellaProva scratch;
  std::optional<prova::RegistroFinto> registro{std::in_place};
  prova::AmbienteDiProva ambiente;
};

TEST_F(AreaAvvio, EveryCheckPassesAndTheTestEntryIsGoneAfterwards) {
  // One HKCU Run value, one HKLM Run value and an approval entry for the HKLM one. The count line
  // below expects one of each.
  registro->Valore("HKCU", ChiaveRun, "Altro", 1, "C:\\altro.exe");
  registro->Valore("HKLM", ChiaveRun, "Macchina", 1, "C:\\m.exe");
  registro->Valore("HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run", "Macchina", 3, "03");
  const std::string rapporto = Esegui();
  EXPECT_EQ(rapporto.find("  NO   "), std::string::npos) << rapporto;
  EXPECT_NE(rapporto.find("RISULTATO: 8 passati, 0 falliti"), std::string::npos) << rapporto;
  EXPECT_NE(rapporto.find("  ok   avvio: spegnere non cancella la voce"), std::string::npos) << rapporto;
  // Counted on the list before the round.
  EXPECT_NE(rapporto.find("       (1 tuoi, 1 di tutti, 1 gia' spenti)"), std::string::npos) << rapporto;
  // The round's value must be gone from both Run and its approval key, while the other program's
  // value stays.
  EXPECT_EQ(registro->Dato("HKCU", ChiaveRun, "TorvinCollaudoAvvio"), nullptr);
  EXPECT_EQ(registro->Dato("HKCU", ApprovatoRun, "TorvinCollaudoAvvio"), nullptr);
  EXPECT_NE(registro->Dato("HKCU", ChiaveRun, "Altro"), nullptr);
}

TEST_F(AreaAvvio, AMachineThatStartsNothingIsSuspect) {
  const std::string rapporto = Esegui();
  EXPECT_NE(rapporto.find("  NO   avvio: qualcosa parte da solo  (nessun elemento di avvio trovato (sospetto: di solito ce n'e' almeno uno))"),
            std::string::npos)
      << rapporto;
  // Only the check that something starts on its own fails; the other seven still pass.
  EXPECT_NE(rapporto.find("RISULTATO: 7 passati, 1 falliti"), std::string::npos) << rapporto;
  EXPECT_NE(rapporto.find("       (0 tuoi, 0 di tutti, 0 gia' spenti)"), std::string::npos) << rapporto;
}

TEST_F(AreaAvvio, ARegistryThatCannotBeWrittenInterruptsTheRoundOnly) {
  registro.reset();  // no stand-in registry at all: every write fails
  const std::string rapporto = Esegui();
  EXPECT_NE(rapporto.find("  NO   avvio: giro di prova interrotto\r\nnon riesco a scrivere TorvinCollaudoAvvio nella chiave Run"),
            std::string::npos)
      << rapporto;
  // After the interruption, neither the round's later checks nor its count line may appear.
  EXPECT_EQ(rapporto.find("avvio: la voce di prova compare"), std::string::npos) << rapporto;
  EXPECT_EQ(rapporto.find("tuoi,"), std::string::npos) << rapporto;
}

}  // namespace
}  // namespace torvin
