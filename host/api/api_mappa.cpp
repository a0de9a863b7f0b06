// The disk map and the program icons: each route hands its body to one tool and answers what it
// gives.

#include "host/api/api.h"

#include "tools/icone/icone.h"

namespace torvin {

Risposta Api::MappaCartella(const Json& corpo) {
  auto [risposta, stato] =
      mappa_.Cartella(LeggiTesto(corpo, "path").value_or("~"), LeggiSiNo(corpo, "force"));
  return {std::move(risposta), stato};
}

Risposta Api::Icona(const Json& corpo) {
  Json risposta = Json::object();
  risposta["icon"] = Icone::IconaPng(LeggiTesto(corpo, "key").value_or(""));
  return {std::move(risposta), 200};
}

Risposta Api::IconePer(const Json& corpo) {
  const auto chiavi = LeggiTesti(corpo, "keys");
  if (!chiavi) return RifiutoLista("keys");
  Json risposta = Json::object();
  risposta["icons"] = Icone::IconePer(*chiavi);
  return {std::move(risposta), 200};
}

}  // namespace torvin
