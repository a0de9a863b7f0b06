/*
 * Pure pixel arithmetic: sizes scale by dpi/96 and are kept inside the work area.
 */
#include "host/finestra/geometria.h"

#include <algorithm>
#include <limits>

namespace torvin::Geometria {

// Saturates at the smallest int for large negative products too.
int Scala(double scala, int valore) {
  const double prodotto = scala * valore;
  if (prodotto >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (prodotto <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(prodotto);
}

// Example: at 144 dpi s is 1.5, giving 1650 x 1110, but a 1920 x 1040 work area caps it at
// min(1650, 1880) x min(1110, 980) = 1650 x 980.
Dimensione Client(unsigned dpi, const Rettangolo& area) {
  const double s = dpi / 96.0;
  return {std::min(Scala(s, 1100), area.Destra - area.Sinistra - 40),
          std::min(Scala(s, 740), area.Basso - area.Alto - 60)};
}

Punto Centra(const Rettangolo& area, const Dimensione& esterna) {
  const int ww = area.Destra - area.Sinistra;
  const int wh = area.Basso - area.Alto;
  return {area.Sinistra + std::max(0, (ww - esterna.Larghezza) / 2), area.Alto + std::max(0, (wh - esterna.Altezza) / 2)};
}

Dimensione MinimoTraccia(int dpi) {
  const double s = dpi > 0 ? dpi / 96.0 : 1.0;
  return {Scala(s, 900), Scala(s, 560)};
}

}  // namespace torvin::Geometria
