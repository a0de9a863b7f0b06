/*
 * Tests the pure parts of the process list. Durata turns a start time into a short text of one or
 * two units. Quota turns two samples of processor time and wall clock into a share of the whole
 * machine. Componi joins raw readings, the previous reading's samples and a pid-to-user map into
 * rows, plus the samples for the next call. Ordina sorts rows by share. Each Lettura's Campioni
 * must be handed to the next Componi call for shares to be measured; with empty samples every
 * share is zero.
 */
#include "tools/processi/processi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace torvin::Processi {
namespace {

// Wall-clock times are in milliseconds.
constexpr std::int64_t Secondo = 1000;           // ms
// Processor time is counted in 100 ns ticks, so one second of processor time is ten million ticks.
constexpr std::int64_t SecondoCpu = 10'000'000;  // 100 ns ticks

// The largest fitting unit is shown with the next one below it, both truncated: 3 days 5 h 3599 s
// reads "3 g 5 h", not 6 h; seconds appear only below one minute.
TEST(ProcessiDurata, RunningTimeTakesTheFirstFormThatFits) {
  const std::int64_t ora = 1'700'000'000'000;
  struct Caso {
    std::int64_t trascorsi;  // ms
    const char* atteso;
  };
  const Caso casi[] = {
      {0, "0 s"},
      {999, "0 s"},
      {9 * Secondo, "9 s"},
      {59 * Secondo + 999, "59 s"},
      {60 * Secondo, "1 min"},
      {42 * 60 * Secondo + 30 * Secondo, "42 min"},
      {61 * 60 * Secondo, "1 h 1 min"},
      {(2 * 3600 + 7 * 60 + 59) * Secondo, "2 h 7 min"},
      {(23 * 3600 + 59 * 60) * Secondo, "23 h 59 min"},
      {25 * 3600 * Secondo, "1 g 1 h"},
      {(3 * 86400 + 5 * 3600 + 3599) * Secondo, "3 g 5 h"},
      {400LL * 86400 * Secondo, "400 g 0 h"},
  };
  // The start is placed c.trascorsi before ora, so the elapsed time is exactly that field.
  for (const auto& c : casi) EXPECT_EQ(Durata(ora - c.trascorsi, ora), c.atteso) << c.trascorsi;
  // An unknown start time reads as a dash.
  EXPECT_EQ(Durata(std::nullopt, ora), "-");
}

// Share is processor time over wall time times processors, as a percentage: 2 s of processor time
// over 2 s on 4 processors gives 2 / (2 × 4) = 25.
TEST(ProcessiQuota, ShareOfTheWholeMachineBetweenTwoSamples) {
  const std::int64_t t0 = 1'700'000'000'000;
  struct Caso {
    Istante prima, ora;
    int processori;
    double attesa;
  };
  // A value above 100, such as 3 s of processor time in 1 s on 2 processors (150), is cut to 100.
  // A processor count of 0 counts as 1, so 0.1 s in 1 s gives 10.
  const Caso casi[] = {
      // One of four processors busy for the whole interval.
      {{0, t0}, {2 * SecondoCpu, t0 + 2 * Secondo}, 4, 25},
      {{5 * SecondoCpu, t0}, {5 * SecondoCpu + SecondoCpu / 2, t0 + Secondo}, 1, 50},
      {{0, t0}, {8 * SecondoCpu, t0 + Secondo}, 8, 100},
      // Samples 0.05 s apart or less measure nothing.
      {{0, t0}, {SecondoCpu, t0 + 50}, 1, 0},
      {{0, t0}, {SecondoCpu, t0}, 1, 0},
      {{0, t0}, {SecondoCpu, t0 - Secondo}, 1, 0},
      // Less processor time than before: the id now belongs to a new process.
      {{9 * SecondoCpu, t0}, {SecondoCpu, t0 + Secondo}, 1, 0},
      // Timing jitter above the whole machine is cut.
      {{0, t0}, {3 * SecondoCpu, t0 + Secondo}, 2, 100},
      // No processor count is taken as one.
      {{0, t0}, {SecondoCpu / 10, t0 + Secondo}, 0, 10},
  };
  for (const auto& c : casi) EXPECT_DOUBLE_EQ(Quota(c.prima, c.ora, c.processori), c.attesa) << c.attesa;
  // The limit is strict: 51 ms between samples already measures, while 50 ms does not.
  EXPECT_GT(Quota({0, t0}, {SecondoCpu, t0 + 51}, 1), 0);
}

// Builds a full raw reading. Memoria scales with the pid, so pid 4 reads 4000. The start lies 90 s
// before the tests' clock, so Tempo reads "1 min".
Grezzo Processo(int pid, std::int64_t cpu, const char* nome = "editor") {
  Grezzo g;
  g.Pid = pid;
  g.Nome = nome;
  g.Cpu = cpu;
  g.AvvioMs = 1'700'000'000'000 - 90 * Secondo;
  g.Memoria = 1000 * pid;
  g.Percorso = "C:\\Programmi\\editor.exe";
  g.Letti = 10;
  g.Scritti = 20;
  return g;
}

TEST(ProcessiElenco, TheFirstReadingClaimsNoShareAndTheSecondMeasuresIt) {
  const std::int64_t t0 = 1'700'000'000'000;
  const std::map<int, std::string> utenti = {{1, "anna"}, {2, "sistema"}};
  // With no earlier samples every share is 0, yet each pid's processor time and reading time are
  // kept as its sample.
  const Lettura prima = Componi({Processo(1, 0), Processo(2, 7 * SecondoCpu)}, {}, t0, 4, utenti);
  ASSERT_EQ(prima.Voci.size(), 2u);
  for (const Voce& v : prima.Voci) EXPECT_EQ(v.Cpu, 0) << v.Pid;
  EXPECT_EQ(prima.Campioni.at(2), (Istante{7 * SecondoCpu, t0}));

  // A second reading 1 s later: process 1 kept one of four processors busy, process 3 is new,
  // process 2 ended and leaves the samples.
  const Lettura seconda = Componi({Processo(1, SecondoCpu), Processo(3, 50 * SecondoCpu)}, prima.Campioni, t0 + Secondo, 4, utenti);
  // Rows and samples hold only the pids read now, so ended pid 2 drops out of both.
  ASSERT_EQ(seconda.Voci.size(), 2u);
  EXPECT_EQ(seconda.Voci[0].Pid, 1);
  // 1 s of processor time in 1 s on 4 processors gives 25.
  EXPECT_DOUBLE_EQ(seconda.Voci[0].Cpu, 25);
  EXPECT_EQ(seconda.Voci[1].Pid, 3);
  // Pid 3 has no earlier sample, so its 50 s of processor time still gives 0.
  EXPECT_EQ(seconda.Voci[1].Cpu, 0);
  EXPECT_EQ(seconda.Campioni.size(), 2u);
  EXPECT_FALSE(seconda.Campioni.contains(2));

  // Too soon after the previous reading: nothing measured.
  const Lettura subito = Componi({Processo(1, 3 * SecondoCpu)}, seconda.Campioni, t0 + Secondo + 40, 4, utenti);
  // Only 40 ms separate this reading from the last sample, which is within the 50 ms limit, so the
  // share is 0.
  EXPECT_EQ(subito.Voci[0].Cpu, 0);
}

TEST(ProcessiElenco, RowsCarryWhatCouldBeReadAndLeaveOutTheRest) {
  const std::int64_t t0 = 1'700'000'000'000;
  Grezzo senzaCpu = Processo(5, 0);
  senzaCpu.Cpu.reset();
  Grezzo scarno = Processo(6, 0, "svchost");
  scarno.AvvioMs.reset();
  scarno.Letti.reset();
  scarno.Scritti.reset();
  scarno.Percorso.clear();
  // The process without processor time gives no row and no sample, so three inputs yield two rows.
  const Lettura l = Componi({Processo(4, 0), senzaCpu, scarno}, {}, t0, 2, {{4, "anna"}, {5, "anna"}});
  ASSERT_EQ(l.Voci.size(), 2u);
  EXPECT_FALSE(l.Campioni.contains(5));
  const Voce& piena = l.Voci[0];
  EXPECT_EQ(piena.Pid, 4);
  EXPECT_EQ(piena.Nome, "editor");
  EXPECT_EQ(piena.Percorso, "C:\\Programmi\\editor.exe");
  EXPECT_EQ(piena.Tempo, "1 min");
  EXPECT_EQ(piena.Utente, "anna");
  EXPECT_EQ(piena.Memoria, 4000);
  EXPECT_EQ(piena.Letti, 10);
  EXPECT_EQ(piena.Scritti, 20);
  const Voce& vuota = l.Voci[1];
  EXPECT_EQ(vuota.Nome, "svchost");
  EXPECT_EQ(vuota.Tempo, "-");
  // Pid 6 is missing from the user map, so its user is empty. Its unread counters become -1 and
  // its missing start reads "-".
  EXPECT_EQ(vuota.Utente, "");
  EXPECT_EQ(vuota.Percorso, "");
  EXPECT_EQ(vuota.Letti, -1);
  EXPECT_EQ(vuota.Scritti, -1);
}

// Shares sort in descending order with NaN last: 40, 12.5, 3, 0, NaN gives pids 2, 4, 0, 3, 1.
TEST(ProcessiElenco, HighestShareFirstAndNotANumberLast) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<Voce> voci(5);
  const double quote[] = {3, nan, 40, 0, 12.5};
  for (int i = 0; i < 5; ++i) {
    voci[i].Pid = i;
    voci[i].Cpu = quote[i];
  }
  Ordina(voci);
  std::vector<int> ordine;
  for (const Voce& v : voci) ordine.push_back(v.Pid);
  EXPECT_EQ(ordine, (std::vector<int>{2, 4, 0, 3, 1}));
}

}  // namespace
}  // namespace torvin::Processi
