/*
 * Checks the pure sizing rules for the main window. The client size is a base of 1100 by 740
 * scaled by DPI and held inside the work area, and the window is centred but clamped to the area's
 * top-left. The minimum tracking size scales with DPI, and scaling truncates and saturates.
 */
#include "host/finestra/geometria.h"

#include <gtest/gtest.h>

#include <climits>

namespace torvin {
namespace {

using Geometria::Dimensione;
using Geometria::Rettangolo;

TEST(Geometria, ClientAreaScalesWithDpiAndStaysInsideTheWorkArea) {
  struct Caso {
    unsigned dpi;
    // Rectangles are left, top, right, bottom, so {100, 50, 2100, 1550} is 2000 by 1500.
    Rettangolo area;
    int larghezza, altezza;
  };
  // The cases show caps of work-area width less 40 and height less 60: at 144 DPI, 740 × 1.5 =
  // 1110 exceeds 1040 − 60, giving 980.
  const Caso casi[] = {
      {96, {0, 0, 1920, 1040}, 1100, 740},
      {96, {0, 0, 1024, 700}, 984, 640},
      {144, {0, 0, 3840, 2100}, 1650, 1110},
      {144, {0, 0, 1920, 1040}, 1650, 980},
      {120, {100, 50, 2100, 1550}, 1375, 925},
      {96, Geometria::AreaDiRiserva, 1100, 740},
  };
  for (const auto& c : casi) {
    const Dimensione d = Geometria::Client(c.dpi, c.area);
    EXPECT_EQ(d.Larghezza, c.larghezza) << c.dpi;
    EXPECT_EQ(d.Altezza, c.altezza) << c.dpi;
  }
}

TEST(Geometria, WindowIsCentredAndNeverStartsLeftOfTheWorkArea) {
  const Rettangolo area{0, 0, 1920, 1040};
  EXPECT_EQ(Geometria::Centra(area, {1116, 779}).X, 402);
  EXPECT_EQ(Geometria::Centra(area, {1116, 779}).Y, 130);
  EXPECT_EQ(Geometria::Centra(area, {1117, 780}).X, 401);  // (1920 - 1117) / 2 truncates

  const Rettangolo spostata{200, 30, 1224, 730};
  // A window larger than the area starts at its left and top edges rather than at a negative
  // offset.
  EXPECT_EQ(Geometria::Centra(spostata, {2000, 900}).X, 200);
  EXPECT_EQ(Geometria::Centra(spostata, {2000, 900}).Y, 30);
  // 200 + (1024 − 1000) / 2 = 212.
  EXPECT_EQ(Geometria::Centra(spostata, {1000, 900}).X, 212);
}

TEST(Geometria, MinimumTrackingSizeFollowsTheMonitorDpi) {
  EXPECT_EQ(Geometria::MinimoTraccia(96).Larghezza, 900);
  EXPECT_EQ(Geometria::MinimoTraccia(96).Altezza, 560);
  EXPECT_EQ(Geometria::MinimoTraccia(144).Larghezza, 1350);
  EXPECT_EQ(Geometria::MinimoTraccia(144).Altezza, 840);
  // Zero or negative DPI falls back to the 96 DPI size.
  EXPECT_EQ(Geometria::MinimoTraccia(0).Larghezza, 900);
  EXPECT_EQ(Geometria::MinimoTraccia(-5).Altezza, 560);
}

TEST(Geometria, ScalingTruncatesAndSaturates) {
  EXPECT_EQ(Geometria::Scala(1.25, 1101), 1376);  // 1376.25
  EXPECT_EQ(Geometria::Scala(4e6, 1100), INT_MAX);
  // Even a huge DPI only reaches the width cap, 1920 − 40 = 1880.
  EXPECT_EQ(Geometria::Client(4'000'000'000u, {0, 0, 1920, 1040}).Larghezza, 1880);
}

}  // namespace
}  // namespace torvin
