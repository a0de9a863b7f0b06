#pragma once
// Lets a test hold a worker thread at a point until the test lets it go.
// (A mutex and condition variable: the C++20 latch waits on mingw can miss a wake-up.)

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace torvin::prova {

class Cancello {
 public:
  // Called by the worker: says it has arrived, then waits for the gate to open.
  void Entra() {
    std::unique_lock<std::mutex> l(m_);
    dentro_ = true;
    cv_.notify_all();
    cv_.wait(l, [&] { return aperto_; });
  }
  // Called by the test: true once the worker has arrived (false after 10 s).
  bool AttendiDentro() {
    std::unique_lock<std::mutex> l(m_);
    return cv_.wait_for(l, std::chrono::seconds(10), [&] { return dentro_; });
  }
  void Apri() {
    std::lock_guard<std::mutex> l(m_);
    aperto_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool dentro_ = false;
  bool aperto_ = false;
};

// Opens the gate when the scope ends, so a failed assertion never leaves a worker waiting.
class ApriAllaFine {
 public:
  explicit ApriAllaFine(Cancello& c) : c_(c) {}
  ~ApriAllaFine() { c_.Apri(); }
  ApriAllaFine(const ApriAllaFine&) = delete;
  ApriAllaFine& operator=(const ApriAllaFine&) = delete;

 private:
  Cancello& c_;
};

}  // namespace torvin::prova
