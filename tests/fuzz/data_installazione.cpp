// The install date of an Uninstall entry ("yyyyMMdd"): a real calendar date gives its local
// midnight, within a day's worth of time zone of its UTC midnight; anything else gives 0.

#include "engine/sezioni/programmi.h"
#include "fuzz/comune.h"

#include <chrono>
#include <cmath>

using namespace torvin;
using fuzz::Verifica;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  const std::string_view testo = fuzz::Testo(dati, n);
  const double secondi = Programmi::DataInstallazione(testo);
  bool cifre = testo.size() == 8;
  for (const char c : testo) cifre = cifre && c >= '0' && c <= '9';
  if (!cifre) {
    Verifica(secondi == 0, "solo otto cifre sono una data");
    return 0;
  }
  const auto numero = [&](std::size_t da, std::size_t quante) { return std::stoi(std::string(testo.substr(da, quante))); };
  const std::chrono::year_month_day data{std::chrono::year(numero(0, 4)), std::chrono::month(numero(4, 2)),
                                         std::chrono::day(numero(6, 2))};
  if (!data.ok() || numero(0, 4) == 0) {
    Verifica(secondi == 0, "una data che non esiste dà 0");
    return 0;
  }
  const double utc = static_cast<double>(std::chrono::sys_days(data).time_since_epoch().count()) * 86400;
  // Zones lie between UTC-12 and UTC+14; local mean times of old dates a little further.
  Verifica(std::fabs(secondi - utc) <= 16 * 3600, "la mezzanotte locale del giorno scritto");
  return 0;
}
