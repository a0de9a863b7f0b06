#pragma once
// What a program under wine can learn that Windows has no call for: that it runs under wine, and
// the Unix path of a Windows path and back (wine's own exports, found at run time). Outside wine
// each answers "no" or none.

#include <optional>
#include <string>

namespace torvin {

// True when the program runs under wine (ntdll exports wine_get_version).
bool SottoWine();

// The Linux path wine gives a Windows path, and the reverse; none outside wine or when it has none.
// The Windows path's folder must exist; the Linux path need not.
std::optional<std::string> PercorsoLinux(const std::wstring& windows);
std::optional<std::wstring> PercorsoWindows(const std::string& unix);

// A variable of the process's environment (under wine, the Unix environment it started with);
// empty when unset.
std::string VariabileAmbiente(const wchar_t* nome);

}  // namespace torvin
