// The tweaks: a body with a "chiave" changes one, any other body asks for them all.

#include "host/api/api.h"

#include "tools/regolazioni/regolazioni.h"

namespace torvin {

Risposta Api::Regolazioni(const Json& corpo) {
  const auto chiave = corpo.is_object() ? corpo.find("chiave") : corpo.end();
  if (corpo.is_object() && chiave != corpo.end() && !chiave->is_null()) {
    const auto valore = corpo.find("valore");
    return Delega(torvin::Regolazioni::Applica(chiave->is_string() ? chiave->get_ref<const std::string&>() : std::string(),
                                                   valore != corpo.end() ? &*valore : nullptr));
  }
  return {torvin::Regolazioni::Stato(), 200};
}

}  // namespace torvin
