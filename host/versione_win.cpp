/*
 * Reads a file's fixed version block through the Windows version API and returns four numbers: the
 * high and low 16 bits of the most significant field, then the same for the least significant one.
 * The running program's version is that same read on the executable's own path, so it is absent
 * whenever the executable carries no version block.
 */
#include "host/api/api.h"

#include "engine/base/unicode_win.h"

#include <windows.h>

#include <vector>

namespace torvin {

std::optional<std::vector<int>> VersioneDelFile(const std::string& percorso) {
  const std::wstring largo = Largo(percorso);
  DWORD ignorato = 0;
  const DWORD dimensione = ::GetFileVersionInfoSizeW(largo.c_str(), &ignorato);
  if (dimensione == 0) return std::nullopt;
  std::vector<unsigned char> dati(dimensione);
  if (!::GetFileVersionInfoW(largo.c_str(), 0, dimensione, dati.data())) return std::nullopt;
  VS_FIXEDFILEINFO* info = nullptr;
  UINT lunghezza = 0;
  if (!::VerQueryValueW(dati.data(), L"\\", reinterpret_cast<void**>(&info), &lunghezza) || !info ||
      lunghezza < sizeof(VS_FIXEDFILEINFO)) {
    return std::nullopt;
  }
  return std::vector<int>{static_cast<int>(HIWORD(info->dwFileVersionMS)), static_cast<int>(LOWORD(info->dwFileVersionMS)),
                          static_cast<int>(HIWORD(info->dwFileVersionLS)), static_cast<int>(LOWORD(info->dwFileVersionLS))};
}

std::optional<std::vector<int>> VersioneDelProgramma() {
  wchar_t percorso[MAX_PATH * 4];
  const DWORD n = ::GetModuleFileNameW(nullptr, percorso, static_cast<DWORD>(std::size(percorso)));
  // GetModuleFileNameW returns the buffer size when the path was cut off, so n equal to the size
  // yields no version rather than a read on a truncated path.
  if (n == 0 || n >= std::size(percorso)) return std::nullopt;
  return VersioneDelFile(Stretto(std::wstring_view(percorso, n)));
}

}  // namespace torvin
