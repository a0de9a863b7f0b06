#include "engine/formato.h"

#include "engine/base/unicode.h"
#include "supporto/ambiente_finto.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace torvin {
namespace {

TEST(Formato, SizeTextOnTheUnitBoundaries) {
  struct Caso {
    std::int64_t byte;
    const char* testo;
  };
  const Caso casi[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KiB"},
      {1280, "1.3 KiB"},  // 1.25 exactly: half away from zero
      {1331, "1.3 KiB"},
      {1332, "1.3 KiB"},
      {1178, "1.2 KiB"},  // 1.1504
      {1177, "1.1 KiB"},  // 1.1494
      {1536, "1.5 KiB"},
      {1048575, "1024.0 KiB"},  // still below 1024 KiB before rounding
      {1048576, "1.0 MiB"},
      {1310720, "1.3 MiB"},  // 1.25 MiB
      {1073741824, "1.0 GiB"},
      {2147483648, "2.0 GiB"},
      {1099511627776, "1.0 TiB"},
      {1125899906842624, "1.0 PiB"},
      {std::numeric_limits<std::int64_t>::max(), "8192.0 PiB"},
      {-5, "-5 B"},
      {-1023, "-1023 B"},
      {-1024, "-1.0 KiB"},
      {-1280, "-1.3 KiB"},
      {-2048, "-2.0 KiB"},
      {std::numeric_limits<std::int64_t>::min(), "-8192.0 PiB"},
  };
  for (const auto& c : casi) EXPECT_EQ(Formato::TestoPeso(c.byte), c.testo) << c.byte;
}

constexpr std::int64_t Ora = 3600;

// Central European time: UTC+1, and UTC+2 from the last Sunday of March to the last Sunday of
// October (2023 only, which is all these cases need).
std::int64_t Roma(std::int64_t unixSecondi) {
  return unixSecondi >= 1679792400 && unixSecondi < 1698541200 ? 2 * Ora : Ora;
}

TEST(Formato, DateTextUsesTheDaylightRuleOfThatDate) {
  prova::AmbienteDiProva ambiente;
  ambiente.finto.scostamento = Roma;
  ambiente.finto.oraMs = 1673776800000;  // "today" is in winter: its offset must not leak
  struct Caso {
    double secondi;
    const char* testo;
  };
  const Caso casi[] = {
      {1689415200, "2023-07-15 12:00"},    // summer: UTC+2
      {1673776800, "2023-01-15 11:00"},    // winter: UTC+1
      {1679792399, "2023-03-26 01:59"},    // the last second before the switch
      {1679792400, "2023-03-26 03:00"},    // the first second after it
      {1698541199.999, "2023-10-29 02:59"},
      {1698541200, "2023-10-29 02:00"},
  };
  for (const auto& c : casi) EXPECT_EQ(Formato::TestoData(c.secondi), c.testo) << c.secondi;
}

TEST(Formato, DateTextAtTheEndsOfTheCalendar) {
  prova::AmbienteDiProva ambiente;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Caso {
    double secondi;
    std::int64_t scostamento;
    const char* testo;
  };
  const Caso casi[] = {
      {0, 0, "-"},
      {-1, 0, "-"},
      {nan, 0, "-"},
      {-inf, 0, "-"},
      {86400.5, 0, "1970-01-02 00:00"},
      {86400.5, Ora, "1970-01-02 01:00"},
      {1, -5 * Ora, "1969-12-31 19:00"},  // west of Greenwich the first instants fall on 1969
      {0.0004, 0, "1970-01-01 00:00"},
      {253402300799.999, 0, "9999-12-31 23:59"},
      // Past the year 9999 the page shows "-" rather than failing the whole document.
      {253402300800, 0, "-"},
      {253402300799, Ora, "-"},
      {1e300, 0, "-"},
      {inf, 0, "-"},
  };
  for (const auto& c : casi) {
    ambiente.finto.scostamento = [s = c.scostamento](std::int64_t) { return s; };
    EXPECT_EQ(Formato::TestoData(c.secondi), c.testo) << c.secondi;
  }
}

TEST(Formato, SecondsFromTimesWithMillisecondPrecision) {
  prova::AmbienteDiProva ambiente;
  ambiente.finto.scostamento = Roma;
  EXPECT_EQ(Formato::Secondi(1500), 1.5);
  EXPECT_EQ(Formato::Secondi(-1), -0.001);
  // Windows file times count 100 ns units from 1601; the sub-millisecond part is dropped.
  EXPECT_EQ(Formato::SecondiDaFileTime(116444736000000000ULL + 12349999), 1.234);
  EXPECT_EQ(Formato::SecondiDaFileTime(116444736000000000ULL), 0.0);
  // Local calendar times take the offset of their own date.
  EXPECT_EQ(Formato::SecondiDaLocale(2023, 7, 15, 12, 0, 0), 1689415200.0);
  EXPECT_EQ(Formato::SecondiDaLocale(2023, 1, 15, 11, 0, 0), 1673776800.0);
  EXPECT_EQ(Formato::TestoData(Formato::SecondiDaLocale(2023, 10, 1, 8, 30, 0)), "2023-10-01 08:30");
}

TEST(Formato, CivilDaysBothWays) {
  const std::tuple<int, unsigned, unsigned, std::int64_t> casi[] = {
      {1970, 1, 1, 0}, {1969, 12, 31, -1}, {2000, 2, 29, 11016}, {9999, 12, 31, 2932896}, {1601, 1, 1, -134774},
  };
  for (const auto& [anno, mese, giorno, giorni] : casi) {
    EXPECT_EQ(Formato::GiorniDaCivile(anno, mese, giorno), giorni) << anno;
    std::int64_t a;
    unsigned m, g;
    Formato::CivileDaGiorni(giorni, a, m, g);
    EXPECT_EQ(std::tie(a, m, g), std::tie(anno, mese, giorno)) << giorni;
  }
}

TEST(Formato, TildeReplacesTheProfileOnlyAsAWholeComponent) {
  prova::AmbienteDiProva ambiente;
  ambiente.finto.cartelle[CartellaNota::Profilo] = "C:\\Users\\Ann";
  struct Caso {
    const char* percorso;
    const char* mostrato;
  };
  const Caso casi[] = {
      {"C:\\Users\\Ann\\Downloads\\x.zip", "~/Downloads/x.zip"},
      {"C:\\Users\\Ann", "~"},
      {"c:\\users\\ANN", "~"},
      {"C:\\Users\\Ann\\", "~/"},
      {"C:\\Users\\Ann\\Anna", "~/Anna"},
      {"C:\\Users\\Anna\\x", "C:/Users/Anna/x"},  // only a name that begins like the profile's
      {"C:\\Users\\Anna", "C:/Users/Anna"},
      {"C:\\Users\\An", "C:/Users/An"},
      {"D:\\Data\\y", "D:/Data/y"},
      {"\\\\server\\share\\Users\\Ann", "//server/share/Users/Ann"},
      {"D:\\Users\\Ann\\y", "D:/Users/Ann/y"},
      {"", ""},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(Formato::Tilde(c.percorso), c.mostrato) << c.percorso;
    // Back to the same folder; only the profile's letter case may differ.
    EXPECT_TRUE(UgualeIC(Formato::Espandi(Formato::Tilde(c.percorso)), c.percorso)) << c.percorso;
  }
  EXPECT_EQ(Formato::Espandi("~"), "C:\\Users\\Ann");
  EXPECT_EQ(Formato::Espandi("~/Downloads/x.zip"), "C:\\Users\\Ann\\Downloads\\x.zip");
  EXPECT_EQ(Formato::Espandi("D:/Data/y"), "D:\\Data\\y");
  EXPECT_EQ(Formato::Espandi("x~/y"), "x~\\y");  // only a leading tilde stands for the profile
}

TEST(Formato, TildeComparesTheProfileWithoutRegardToCaseBeyondAscii) {
  prova::AmbienteDiProva ambiente;
  ambiente.finto.cartelle[CartellaNota::Profilo] = "C:\\Users\\\xC3\x89lodie";  // Élodie
  EXPECT_EQ(Formato::Tilde("c:\\users\\\xC3\xA9LODIE\\Desktop"), "~/Desktop");
  EXPECT_EQ(Formato::Tilde("C:\\Users\\\xC3\x89lodie2\\Desktop"), "C:/Users/\xC3\x89lodie2/Desktop");
  EXPECT_EQ(Formato::Espandi("~/Desktop"), "C:\\Users\\\xC3\x89lodie\\Desktop");
}

TEST(Formato, EmptyProfileReplacesNothing) {
  prova::AmbienteDiProva ambiente;
  for (const char* percorso : {"C:\\Users\\Ann\\x", "", "\\x"}) {
    std::string atteso = percorso;
    std::replace(atteso.begin(), atteso.end(), '\\', '/');
    EXPECT_EQ(Formato::Tilde(percorso), atteso) << percorso;
  }
}

}  // namespace
}  // namespace torvin
