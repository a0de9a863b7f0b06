// The machine's own environment under wine: every call answers (a missing system function
// would abort the process, as an unimplemented import does under wine).

#include "engine/ambiente.h"
#include "engine/file.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace torvin
