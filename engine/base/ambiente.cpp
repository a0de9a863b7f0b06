#include "engine/base/ambiente.h"

#include <atomic>

namespace torvin {

namespace {
std::atomic<const Ambiente*> sostituto{nullptr};
}

const Ambiente& Ambiente::Attuale() {
  const Ambiente* a = sostituto.load();
  return a ? *a : AmbienteDelSistema();
}

AmbienteSostituito::AmbienteSostituito(const Ambiente& nuovo) : precedente_(sostituto.exchange(&nuovo)) {}

AmbienteSostituito::~AmbienteSostituito() { sostituto.store(precedente_); }

}  // namespace torvin
