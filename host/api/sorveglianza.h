#pragma once
// The watches of launched uninstalls. Each asks every few seconds, for at most half an hour,
// whether its program is still installed, and takes the program's group out of the findings once
// it is gone. One thread serves every watch and sleeps between checks; it ends with its owner.

#include "engine/motore.h"
#include "engine/ritrovamento.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace torvin {

class Sorveglianza {
 public:
  struct Regole {
    // Whether the program is still there (Programmi::AncoraPresente by default).
    std::function<bool(const std::string& via, const std::string& bersaglio)> Presente;
    // The current UTC time that the deadline is measured by (the system clock by default).
    std::function<std::chrono::system_clock::time_point()> Ora;
    std::chrono::milliseconds Intervallo{3000};
    std::chrono::milliseconds Durata{std::chrono::minutes(30)};
  };
  static Regole RegoleDelProgramma();

  Sorveglianza(Motore& coordinatore, Regole regole);
  // Ends every watch; a check under way is finished first.
  ~Sorveglianza();
  Sorveglianza(const Sorveglianza&) = delete;
  Sorveglianza& operator=(const Sorveglianza&) = delete;

  // Starts watching the group's program; false when there is nothing to watch (no
  // Gruppo::Bersaglio) or that very group is watched already. Returns at once. The watch keeps
  // the finding and the group alive.
  bool Avvia(RitrovamentoPtr ritrovamento, GruppoPtr gruppo);

  // Whether that very group is being watched.
  bool Sorvegliato(const GruppoPtr& gruppo) const;

 private:
  struct Turno {
    RitrovamentoPtr Ritrovamento;
    GruppoPtr Gruppo;
    std::string Via;
    std::string Bersaglio;
    std::chrono::system_clock::time_point Scadenza;
    std::chrono::steady_clock::time_point Prossimo;
  };

  void Lavora();
  // One check of a watch: true when the watch goes on.
  bool Controlla(const Turno& turno);

  Motore& coordinatore_;
  const Regole regole_;
  mutable std::mutex blocco_;
  std::condition_variable sveglia_;
  std::vector<Turno> turni_;       // the watched set: one entry per watched group
  std::vector<GruppoPtr> inCorso_; // groups being checked right now (still watched)
  bool fine_ = false;
  std::thread lavoratore_;
};

}  // namespace torvin
