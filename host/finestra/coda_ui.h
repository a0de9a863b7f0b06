#pragma once
// Work handed to the UI thread from any thread, run there in the order it was posted.
//
// The window owns one: any thread appends and wakes the UI thread (the window posts itself a
// message); the UI thread drains it when the message arrives. A drain never nests: a modal
// loop run by a callback (a message box, a file dialog, the elevation prompt) dispatches the
// wake-up message again, and that inner drain returns at once, so later work waits for the
// callback to finish instead of running in the middle of it.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace torvin {

class CodaUi {
 public:
  using Lavoro = std::function<void()>;

  // From now on the calling thread is the UI thread, and `sveglia` is called (under the
  // queue's lock, so it must not block) after every append. Before this, work is kept but no
  // thread counts as the UI thread.
  void Apri(std::function<void()> sveglia);
  // No more work: what is still queued is dropped, waiting senders are released, and later
  // posts are discarded.
  void Chiudi();

  // Any thread; does not wait.
  void Posta(Lavoro lavoro);
  // Any thread; returns once the work has run on the UI thread (inline when called there), or
  // at once when the queue is closed or gets closed before the work could run. A failure of
  // the work stays on the UI thread.
  void Invia(Lavoro lavoro);

  // UI thread: runs everything queued, oldest first, including work queued meanwhile; a work
  // that throws is skipped.
  void Svuota();

  bool SulThreadUi() const;

 private:
  struct Segnale;
  struct Voce {
    Lavoro lavoro;
    std::shared_ptr<Segnale> fatto;  // only for Invia
  };
  enum class Stato { Nuova, Aperta, Chiusa };

  void Accoda(Voce voce);

  mutable std::mutex blocco_;
  std::deque<Voce> voci_;
  Stato stato_ = Stato::Nuova;
  std::function<void()> sveglia_;
  std::thread::id threadUi_;
  bool svuotando_ = false;  // UI thread only
};

}  // namespace torvin
