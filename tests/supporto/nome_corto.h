#pragma once
// A path's short (8.3) spelling, where the system gives one other than the path itself: Windows
// and wine make one for a long name; natively there is none.

#include <optional>
#include <string>

#ifdef _WIN32
#include "engine/base/unicode_win.h"

#include <windows.h>
#endif

namespace torvin::prova {

inline std::optional<std::string> NomeCorto(const std::string& percorso) {
#ifdef _WIN32
  std::wstring corto(32768, L'\0');
  const DWORD n = ::GetShortPathNameW(Largo(percorso).c_str(), corto.data(), static_cast<DWORD>(corto.size()));
  if (n == 0 || n >= corto.size()) return std::nullopt;
  corto.resize(n);
  std::string testo = Stretto(corto);
  if (testo == percorso) return std::nullopt;
  return testo;
#else
  (void)percorso;
  return std::nullopt;
#endif
}

}  // namespace torvin::prova
