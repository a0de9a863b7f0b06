#pragma once
// The Battery page: a quick reading from the system power status, cheap enough to poll, and a
// full card that adds what Windows keeps in WMI (voltage, rates, cycles, capacities, name), read
// through a hidden PowerShell.

#include "engine/base/json.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace torvin::Batteria {

// The fields of SYSTEM_POWER_STATUS that the readings use.
struct Alimentazione {
  std::uint8_t ACLineStatus = 255;
  std::uint8_t BatteryFlag = 255;
  std::uint8_t BatteryLifePercent = 255;
  std::uint8_t SystemStatusFlag = 0;
  std::uint32_t BatteryLifeTime = 0xFFFFFFFF;
};

// {"presente": false}, or {"presente", "carica", "collegato", "in_carica", "minuti"?, "risparmio_attivo"?}.
Json Viva();
// {"presente": false}, or {"presente", "percento", "collegato", "inCarica", "consumo", "minuti"? "tempo"?,
// "risparmio_attivo"?} and the WMI keys. Waits up to 20 s for PowerShell.
Json Scheda();
// Adds the WMI keys to the card.
void DatiWmi(Json& scheda);

// The same from given readings (`wmi` is asked only when there is a battery).
Json VivaDa(const std::optional<Alimentazione>& stato);
Json SchedaDa(const std::optional<Alimentazione>& stato, const std::function<std::string()>& wmi);
// Adds the WMI keys from the query's output ("key=value" lines).
void AggiungiWmi(Json& scheda, std::string_view uscita);

// ---- the platform ----

// GetSystemPowerStatus; none when the call fails.
std::optional<Alimentazione> StatoAlimentazione();
// The WMI query's standard output; "" when PowerShell is missing, fails or runs out of time.
std::string TestoWmi();

}  // namespace torvin::Batteria
