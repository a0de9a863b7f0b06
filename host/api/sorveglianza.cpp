/*
 * Runs the uninstall watches on one worker thread, started on the first Avvia. Avvia adds a Turno
 * under the lock; Lavora sleeps until the earliest due time, moves the due watches out of turni_
 * into a local batch while listing their groups in inCorso_, checks them without the lock, and
 * puts back the ones that go on. Avvia and Sorvegliato look at both lists, so a group under check
 * still counts as watched and cannot be added twice. The destructor sets fine_, wakes the thread
 * and joins it.
 */
#include "host/api/sorveglianza.h"

#include "engine/sezioni/programmi.h"

#include <algorithm>

namespace torvin {

Sorveglianza::Regole Sorveglianza::RegoleDelProgramma() {
  Regole regole;
  regole.Presente = Programmi::AncoraPresente;
  // The deadline uses wall-clock time, while due times use steady_clock, so changing the clock
  // does not move the checks.
  regole.Ora = [] { return std::chrono::system_clock::now(); };
  return regole;
}

Sorveglianza::Sorveglianza(Motore& coordinatore, Regole regole) : coordinatore_(coordinatore), regole_(std::move(regole)) {}

Sorveglianza::~Sorveglianza() {
  {
    std::lock_guard<std::mutex> tieni(blocco_);
    fine_ = true;
  }
  sveglia_.notify_all();
  if (lavoratore_.joinable()) lavoratore_.join();
}

bool Sorveglianza::Avvia(RitrovamentoPtr ritrovamento, GruppoPtr gruppo) {
  // Without a Bersaglio there is nothing for Presente to ask about.
  if (!ritrovamento || !gruppo || gruppo->Bersaglio.empty()) return false;
  std::lock_guard<std::mutex> tieni(blocco_);
  const auto stesso = [&](const Turno& t) { return t.Gruppo == gruppo; };
  if (std::any_of(turni_.begin(), turni_.end(), stesso) ||
      std::find(inCorso_.begin(), inCorso_.end(), gruppo) != inCorso_.end()) {
    return false;
  }
  const auto scadenza = regole_.Ora() + regole_.Durata;
  const auto prossimo = std::chrono::steady_clock::now() + regole_.Intervallo;
  std::string via = gruppo->Via;
  std::string bersaglio = gruppo->Bersaglio;
  turni_.push_back({std::move(ritrovamento), std::move(gruppo), std::move(via), std::move(bersaglio), scadenza, prossimo});
  // The thread is joined only in the destructor, so joinable is false only before the first watch.
  if (!lavoratore_.joinable()) lavoratore_ = std::thread([this] { Lavora(); });
  sveglia_.notify_all();
  return true;
}

bool Sorveglianza::Sorvegliato(const GruppoPtr& gruppo) const {
  std::lock_guard<std::mutex> tieni(blocco_);
  return std::any_of(turni_.begin(), turni_.end(), [&](const Turno& t) { return t.Gruppo == gruppo; }) ||
         std::find(inCorso_.begin(), inCorso_.end(), gruppo) != inCorso_.end();
}

bool Sorveglianza::Controlla(const Turno& turno) {
  // Any failure ends the watch and leaves the group where it is.
  try {
    // While the program is still there, the watch lasts only until its deadline; once it is gone,
    // the group is removed and the watch ends.
    if (regole_.Presente(turno.Via, turno.Bersaglio)) return regole_.Ora() < turno.Scadenza;
    coordinatore_.RimuoviGruppo(turno.Ritrovamento, turno.Gruppo);
  } catch (...) {
  }
  return false;
}

void Sorveglianza::Lavora() {
  std::unique_lock<std::mutex> blocco(blocco_);
  while (!fine_) {
    if (turni_.empty()) {
      sveglia_.wait(blocco, [&] { return fine_ || !turni_.empty(); });
      continue;
    }
    const auto primo = std::min_element(turni_.begin(), turni_.end(), [](const Turno& a, const Turno& b) {
                         return a.Prossimo < b.Prossimo;
                       })->Prossimo;
    if (std::chrono::steady_clock::now() < primo) {
      // A new watch or the owner's end wakes it early.
      sveglia_.wait_until(blocco, primo);
      continue;
    }
    std::vector<Turno> dovuti;
    const auto adesso = std::chrono::steady_clock::now();
    for (auto i = turni_.begin(); i != turni_.end();) {
      if (i->Prossimo <= adesso) {
        inCorso_.push_back(i->Gruppo);
        dovuti.push_back(std::move(*i));
        i = turni_.erase(i);
      } else {
        ++i;
      }
    }
    // The checks read the registry or ask the package manager: never under the lock.
    blocco.unlock();
    std::vector<Turno> ancora;
    for (Turno& t : dovuti) {
      if (!Controlla(t)) continue;
      t.Prossimo = std::chrono::steady_clock::now() + regole_.Intervallo;
      ancora.push_back(std::move(t));
    }
    blocco.lock();
    // Only this thread fills inCorso_, and the whole batch is done, so clearing all of it is
    // enough.
    inCorso_.clear();
    // Watches that go on come back with their new due time; watches that ended are not put back,
    // which releases their finding and group.
    for (Turno& t : ancora) turni_.push_back(std::move(t));
  }
}

}  // namespace torvin
