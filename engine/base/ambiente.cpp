#include "engine/base/ambiente.h"

namespace torvin {

const Ambiente& Ambiente::Attuale() { return Sostituzione<Ambiente>::Attuale(AmbienteDelSistema); }

}  // namespace torvin
