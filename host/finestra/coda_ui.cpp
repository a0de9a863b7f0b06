/*
 * Implements the queue with one mutex guarding the entries, the state and the wake-up. Invia pairs
 * its entry with a Segnale, which the draining UI thread or Chiudi raises to end the sender's
 * wait. The state only moves from Nuova to Aperta to Chiusa, never back.
 */
#include "host/finestra/coda_ui.h"

namespace torvin {

// A one-shot latch: once raised it stays raised, so a raise before the wait still releases the
// waiter.
struct CodaUi::Segnale {
  std::mutex blocco;
  std::condition_variable cambiato;
  bool alzato = false;

  void Alza() {
    {
      std::lock_guard<std::mutex> g(blocco);
      alzato = true;
    }
    cambiato.notify_all();
  }
  void Aspetta() {
    std::unique_lock<std::mutex> g(blocco);
    cambiato.wait(g, [&] { return alzato; });
  }
};

void CodaUi::Apri(std::function<void()> sveglia) {
  std::lock_guard<std::mutex> g(blocco_);
  if (stato_ != Stato::Nuova) return;
  sveglia_ = std::move(sveglia);
  threadUi_ = std::this_thread::get_id();
  stato_ = Stato::Aperta;
  // Work posted before the window existed has had no wake-up yet.
  if (!voci_.empty() && sveglia_) sveglia_();
}

// Leftover entries are moved out under the lock, and their senders are released only after it is
// dropped; their work never runs.
void CodaUi::Chiudi() {
  std::deque<Voce> abbandonate;
  {
    std::lock_guard<std::mutex> g(blocco_);
    stato_ = Stato::Chiusa;
    abbandonate.swap(voci_);
    sveglia_ = nullptr;
  }
  for (auto& voce : abbandonate) {
    if (voce.fatto) voce.fatto->Alza();
  }
}

bool CodaUi::SulThreadUi() const {
  std::lock_guard<std::mutex> g(blocco_);
  return stato_ == Stato::Aperta && threadUi_ == std::this_thread::get_id();
}

void CodaUi::Accoda(Voce voce) {
  std::lock_guard<std::mutex> g(blocco_);
  if (stato_ == Stato::Chiusa) {
    if (voce.fatto) voce.fatto->Alza();
    return;
  }
  voci_.push_back(std::move(voce));
  if (stato_ == Stato::Aperta && sveglia_) sveglia_();
}

void CodaUi::Posta(Lavoro lavoro) { Accoda({std::move(lavoro), nullptr}); }

void CodaUi::Invia(Lavoro lavoro) {
  if (SulThreadUi()) {
    lavoro();
    return;
  }
  auto fatto = std::make_shared<Segnale>();
  Accoda({std::move(lavoro), fatto});
  fatto->Aspetta();
}

// svuotando_ makes a nested call return at once. Each entry is taken under the lock but run
// outside it, so the work may post more; a close seen between entries stops the loop.
void CodaUi::Svuota() {
  if (svuotando_) return;
  svuotando_ = true;
  for (;;) {
    Voce voce;
    {
      std::lock_guard<std::mutex> g(blocco_);
      if (voci_.empty() || stato_ == Stato::Chiusa) break;
      voce = std::move(voci_.front());
      voci_.pop_front();
    }
    try {
      voce.lavoro();
    } catch (...) {
      // A failing callback is skipped; the next ones still run.
    }
    if (voce.fatto) voce.fatto->Alza();
  }
  svuotando_ = false;
}

}  // namespace torvin
