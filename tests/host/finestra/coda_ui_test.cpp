/*
 * Exercises CodaUi, a queue that runs work on one UI thread, through Ciclo, a small loop that
 * counts wake-ups from the queue's callback and drains the queue on each one. The tests check the
 * order and thread of posted work, and the wake-up for work posted before opening. They check that
 * a drain started from inside running work does not run newer work, that sends run inline or
 * block, and that closing discards work and frees blocked senders.
 */
#include "host/finestra/coda_ui.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace torvin {
namespace {

// A message loop in miniature: the wake-up sets a flag, and Gira drains until told to stop.
class Ciclo {
 public:
  CodaUi coda;

  void Apri() {
    // The callback may fire on any posting thread, so the count changes under the lock and every
    // waiter is notified.
    coda.Apri([this] {
      std::lock_guard<std::mutex> g(blocco_);
      ++sveglie_;
      cambiato_.notify_all();
    });
  }
  // Runs on the calling thread, as the UI thread, until `fermo` holds after a drain.
  template <typename F>
  void Gira(F fermo) {
    for (;;) {
      {
        std::unique_lock<std::mutex> g(blocco_);
        // The predicate covers wake-ups that arrived before the wait began, as well as spurious
        // returns.
        cambiato_.wait(g, [&] { return sveglie_ > 0; });
        // Clearing the count before the drain means a wake-up raised during the drain leaves it
        // above zero, so the next pass drains again and that work is not lost.
        sveglie_ = 0;
      }
      coda.Svuota();
      if (fermo()) return;
    }
  }
  int Sveglie() {
    std::lock_guard<std::mutex> g(blocco_);
    return sveglie_;
  }

 private:
  std::mutex blocco_;
  std::condition_variable cambiato_;
  int sveglie_ = 0;
};

TEST(CodaUi, WorkPostedFromAnotherThreadRunsOnTheUiThreadInOrder) {
  Ciclo ciclo;
  ciclo.Apri();
  const auto ui = std::this_thread::get_id();
  std::vector<int> ordine;
  std::vector<std::thread::id> thread;
  std::thread altro([&] {
    for (int i = 0; i < 3; ++i) {
      ciclo.coda.Posta([&, i] {
        ordine.push_back(i);
        thread.push_back(std::this_thread::get_id());
        // The throw on the second item checks that a failing item neither stops later ones nor
        // escapes the drain, since an escaping exception would end Gira and fail the test.
        if (i == 1) throw std::runtime_error("fallisce");
      });
    }
  });
  ciclo.Gira([&] { return ordine.size() == 3; });
  altro.join();
  EXPECT_EQ(ordine, (std::vector<int>{0, 1, 2}));
  for (const auto id : thread) EXPECT_EQ(id, ui);
}

TEST(CodaUi, WorkPostedBeforeOpeningRunsAfterTheFirstWakeUp) {
  Ciclo ciclo;
  bool eseguito = false;
  ciclo.coda.Posta([&] { eseguito = true; });
  ciclo.Apri();
  // Opening with work already queued fires exactly one wake-up at once.
  EXPECT_EQ(ciclo.Sveglie(), 1);
  ciclo.Gira([&] { return eseguito; });
}

TEST(CodaUi, ADrainNeverNestsInsideAModalLoop) {
  Ciclo ciclo;
  ciclo.Apri();
  std::vector<std::string> passi;
  ciclo.coda.Posta([&] {
    passi.push_back("A inizio");
    ciclo.coda.Posta([&] { passi.push_back("B"); });
    ciclo.coda.Svuota();  // what a message box's own loop does with the wake-up message
    passi.push_back("A fine");
  });
  ciclo.Gira([&] { return passi.size() == 3; });
  // B is posted and a nested drain runs while A is still active, yet B runs only after A returns,
  // on the outer loop's next drain.
  EXPECT_EQ(passi, (std::vector<std::string>{"A inizio", "A fine", "B"}));
}

TEST(CodaUi, SendRunsInlineOnTheUiThreadAndWaitsElsewhere) {
  Ciclo ciclo;
  ciclo.Apri();
  bool inline_ = false;
  ciclo.coda.Invia([&] { inline_ = true; });
  EXPECT_TRUE(inline_);
  // A send made from the UI thread itself runs inline and raises no wake-up.
  EXPECT_EQ(ciclo.Sveglie(), 0);

  std::atomic<bool> eseguito{false};
  std::atomic<bool> ritornato{false};
  std::thread altro([&] {
    ciclo.coda.Invia([&] {
      // The delay means a send that returned without waiting would show up as eseguito still false
      // in the check below.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      eseguito = true;
    });
    EXPECT_TRUE(eseguito);
    ritornato = true;
  });
  ciclo.Gira([&] { return eseguito.load(); });
  altro.join();
  EXPECT_TRUE(ritornato);
}

TEST(CodaUi, ClosingDropsQueuedWorkAndReleasesWaitingSenders) {
  Ciclo ciclo;
  ciclo.Apri();
  bool eseguito = false;
  ciclo.coda.Posta([&] { eseguito = true; });
  std::thread altro([&] { ciclo.coda.Invia([&] { eseguito = true; }); });
  while (ciclo.Sveglie() < 2) std::this_thread::yield();
  ciclo.coda.Chiudi();
  altro.join();  // would hang if the sender were left waiting

  // After closing, posts and sends are dropped, and a send returns at once instead of blocking.
  ciclo.coda.Posta([&] { eseguito = true; });
  std::thread dopo([&] { ciclo.coda.Invia([&] { eseguito = true; }); });
  dopo.join();
  ciclo.coda.Svuota();
  EXPECT_FALSE(eseguito);
}

}  // namespace
}  // namespace torvin
