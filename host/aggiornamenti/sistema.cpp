#include "host/aggiornamenti/sistema.h"

#include "host/api/api.h"

#include <atomic>

namespace torvin::Aggiornamenti {

namespace {

std::atomic<const Sistema*>& InUso() {
  static std::atomic<const Sistema*> sistema{nullptr};
  return sistema;
}

}  // namespace

const Sistema& Sistema::Attuale() {
  const Sistema* sostituto = InUso().load();
  return sostituto ? *sostituto : SistemaDelComputer();
}

SistemaSostituito::SistemaSostituito(const Sistema& sostituto) : precedente_(InUso().exchange(&sostituto)) {}

SistemaSostituito::~SistemaSostituito() { InUso().store(precedente_); }

std::string AgenteUtente() { return "TorvinLustrex/" + Api::VersioneAttuale(); }

}  // namespace torvin::Aggiornamenti
