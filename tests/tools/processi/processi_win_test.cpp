// The real process list and memory under test: the test's own process among them.

#include "tools/processi/processi.h"

#include "engine/base/unicode.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace torvin::Processi {
namespace {

// Elenco reads the live system, so the test binary must appear with its name without extension and
// a full path ending in its executable.
TEST(ProcessiDelSistema, OurOwnProcessIsListedWithWhatCanBeRead) {
  const std::vector<Voce> voci = Elenco();
  ASSERT_GT(voci.size(), 1u);
  const int mio = static_cast<int>(::GetCurrentProcessId());
  const auto io = std::find_if(voci.begin(), voci.end(), [&](const Voce& v) { return v.Pid == mio; });
  ASSERT_NE(io, voci.end());
  EXPECT_EQ(io->Nome, "test_tools");
  EXPECT_TRUE(FinisceConIC(io->Percorso, "\\test_tools.exe")) << io->Percorso;
  EXPECT_GT(io->Memoria, 0);
  EXPECT_NE(io->Tempo, "-");
  EXPECT_GE(io->Letti, 0);
  EXPECT_GE(io->Scritti, 0);
  // Rows come back already sorted by share, highest first.
  EXPECT_TRUE(std::is_sorted(voci.begin(), voci.end(), [](const Voce& a, const Voce& b) { return a.Cpu > b.Cpu; }));
}

TEST(ProcessiDelSistema, UsedAndFreeMemoryAddUpToTheTotal) {
  const StatoMemoria m = Memoria();
  ASSERT_TRUE(m.Ok);
  EXPECT_GT(m.Totale, 0);
  EXPECT_GT(m.Libera, 0);
  // Used and free must add up to the total exactly, with no rounding gap.
  EXPECT_EQ(m.Usata + m.Libera, m.Totale);
}

}  // namespace
}  // namespace torvin::Processi
