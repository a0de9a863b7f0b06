/*
 * Gives the executable's folder as UTF-8, narrowed from its wide path.
 */
#include "tools/rete/intervalli.h"

#include "engine/base/unicode_win.h"
#include "engine/base/eseguibile_win.h"

namespace torvin::Intervalli {

std::string CartellaProgramma() { return Stretto(CartellaEseguibile()); }

}  // namespace torvin::Intervalli
