/*
 * Tests the large-file scan, which walks the files declared in albero and returns a pair of
 * findings: recent large files and old large files. The fixture fixes the current time, and tests
 * set thresholds through Imposta before calling Cerca, which gathers progress texts into
 * avanzamenti. The default floor of 200 MiB and the default age of 180 days are both inclusive,
 * and age is compared in local wall-clock time. Each finding holds at most 25 entries, progress is
 * reported every 2000 files, and the settings are read once when the scan starts.
 */
#include "engine/sezioni/grandi.h"

#include "engine/formato.h"
#include "engine/lingua.h"
#include "supporto/albero_finto.h"
#include "supporto/impostazioni_prova.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

constexpr std::int64_t MiB = 1 << 20;
constexpr std::int64_t Ora = 1'700'000'000'000;  // ms
constexpr std::int64_t Giorno = 86'400'000;        // ms

// The Windows file time of a UTC instant in ms, give or take some 100 ns units.
std::uint64_t FileTime(std::int64_t ms, std::int64_t cento = 0) {
  // Multiplying ms by 10,000 gives 100 ns units, and the constant is the count of those units from
  // 1601 to 1970; for example, ms 0 gives 116444736000000000. The value cento shifts the result by
  // single ticks, so a test can place a file one tick before a limit.
  return static_cast<std::uint64_t>(ms * 10'000 + cento + 116444736000000000LL);
}

class Grandi : public prova::ConImpostazioni {
 protected:
  // A fixed "now" makes every age in these tests exact.
  Grandi() { ambiente.finto.oraMs = Ora; }

  // Each call builds a fresh Camminata over the tree declared so far, so files added after an
  // earlier call are seen.
  std::pair<RitrovamentoPtr, RitrovamentoPtr> Cerca(const std::vector<std::string>& radici = {"C:\\Dati"}) {
    Camminata cammino(albero.Funzione());
    return Scansione::Grandi(cammino, radici, [&](const std::string& t) { avanzamenti.push_back(t); }, Annullamento{});
  }

  static std::vector<std::string> Nomi(const Ritrovamento& r) {
    std::vector<std::string> nomi;
    for (const Voce& v : r.Voci) nomi.emplace_back(Percorsi::Nome(v.Percorso));
    return nomi;
  }

  prova::AlberoFinto albero;
  std::vector<std::string> avanzamenti;
};

TEST_F(Grandi, SplitsByAgeAndKeepsTheFloorAndTheThresholdInclusive) {
  // These cases imply the default floor is 200 MiB: the file at exactly soglia is kept and the one
  // a byte smaller is dropped.
  const std::int64_t soglia = 200 * MiB;
  albero.File("C:\\Dati\\ieri", 300 * MiB, FileTime(Ora - Giorno))
      .File("C:\\Dati\\vecchio", 300 * MiB, FileTime(Ora - 200 * Giorno))
      .File("C:\\Dati\\alla-soglia", soglia, FileTime(Ora))
      .File("C:\\Dati\\sotto-soglia", soglia - 1, FileTime(Ora))
      .File("C:\\Dati\\Sotto\\uguale1", 250 * MiB, FileTime(Ora))
      .File("C:\\Dati\\Sotto\\uguale2", 250 * MiB, FileTime(Ora));
  const auto [recenti, vecchi] = Cerca();
  EXPECT_EQ(recenti->Id, "large-files");
  EXPECT_EQ(recenti->Modo, "report");
  EXPECT_EQ(recenti->Nota, Lingua::Testo("rit.large-files.d"));
  EXPECT_EQ(vecchi->Id, "large-old");
  EXPECT_EQ(vecchi->Modo, "report");
  EXPECT_EQ(vecchi->Nota, Lingua::Formatta("rit.large-old.d", {"180"}));
  // Equal sizes keep the walk order.
  EXPECT_EQ(Nomi(*recenti), (std::vector<std::string>{"ieri", "uguale1", "uguale2", "alla-soglia"}));
  EXPECT_EQ(Nomi(*vecchi), std::vector<std::string>{"vecchio"});
  // The entry's time is Formato::Secondi of the file's ms, so FileTime round-trips back to the
  // instant it was given.
  EXPECT_EQ(recenti->Voci[0], (Voce{"C:\\Dati\\ieri", 300 * MiB, Formato::Secondi(Ora - Giorno)}));
  // Six files are far below the 2000 that trigger a progress text.
  EXPECT_TRUE(avanzamenti.empty());
}

TEST_F(Grandi, AgeComparesLocalWallClockTimesAndAFileAtTheThresholdIsRecent) {
  Imposta("large_age_days", 30);
  // Summer time now (+2 h), winter time 30 days ago (+1 h).
  ambiente.finto.scostamento = [](std::int64_t s) { return s >= (Ora - 10 * Giorno) / 1000 ? 7200 : 3600; };
  // Local now minus 30 days, as UTC: one hour earlier than UTC now minus 30 days.
  const std::int64_t limiteUtc = Ora - 30 * Giorno + 3'600'000;
  // Now in local time is Ora+2h, and a file from before the change is at local t+1h. So t+1h =
  // Ora+2h-30d gives t = limiteUtc: al-limite is exactly 30 days old, which counts as recent. A
  // file one tick earlier is old.
  albero.File("C:\\Dati\\al-limite", 60 * MiB, FileTime(limiteUtc))
      .File("C:\\Dati\\appena-prima", 60 * MiB, FileTime(limiteUtc, -1))
      .File("C:\\Dati\\un-ora-prima", 60 * MiB, FileTime(limiteUtc - 1'800'000));
  // Without this floor, these 60 MiB files would fall below the default of 200 MiB and neither
  // finding would list them.
  Imposta("large_min_mb", 50);
  const auto [recenti, vecchi] = Cerca();
  EXPECT_EQ(Nomi(*recenti), std::vector<std::string>{"al-limite"});
  EXPECT_EQ(Nomi(*vecchi), (std::vector<std::string>{"appena-prima", "un-ora-prima"}));
}

TEST_F(Grandi, KeepsTheTwentyFiveLargestOfEachKind) {
  for (int i = 0; i < 30; ++i) {
    // Sizes run from 200 to 229 MiB, largest first, so the 25 kept go from r29 down to r5.
    albero.File("C:\\Dati\\r" + std::to_string(i), (200 + i) * MiB, FileTime(Ora));
    // At 365 days, these files are past the default 180-day age, so they fall in the old finding.
    albero.File("C:\\Dati\\v" + std::to_string(i), (200 + i) * MiB, FileTime(Ora - 365 * Giorno));
  }
  const auto [recenti, vecchi] = Cerca();
  ASSERT_EQ(recenti->Voci.size(), 25u);
  ASSERT_EQ(vecchi->Voci.size(), 25u);
  EXPECT_EQ(Nomi(*recenti).front(), "r29");
  EXPECT_EQ(Nomi(*recenti).back(), "r5");
  EXPECT_EQ(Nomi(*vecchi).back(), "v5");
}

TEST_F(Grandi, ReportsEveryTwoThousandWalkedFilesAndReturnsBothFindingsEmpty) {
  // Files of 1 byte are below the floor, so both findings stay empty while the walk still counts
  // them.
  for (int i = 0; i < 4001; ++i) albero.File("C:\\Dati\\f" + std::to_string(i), 1);
  const auto [recenti, vecchi] = Cerca();
  // 4001 files give texts at 2000 and 4000 only; the leftover single file does not trigger a
  // third.
  EXPECT_EQ(avanzamenti, (std::vector<std::string>{"2000 file esaminati…", "4000 file esaminati…"}));
  EXPECT_TRUE(recenti->Voci.empty());
  EXPECT_TRUE(vecchi->Voci.empty());
}

TEST_F(Grandi, TheThresholdsAreReadOnceWhenTheScanStarts) {
  albero.File("C:\\Dati\\A\\primo", 100 * MiB, FileTime(Ora)).File("C:\\Dati\\B\\secondo", 100 * MiB, FileTime(Ora));
  Imposta("large_min_mb", 50);
  // The settings change while folder B is being read. If they were read again mid-walk, "secondo"
  // would be dropped by the 1000 MiB floor and the note would say 30.
  albero.AllaLettura = [&](const std::string& cartella) {
    if (cartella == "C:\\Dati\\B") {
      Imposta("large_min_mb", 1000);
      Imposta("large_age_days", 30);
    }
  };
  const auto [recenti, vecchi] = Cerca();
  EXPECT_EQ(Nomi(*recenti), (std::vector<std::string>{"secondo", "primo"}));
  EXPECT_EQ(vecchi->Nota, Lingua::Formatta("rit.large-old.d", {"180"}));
}

}  // namespace
}  // namespace torvin
