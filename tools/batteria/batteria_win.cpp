// The power status from the system, and the WMI battery classes through a hidden PowerShell.

#include "tools/batteria/batteria.h"

#include "tools/esecuzione/esecuzione.h"

#include <windows.h>

namespace torvin::Batteria {

namespace {

// The fourth byte, battery saver: "SystemStatusFlag" in the Windows SDK, still "Reserved1" in
// mingw-w64's headers.
template <typename Stato>
BYTE Risparmio(const Stato& s) {
  if constexpr (requires { s.SystemStatusFlag; }) {
    return s.SystemStatusFlag;
  } else {
    return s.Reserved1;
  }
}

}  // namespace

std::optional<Alimentazione> StatoAlimentazione() {
  SYSTEM_POWER_STATUS stato{};
  if (!::GetSystemPowerStatus(&stato)) return std::nullopt;
  return Alimentazione{stato.ACLineStatus, stato.BatteryFlag, stato.BatteryLifePercent, Risparmio(stato),
                       stato.BatteryLifeTime};
}

std::string TestoWmi() {
  // One line per key even when an instance or property is missing ("key=" alone).
  static constexpr const char* Comando =
      "-NoProfile -ExecutionPolicy Bypass -Command \"[Console]::OutputEncoding = [Text.Encoding]::UTF8; "
      "$s = Get-CimInstance -Namespace root\\wmi -ClassName BatteryStatus -ErrorAction SilentlyContinue | Select-Object -First 1; "
      "$d = Get-CimInstance -Namespace root\\wmi -ClassName BatteryStaticData -ErrorAction SilentlyContinue | Select-Object -First 1; "
      "$f = Get-CimInstance -Namespace root\\wmi -ClassName BatteryFullChargedCapacity -ErrorAction SilentlyContinue | Select-Object -First 1; "
      "'tensione=' + $s.Voltage; 'carica=' + $s.ChargeRate; 'scarica=' + $s.DischargeRate; "
      "'cicli=' + $d.CycleCount; 'progetto=' + $d.DesignedCapacity; 'piena=' + $f.FullChargedCapacity; "
      "'nome=' + $d.DeviceName\"";
  return PowerShell(Comando).first;
}

}  // namespace torvin::Batteria
