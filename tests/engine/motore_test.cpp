/*
 * Tests the scan coordinator with stub scanners keyed by section id. AvviaScansione runs the
 * sections on a worker thread in ElencoSezioni order. The tests read each section's state through
 * Sezione and count changes through Versione. Where a test must act while a scanner runs, the
 * scanner waits at a Cancello until the test opens it, after the test has waited for it to arrive.
 * The test then cancels, starts again, or destroys the Motore while the worker is known to be
 * inside that scanner. The fixture's fake environment supplies the clock that sets
 * UltimaScansione.
 */
#include "engine/motore.h"

#include "engine/lingua.h"
#include "supporto/ambiente_finto.h"
#include "supporto/cancello.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace torvin {
namespace {

using namespace std::chrono_literals;

// The order the sections must run in, checked against ElencoSezioni.
const std::vector<std::string> Ordine = {"sviluppo", "applicazioni", "avvio", "pulizia", "privacy", "duplicati", "grandi"};

using prova::Cancello;

// The finding's id and name are both the given id.
RitrovamentoPtr Trovato(const std::string& id) { return std::make_shared<Ritrovamento>(id, id, "delete", ""); }

void AttendiFine(const Motore& m) {
  // Polls for up to 2000 × 5 ms = 10 s before failing.
  for (int i = 0; i < 2000 && m.Occupato(); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_FALSE(m.Occupato());
}

// Every section finds one finding named after it and records the order in which it ran.
struct Registrazione {
  std::mutex m;
  std::vector<std::string> eseguite;
};

// reg is captured by reference and must outlive the Motore's scans; id is captured by value for
// each lambda.
Motore::Scanners ScannerSemplici(Registrazione& reg) {
  Motore::Scanners s;
  for (const auto& id : Ordine) {
    s[id] = [&reg, id](Motore::Lavoro& l) {
      {
        std::lock_guard<std::mutex> g(reg.m);
        reg.eseguite.push_back(id);
      }
      l.Avanzamento("lavoro su " + id);
      return std::vector<RitrovamentoPtr>{Trovato(id + "-r")};
    };
  }
  return s;
}

class MotoreTest : public ::testing::Test {
 protected:
  prova::AmbienteDiProva ambiente;
};

TEST_F(MotoreTest, FullScanRunsTheSevenSectionsInOrder) {
  Registrazione reg;
  Motore m(ScannerSemplici(reg));
  ASSERT_EQ(Motore::ElencoSezioni().size(), 7u);
  for (std::size_t i = 0; i < Ordine.size(); ++i) EXPECT_EQ(Motore::ElencoSezioni()[i].Id, Ordine[i]);

  // With the clock frozen at 1,700,000,000,123 ms, every section records UltimaScansione as
  // 1,700,000,000.123 seconds.
  ambiente.finto.oraMs = 1'700'000'000'123;
  ASSERT_TRUE(m.AvviaScansione("all"));
  AttendiFine(m);
  EXPECT_EQ(reg.eseguite, Ordine);
  for (const auto& id : Ordine) {
    const StatoSezione s = m.Sezione(id);
    EXPECT_TRUE(s.Completata) << id;
    EXPECT_FALSE(s.InCorso) << id;
    EXPECT_EQ(s.Testo, "") << id;
    EXPECT_DOUBLE_EQ(s.UltimaScansione, 1700000000.123) << id;
    ASSERT_EQ(s.Ritrovamenti.size(), 1u);
  }
  EXPECT_EQ(m.TrovaRitrovamento("pulizia-r")->Id, "pulizia-r");
  EXPECT_EQ(m.TrovaRitrovamento("nessuno"), nullptr);
}

TEST_F(MotoreTest, SecondStartWhileBusyIsRefusedAndChangesNothing) {
  Cancello cancello;
  Motore::Scanners s;
  // The scanner stays at the gate until Apri, keeping the Motore busy for the second start.
  s["sviluppo"] = [&](Motore::Lavoro&) {
    cancello.Entra();
    return std::vector<RitrovamentoPtr>{};
  };
  Motore m(s);
  ASSERT_TRUE(m.AvviaScansione("sviluppo"));
  ASSERT_TRUE(cancello.AttendiDentro());
  // The refused start must not bump the version or touch the pulizia section's text.
  const int versione = m.Versione();
  EXPECT_FALSE(m.AvviaScansione("pulizia"));
  EXPECT_EQ(m.Versione(), versione);
  EXPECT_EQ(m.Sezione("pulizia").Testo, "");
  // Releases the worker so it finishes before m is destroyed.
  cancello.Apri();
  AttendiFine(m);
}

TEST_F(MotoreTest, OneSectionLeavesTheOthersUntouched) {
  Registrazione reg;
  Motore m(ScannerSemplici(reg));
  ASSERT_TRUE(m.AvviaScansione("all"));
  AttendiFine(m);
  const StatoSezione primaGrandi = m.Sezione("grandi");
  ambiente.finto.oraMs += 60'000;
  ASSERT_TRUE(m.AvviaScansione("duplicati"));
  AttendiFine(m);
  const StatoSezione dopoGrandi = m.Sezione("grandi");
  EXPECT_EQ(dopoGrandi.UltimaScansione, primaGrandi.UltimaScansione);
  // Comparing shared pointers compares addresses, so the grandi findings are the very same
  // objects.
  EXPECT_EQ(dopoGrandi.Ritrovamenti, primaGrandi.Ritrovamenti);  // the same finding objects
  EXPECT_GT(m.Sezione("duplicati").UltimaScansione, primaGrandi.UltimaScansione);
}

TEST_F(MotoreTest, CancelInsideTheFourthSectionStopsAtItsCheckpoint) {
  Registrazione reg;
  Cancello cancello;
  Motore::Scanners s = ScannerSemplici(reg);
  // Annulla runs while this scanner waits at the gate, so the checkpoint after it is reached with
  // the run already cancelled.
  s["pulizia"] = [&](Motore::Lavoro& l) {
    cancello.Entra();
    l.Flag.Controlla();
    return std::vector<RitrovamentoPtr>{Trovato("pulizia-r")};
  };
  Motore m(s);
  ASSERT_TRUE(m.AvviaScansione("all"));
  ASSERT_TRUE(cancello.AttendiDentro());
  EXPECT_TRUE(m.Sezione("pulizia").InCorso);
  m.Annulla();
  cancello.Apri();
  AttendiFine(m);

  for (const char* id : {"sviluppo", "applicazioni", "avvio"}) {
    EXPECT_TRUE(m.Sezione(id).Completata) << id;
    EXPECT_EQ(m.Sezione(id).Ritrovamenti.size(), 1u) << id;
  }
  const StatoSezione pulizia = m.Sezione("pulizia");
  // The section cut off at its checkpoint shows st2.interrotta, while the sections never started
  // show st2.annullata.
  EXPECT_EQ(pulizia.Testo, Lingua::Testo("st2.interrotta"));
  EXPECT_FALSE(pulizia.Completata);
  EXPECT_TRUE(pulizia.Ritrovamenti.empty());
  for (const char* id : {"privacy", "duplicati", "grandi"}) {
    EXPECT_EQ(m.Sezione(id).Testo, Lingua::Testo("st2.annullata")) << id;
    EXPECT_TRUE(m.Sezione(id).Ritrovamenti.empty()) << id;
    EXPECT_FALSE(m.Sezione(id).Completata) << id;
  }
  // The sections after pulizia never ran their scanners.
  EXPECT_EQ(reg.eseguite, (std::vector<std::string>{"sviluppo", "applicazioni", "avvio"}));
}

TEST_F(MotoreTest, CancelDuringASectionWithoutCheckpointsLetsItComplete) {
  Registrazione reg;
  Cancello cancello;
  Motore::Scanners s = ScannerSemplici(reg);
  // No checkpoint is reached, so this section completes with its finding and only the later
  // sections are cancelled.
  s["avvio"] = [&](Motore::Lavoro&) {  // the startup scan takes no flag
    cancello.Entra();
    return std::vector<RitrovamentoPtr>{Trovato("startup-user")};
  };
  Motore m(s);
  ASSERT_TRUE(m.AvviaScansione("all"));
  ASSERT_TRUE(cancello.AttendiDentro());
  m.Annulla();
  cancello.Apri();
  AttendiFine(m);
  EXPECT_TRUE(m.Sezione("avvio").Completata);
  EXPECT_EQ(m.Sezione("avvio").Ritrovamenti.size(), 1u);
  for (const char* id : {"pulizia", "privacy", "duplicati", "grandi"}) {
    EXPECT_EQ(m.Sezione(id).Testo, "Analisi annullata.") << id;
  }
}

TEST_F(MotoreTest, FailingScannerShowsTheErrorAndKeepsTheEarlierScanTime) {
  bool fallisci = false;
  Motore::Scanners s;
  s["grandi"] = [&](Motore::Lavoro& l) {
    if (fallisci) {
      // The denied path is recorded before the throw and still counts in Negati and
      // NegatiPeggiori.
      l.Cammino.Errore("C:\\Users\\Ann\\Bloccata");
      throw std::runtime_error("disco sparito");
    }
    return std::vector<RitrovamentoPtr>{Trovato("large-files")};
  };
  Motore m(s);
  ASSERT_TRUE(m.AvviaScansione("grandi"));
  AttendiFine(m);
  const double prima = m.Sezione("grandi").UltimaScansione;
  ASSERT_GT(prima, 0);

  fallisci = true;
  ambiente.finto.oraMs += 5000;
  ASSERT_TRUE(m.AvviaScansione("grandi"));
  AttendiFine(m);
  const StatoSezione g = m.Sezione("grandi");
  // The exception message is shown after the "errore: " prefix.
  EXPECT_EQ(g.Testo, "errore: disco sparito");
  EXPECT_FALSE(g.Completata);
  EXPECT_TRUE(g.Ritrovamenti.empty());
  // The clock moved 5 s, but a failed run keeps the earlier scan time.
  EXPECT_EQ(g.UltimaScansione, prima);
  EXPECT_EQ(g.Negati, 1);
  ASSERT_EQ(g.NegatiPeggiori.size(), 1u);
}

TEST_F(MotoreTest, ProgressTextsAreShownWhileTheSectionRuns) {
  Cancello cancello;
  Motore::Scanners s;
  s["privacy"] = [&](Motore::Lavoro& l) {
    l.Avanzamento("Analisi: Firefox…");
    cancello.Entra();
    return std::vector<RitrovamentoPtr>{};
  };
  Motore m(s);
  const int iniziale = m.Versione();
  ASSERT_TRUE(m.AvviaScansione("privacy"));
  ASSERT_TRUE(cancello.AttendiDentro());
  EXPECT_EQ(m.Sezione("privacy").Testo, "Analisi: Firefox…");
  EXPECT_TRUE(m.Sezione("privacy").InCorso);
  // queued, started, progress: one step each
  EXPECT_EQ(m.Versione(), iniziale + 3);
  cancello.Apri();
  AttendiFine(m);
}

TEST_F(MotoreTest, GroupsAreRemovedByIdentityOnly) {
  auto gruppo = std::make_shared<Gruppo>();
  gruppo->Nome = "App";
  // The copy has equal fields but a different address.
  auto gemello = std::make_shared<Gruppo>(*gruppo);  // equal fields, another object
  Motore::Scanners s;
  s["applicazioni"] = [&](Motore::Lavoro&) {
    auto r = Trovato("apps");
    r->Tipo = "apps";
    r->Gruppi = {gruppo};
    return std::vector<RitrovamentoPtr>{r};
  };
  Motore m(s);
  ASSERT_TRUE(m.AvviaScansione("applicazioni"));
  AttendiFine(m);
  const RitrovamentoPtr apps = m.TrovaRitrovamento("apps");
  ASSERT_NE(apps, nullptr);

  const int v = m.Versione();
  // No group has the twin's address, so nothing is removed and the version does not change.
  EXPECT_FALSE(m.RimuoviGruppo(apps, gemello));
  EXPECT_EQ(m.Versione(), v);
  EXPECT_TRUE(m.RimuoviGruppo(apps, gruppo));
  EXPECT_EQ(m.Versione(), v + 1);
  EXPECT_TRUE(apps->Gruppi.empty());
  // Removing the same group again finds nothing and gives no version step.
  EXPECT_FALSE(m.RimuoviGruppo(apps, gruppo));
  EXPECT_EQ(m.Versione(), v + 1);
}

TEST_F(MotoreTest, EveryChangeIsOneVersionStep) {
  Motore m(Motore::Scanners{});
  // A new Motore starts at version 1; three changes bring it to 4.
  EXPECT_EQ(m.Versione(), 1);
  m.Cambiato();
  m.Cambiato();
  m.CambiatoLingua();
  EXPECT_EQ(m.Versione(), 4);
}

TEST_F(MotoreTest, DestroyingTheCoordinatorStopsItsWorker) {
  Cancello cancello;
  bool fermato = false;
  std::thread apri;
  {
    Motore::Scanners s;
    s["sviluppo"] = [&](Motore::Lavoro& l) {
      cancello.Entra();
      fermato = l.Flag.Annullato();
      return std::vector<RitrovamentoPtr>{};
    };
    Motore m(s);
    ASSERT_TRUE(m.AvviaScansione("all"));
    ASSERT_TRUE(cancello.AttendiDentro());
    // The destructor blocks this thread, so another thread opens the gate; the 20 ms delay gives
    // the destructor time to cancel before the scanner reads the flag.
    apri = std::thread([&] {
      std::this_thread::sleep_for(20ms);
      cancello.Apri();
    });
  }  // the destructor cancels, then waits for the worker
  apri.join();
  // The scanner saw the cancellation, so the destructor cancelled before it waited for the worker.
  EXPECT_TRUE(fermato);
}

}  // namespace
}  // namespace torvin
