// The machine's own environment under wine: every call answers (a missing system function
// would abort the process, as an unimplemented import does under wine).

#include "engine/base/ambiente.h"
#include "engine/base/file.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace torvin {
namespace {

TEST(AmbienteDelSistema, FoldersClockZoneAndLocaleAnswer) {
  const Ambiente& sistema = AmbienteDelSistema();
  for (CartellaNota nota : {CartellaNota::Profilo, CartellaNota::DatiLocali, CartellaNota::Temp, CartellaNota::Windows,
                            CartellaNota::Sistema}) {
    const std::string cartella = sistema.Cartella(nota);
    EXPECT_TRUE(File::EsisteCartella(cartella)) << static_cast<int>(nota) << ": " << cartella;
    EXPECT_NE(cartella.back(), '\\') << cartella;
  }
  EXPECT_GT(sistema.OraUnixMs(), 1'700'000'000'000);
  for (std::int64_t istante : {std::int64_t{0}, std::int64_t{1'719'835'200}, std::int64_t{1'735'732'800}}) {
    const std::int64_t scostamento = sistema.ScostamentoLocale(istante);
    EXPECT_LE(scostamento, 14 * 3600);
    EXPECT_GE(scostamento, -12 * 3600);
  }
  EXPECT_FALSE(sistema.Locale().empty());
}

// The test script runs wine in a zone with daylight saving; on a machine whose zone has none
// there is nothing to tell apart.
TEST(AmbienteDelSistema, SummerAndWinterDatesGetTheirOwnZoneOffset) {
  DYNAMIC_TIME_ZONE_INFORMATION zona{};
  if (::GetDynamicTimeZoneInformation(&zona) == TIME_ZONE_ID_INVALID || zona.DaylightDate.wMonth == 0) {
    GTEST_SKIP() << "this zone has no daylight saving";
  }
  const std::int64_t estate = -60LL * (zona.Bias + zona.DaylightBias);
  const std::int64_t inverno = -60LL * (zona.Bias + zona.StandardBias);
  const bool nord = zona.DaylightDate.wMonth < zona.StandardDate.wMonth;
  const std::int64_t luglio = 1'719'835'200;   // 2024-07-01 12:00 UTC
  const std::int64_t gennaio = 1'735'732'800;  // 2025-01-01 12:00 UTC
  EXPECT_EQ(AmbienteDelSistema().ScostamentoLocale(luglio), nord ? estate : inverno);
  EXPECT_EQ(AmbienteDelSistema().ScostamentoLocale(gennaio), nord ? inverno : estate);
}

}  // namespace
}  // namespace torvin
