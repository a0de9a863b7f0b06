// The battery on the real system (under wine, a machine without one) and the WMI query that the
// card would run.

#include "tools/batteria/batteria.h"

#include "supporto/ambiente_finto.h"
#include "tools/esecuzione/esecuzione.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

// Records every hidden start as "program arguments (wait ms)" and answers with fixed output; the
// elevated start is never expected here.
class PowerShellFinta final : public Esecuzione::Sistema {
 public:
  mutable std::vector<std::string> avvii;
  Esecuzione::EsitoElevato Elevato(const std::string&, const std::string&, std::uint32_t) const override { return {}; }
  Esecuzione::EsitoProcesso Nascosto(const std::string& programma, const std::string& argomenti,
                                     std::uint32_t attesa) const override {
    avvii.push_back(programma + " " + argomenti + " (" + std::to_string(attesa) + " ms)");
    // carica is empty and scarica is 9000, so potenza is 9 and corrente is -9000 / 11.5 = -782.6.
    return {"tensione=11500\r\ncarica=\r\nscarica=9000\r\n", "avviso", 0, false};
  }
};

TEST(BatteriaReale, WithoutABatteryBothReadingsSayOnlyThatAndPowerShellIsNotStarted) {
  PowerShellFinta finta;
  Esecuzione::SistemaSostituito sostituito(finta);
  const auto stato = Batteria::StatoAlimentazione();
  ASSERT_TRUE(stato.has_value());
  // On a machine without a battery, the flag has bit 128 set, so neither reading may start
  // PowerShell.
  EXPECT_NE(stato->BatteryFlag & 128, 0) << static_cast<int>(stato->BatteryFlag);
  EXPECT_EQ(TestoJson(Batteria::Viva()), R"({"presente":false})");
  EXPECT_EQ(TestoJson(Batteria::Scheda()), R"({"presente":false})");
  EXPECT_TRUE(finta.avvii.empty());
}

TEST(BatteriaReale, TheWmiQueryReadsTheThreeClassesThroughPowerShellWithinItsTime) {
  prova::AmbienteDiProva ambiente;
  // The PowerShell path is built from this system folder, as the prefix checked below shows.
  ambiente.finto.cartelle[CartellaNota::Sistema] = "C:\\windows\\system32";
  PowerShellFinta finta;
  Esecuzione::SistemaSostituito sostituito(finta);
  Json scheda = Json::object();
  Batteria::DatiWmi(scheda);
  EXPECT_EQ(TestoJson(scheda), R"({"tensione":11.5,"potenza":9,"corrente":-782.6086956521739,"corrente_ma":-782.6086956521739})");
  ASSERT_EQ(finta.avvii.size(), 1u);
  const std::string& a = finta.avvii[0];
  EXPECT_TRUE(a.starts_with("C:\\windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe -NoProfile -ExecutionPolicy Bypass -Command \"")) << a;
  // Each piece must appear in the single command line, including the 20000 ms wait.
  for (const char* pezzo : {"root\\wmi", "BatteryStatus", "BatteryStaticData", "BatteryFullChargedCapacity", "'tensione='",
                            "'nome='", "(20000 ms)"}) {
    EXPECT_NE(a.find(pezzo), std::string::npos) << pezzo;
  }
}

}  // namespace
}  // namespace torvin
