#include "engine/base/percorsi.h"

namespace torvin::Percorsi::dettaglio {

// The native build has no drive letters.
bool UnitaRemota(char) { return false; }

}  // namespace torvin::Percorsi::dettaglio
