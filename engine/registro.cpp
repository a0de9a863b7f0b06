#include "engine/registro.h"

#include "engine/ambiente.h"
#include "engine/percorsi.h"

namespace torvin::Registro {

std::string CartellaDati() {
  return Percorsi::Unisci(Ambiente::Attuale().Cartella(CartellaNota::DatiLocali), "TorvinLustrex");
}

}  // namespace torvin::Registro
