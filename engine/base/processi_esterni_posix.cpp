// The native build has no elevation and runs no Windows programs: its stand-in answers as a user
// who refuses the approval prompt, so the callers' refusal paths run natively too.

#include "engine/base/processi_esterni.h"

#include <stdexcept>

namespace torvin::Esecuzione {

namespace {

class SistemaPosix final : public Sistema {
 public:
  EsitoElevato Elevato(const std::string&, const std::string&, std::uint32_t) const override {
    return {false, false, 1223, "elevazione non disponibile in questa build"};
  }
  EsitoProcesso Nascosto(const std::string& programma, const std::string&, std::uint32_t) const override {
    throw std::runtime_error("questa build non avvia programmi di Windows: " + programma);
  }
};

}  // namespace

std::uint64_t AvvioDelSistema() { return 0; }

const Sistema& SistemaDelProgramma() {
  static const SistemaPosix sistema;
  return sistema;
}

}  // namespace torvin::Esecuzione
