// The native build's stand-in battery: $TORVIN_MACCHINA/batteria.json, laid out as
//   {"alimentazione": {"ACLineStatus": 1, "BatteryFlag": 8, "BatteryLifePercent": 76,
//                      "SystemStatusFlag": 0, "BatteryLifeTime": 7500},
//    "wmi": "tensione=12100\ncarica=0\n..."}
// without which the machine is a desktop whose power status cannot be read.

#include "tools/batteria/batteria.h"

#include "engine/base/file.h"
#include "engine/base/percorsi.h"

#include <cstdlib>

namespace torvin::Batteria {

namespace {

Json Macchina() {
  const char* macchina = std::getenv("TORVIN_MACCHINA");
  if (!macchina || !*macchina) return Json::object();
  const auto testo = File::Leggi(Percorsi::Unisci(macchina, "batteria.json"));
  auto letto = testo ? ProvaLeggiJson(*testo) : std::nullopt;
  return letto && letto->is_object() ? std::move(*letto) : Json::object();
}

}  // namespace

std::optional<Alimentazione> StatoAlimentazione() {
  const Json macchina = Macchina();
  const auto a = macchina.find("alimentazione");
  if (a == macchina.end() || !a->is_object()) return std::nullopt;
  Alimentazione s;
  s.ACLineStatus = a->value("ACLineStatus", s.ACLineStatus);
  s.BatteryFlag = a->value("BatteryFlag", s.BatteryFlag);
  s.BatteryLifePercent = a->value("BatteryLifePercent", s.BatteryLifePercent);
  s.SystemStatusFlag = a->value("SystemStatusFlag", s.SystemStatusFlag);
  s.BatteryLifeTime = a->value("BatteryLifeTime", s.BatteryLifeTime);
  return s;
}

std::string TestoWmi() { return MembroTesto(Macchina(), "wmi").value_or(""); }

}  // namespace torvin::Batteria
