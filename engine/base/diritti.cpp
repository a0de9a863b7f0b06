#include "engine/base/diritti.h"

namespace torvin {

const Diritti& Diritti::Attuali() { return Sostituzione<Diritti>::Attuale(DirittiDelSistema); }

}  // namespace torvin
