// Areas 23 to 25 over the native stand-ins (registry and battery files, a build that starts no
// Windows programs): what passes, what each failure says, and the tweak put back as it was.

#include "engine/base/file.h"
#include "engine/lingua.h"
#include "selfcheck/aree.h"
#include "selfcheck/collaudo.h"
#include "supporto/ambiente_finto.h"
#include "supporto/registro_finto.h"

#include <gtest/gtest.h>

#include <functional>

namespace torvin {
namespace {

// Registry path of the key whose FullPath value the tweak area uses as its test subject, read here
// through the fake registry under HKCU.
const std::string Cabinet = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\CabinetState";

// Each test starts with no current language and with the fake known folders inside its own scratch
// folder, so runs leave nothing behind between tests.
class AreeStrumenti : public ::testing::Test {
 protected:
  AreeStrumenti() {
    // Cleared here and again in the destructor, so a language set by one test never carries into
    // the next.
    Lingua::DimenticaCorrente();
    ambiente.finto.cartelle[CartellaNota::DatiLocali] = scratch.Cartella("Local");
    ambiente.finto.cartelle[CartellaNota::Temp] = scratch.Cartella("temp");
    ambiente.finto.cartelle[CartellaNota::Sistema] = "C:\\Windows\\System32";
  }
  ~AreeStrumenti() override { Lingua::DimenticaCorrente(); }

  // Runs a single named area through the full runner, because only the report shows what passed.
  // The wrapper drops the run-folder argument. An unreadable report comes back as empty text,
  // which makes every find below fail.
  std::string Esegui(const char* nome, std::function<void()> area) {
    const std::string rapporto = scratch.Sotto("collaudo.txt");
    Collaudo::EseguiAree(rapporto, {{nome, [area](const std::string&) { area(); }}});
    return File::Leggi(rapporto).value_or("");
  }
  void Batteria(const std::string& wmi) {
    prova::ScriviTutto(registro.macchina.Sotto("batteria.json"),
                       TestoJson(Json{{"alimentazione", {{"ACLineStatus", 1}, {"BatteryFlag", 8}, {"BatteryLifePercent", 80},
                                                         {"SystemStatusFlag", 0}, {"BatteryLifeTime", 4294967295u}}},
                                      {"wmi", wmi}}));
  }

