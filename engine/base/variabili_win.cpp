#include "engine/base/variabili.h"

#include "engine/base/unicode_win.h"

#include <windows.h>

namespace torvin {

std::optional<std::string> EspandiVariabili(std::string_view testo) {
  const std::wstring largo = Largo(testo);
  // The value may change between the two calls: try again while it keeps growing.
  for (DWORD misura = ::ExpandEnvironmentStringsW(largo.c_str(), nullptr, 0); misura > 0;) {
    std::wstring espanso(misura, L'\0');
    const DWORD scritti = ::ExpandEnvironmentStringsW(largo.c_str(), espanso.data(), misura);
    if (scritti == 0) break;
    if (scritti <= misura) {
      espanso.resize(scritti - 1);
      return Stretto(espanso);
    }
    misura = scritti;
  }
  return std::nullopt;
}

}  // namespace torvin
