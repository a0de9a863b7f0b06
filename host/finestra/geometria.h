#pragma once
// The window's size and place for a given DPI and work area, without the window.

namespace torvin::Geometria {

struct Dimensione {
  int Larghezza = 0;
  int Altezza = 0;
};

struct Rettangolo {
  int Sinistra = 0;
  int Alto = 0;
  int Destra = 0;
  int Basso = 0;
};

// Used when the system does not report its work area.
inline constexpr Rettangolo AreaDiRiserva{0, 0, 1280, 800};

// valore x scala, truncated toward zero; saturates at the largest int.
int Scala(double scala, int valore);

// The wanted client area (1100 x 740 at 96 dpi), kept 40 and 60 pixels inside the work area.
Dimensione Client(unsigned dpi, const Rettangolo& area);

// Top-left corner that centres the outer window in the work area; a window larger than the
// area is pinned to the area's top-left corner.
struct Punto {
  int X = 0;
  int Y = 0;
};
Punto Centra(const Rettangolo& area, const Dimensione& esterna);

// The smallest size the user may drag the window to: 900 x 560 at 96 dpi; a DPI that is not
// positive counts as 96.
Dimensione MinimoTraccia(int dpi);

}  // namespace torvin::Geometria
