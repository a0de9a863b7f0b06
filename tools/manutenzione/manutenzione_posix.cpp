// The native build starts no Windows programs: every start fails and says so.

#include "tools/manutenzione/manutenzione.h"

#include <chrono>
#include <thread>

namespace torvin::Manutenzione {

namespace {

class PiattaformaPosix final : public Piattaforma {
 public:
  std::optional<std::string> Apri(const std::string& programma) const override {
    return "questa build non avvia programmi di Windows: " + programma;
  }
  void Pausa(std::uint32_t ms) const override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

}  // namespace

const Piattaforma& PiattaformaDelProgramma() {
  static const PiattaformaPosix piattaforma;
  return piattaforma;
}

}  // namespace torvin::Manutenzione
