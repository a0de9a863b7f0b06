// The tweaks: a body with a "chiave" changes one, any other body asks for them all.

#include "host/api/api.h"

#include "tools/regolazioni/regolazioni.h"

namespace torvin {

Risposta Api::Regolazioni(const Json& corpo) {
  const Json* chiave = LeggiValore(corpo, "chiave");
  if (chiave && !chiave->is_null()) {
    return Delega(torvin::Regolazioni::Applica(LeggiTesto(corpo, "chiave").value_or(""), LeggiValore(corpo, "valore")));
  }
  return {torvin::Regolazioni::Stato(), 200};
}

}  // namespace torvin