  prova::CartellaProva scratch;
  prova::RegistroFinto registro;
  prova::AmbienteDiProva ambiente;
};

// The same Italian lines are expected under both language settings, so the report's wording does
// not follow the chosen language.
TEST_F(AreeStrumenti, MaintenancePassesInBothLanguagesAndSaysWhyTheDiskIsUnknown) {
  for (const char* lingua : {"it", "en"}) {
    ASSERT_TRUE(Lingua::Imposta(lingua));
    const std::string rapporto = Esegui("manutenzione", Collaudo::Manutenzione);
    // "  NO   " begins every failed line, so its absence means no check failed.
    EXPECT_EQ(rapporto.find("  NO   "), std::string::npos) << rapporto;
    EXPECT_NE(rapporto.find("  ok   manutenzione: chi chiede l'amministratore lo scrive"), std::string::npos) << rapporto;
    EXPECT_NE(rapporto.find("RISULTATO: 7 passati, 0 falliti"), std::string::npos) << rapporto;
    // On this build the disk cannot be read, and the note states that reason rather than just an
    // unknown value.
    EXPECT_NE(rapporto.find("       (10 attivita'; disco: questa build non avvia programmi di Windows: "), std::string::npos)
        << rapporto;
  }
}

TEST_F(AreeStrumenti, TweaksPassAndTheTestSubjectEndsAsItWasStoredExplicitly) {
  // Nine checks pass over six tweaks, all under the user's profile.
  const std::string rapporto = Esegui("regolazioni", Collaudo::Regolazioni);
  EXPECT_EQ(rapporto.find("  NO   "), std::string::npos) << rapporto;
  EXPECT_NE(rapporto.find("RISULTATO: 9 passati, 0 falliti"), std::string::npos) << rapporto;
  EXPECT_NE(rapporto.find("  ok   regolazioni: si torna sempre indietro"), std::string::npos) << rapporto;
  EXPECT_NE(rapporto.find("       (6 regolazioni, tutte sotto il tuo profilo)"), std::string::npos) << rapporto;
  // It was off by default; now off is written down.
  EXPECT_EQ(registro.Dato("HKCU", Cabinet, "FullPath")["dati"], "00000000");
}

// An expandable-string subject (type 2) must end with both its type and its unexpanded text; the
// variable is set so the value reads as on through expansion, and it is unset right after the run.
TEST_F(AreeStrumenti, ATestSubjectStoredAsExpandableTextEndsWithItsTypeAndText) {
  ::setenv("TORVIN_UNO", "1", 1);
  registro.Valore("HKCU", Cabinet, "FullPath", 2, "%TORVIN_UNO%");
  const std::string rapporto = Esegui("regolazioni", Collaudo::Regolazioni);
  ::unsetenv("TORVIN_UNO");
  EXPECT_NE(rapporto.find("  ok   regolazioni: cambiarne una funziona"), std::string::npos) << rapporto;
  EXPECT_NE(rapporto.find("  ok   regolazioni: si torna sempre indietro"), std::string::npos) << rapporto;
  EXPECT_EQ(TestoJson(registro.Dato("HKCU", Cabinet, "FullPath")),
            TestoJson(Json{{"nome", "FullPath"}, {"tipo", 2}, {"dati", "%TORVIN_UNO%"}}));
}

TEST_F(AreeStrumenti, ATestSubjectThatCannotBeReadIsAFailureAndNothingIsWritten) {
  // A type 3 value is one the area cannot read as a test subject.
  registro.Valore("HKCU", Cabinet, "FullPath", 3, "01");
  const std::string rapporto = Esegui("regolazioni", Collaudo::Regolazioni);
  // The failure's detail follows on its own line, and no change is attempted, so the "cambiarne
  // una" check never appears and the type stays 3.
  EXPECT_NE(rapporto.find("  NO   regolazioni: la cavia non si legge\r\npercorso_completo\r\n"), std::string::npos) << rapporto;
  EXPECT_EQ(rapporto.find("cambiarne una"), std::string::npos) << rapporto;
  EXPECT_EQ(registro.Dato("HKCU", Cabinet, "FullPath")["tipo"], 3);
}

// No batteria.json has been written, so both readings report only that no battery is present.
TEST_F(AreeStrumenti, WithoutABatteryBothReadingsSayOnlyThat) {
  const std::string rapporto = Esegui("batteria", Collaudo::Batteria);
  EXPECT_EQ(rapporto.find("  NO   "), std::string::npos) << rapporto;
  EXPECT_NE(rapporto.find("RISULTATO: 2 passati, 0 falliti"), std::string::npos) << rapporto;
  EXPECT_NE(rapporto.find("       (nessuna batteria: e' un fisso, o Windows non la vede)"), std::string::npos) << rapporto;
}

TEST_F(AreeStrumenti, ABatteryWithinScaleAndOneOutOfIt) {
  // Worked numbers: 12100 gives 12.1 V, and full 45000 over design 50000 gives the 90% health, as
  // the expected note shows.
  Batteria("tensione=12100\ncarica=20000\nscarica=0\ncicli=312\nprogetto=50000\npiena=45000\nnome=Cella\n");
  std::string rapporto = Esegui("batteria", Collaudo::Batteria);
  EXPECT_EQ(rapporto.find("  NO   "), std::string::npos) << rapporto;
  EXPECT_NE(rapporto.find("RISULTATO: 7 passati, 0 falliti"), std::string::npos) << rapporto;
  EXPECT_NE(rapporto.find("       (carica 80%, alimentatore collegato, 12.1 V, salute 90%)"), std::string::npos) << rapporto;

  // 31 V and 201 % are out of scale; no power at all is not.
  Batteria("tensione=31000\ncarica=0\nscarica=0\nprogetto=100\npiena=201\n");
  rapporto = Esegui("batteria", Collaudo::Batteria);
  // Both out-of-scale values appear in the one failing check: 31000 becomes 31, and 201 over a
  // design of 100 becomes 201.
  EXPECT_NE(rapporto.find("  NO   batteria: nessun numero fuori scala  (tensione=31, capacita=201)"), std::string::npos) << rapporto;
  EXPECT_NE(rapporto.find("RISULTATO: 6 passati, 1 falliti"), std::string::npos) << rapporto;
}

}  // namespace
}  // namespace torvin
