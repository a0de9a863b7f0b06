#pragma once
// Windows error codes become readable messages here, once.

#include <windows.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace torvin {

// The system's text for a Win32 error or HRESULT, without the trailing line break; none when
// the system has none. Its inserts ("%1") take the caller's values in order; one the caller has
// no value for is left out (RiempiInserti).
std::optional<std::string> TestoDiSistema(DWORD codice, const std::vector<std::string>& inserti = {});
// The same, looked up first in a module's own message table (WinHTTP keeps its codes there).
std::optional<std::string> TestoDelModulo(HMODULE modulo, DWORD codice);

// TestoDiSistema, or "errore 0x…" when the system has none.
std::string MessaggioDiSistema(DWORD codice, const std::vector<std::string>& inserti = {});

// A failed Windows call, keeping its code for whoever needs to tell causes apart.
class ErroreWindows : public std::runtime_error {
 public:
  ErroreWindows(const std::string& cosa, DWORD codice);
  DWORD Codice() const noexcept { return codice_; }

 private:
  DWORD codice_;
};

// Throws ErroreWindows for GetLastError() with `cosa` as context.
[[noreturn]] void LanciaUltimoErrore(const std::string& cosa);

}  // namespace torvin
