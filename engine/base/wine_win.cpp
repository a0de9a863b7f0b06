/*
 * Reaches wine's own exports by looking them up at run time in already loaded modules. FunzioneDi
 * yields null when the module or export is absent, so outside wine the path conversions return
 * none. A string wine returns is copied, then freed from the process heap.
 */
#include "engine/base/wine_win.h"

#include "engine/base/unicode_win.h"

#include <windows.h>

namespace torvin {

namespace {

template <typename F>
F FunzioneDi(const wchar_t* modulo, const char* nome) {
  const HMODULE m = ::GetModuleHandleW(modulo);
  return m ? reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(m, nome))) : nullptr;
}

}  // namespace

bool SottoWine() { return FunzioneDi<const char*(CDECL*)()>(L"ntdll.dll", "wine_get_version") != nullptr; }

std::optional<std::string> PercorsoLinux(const std::wstring& windows) {
  // Both allocate from the process heap, which the caller frees.
  const auto converti = FunzioneDi<char*(CDECL*)(LPCWSTR)>(L"kernel32.dll", "wine_get_unix_file_name");
  if (!converti) return std::nullopt;
  char* unix = converti(windows.c_str());
  if (!unix) return std::nullopt;
  std::string percorso(unix);
  ::HeapFree(::GetProcessHeap(), 0, unix);
  return percorso;
}

std::optional<std::wstring> PercorsoWindows(const std::string& unix) {
  const auto converti = FunzioneDi<WCHAR*(CDECL*)(LPCSTR)>(L"kernel32.dll", "wine_get_dos_file_name");
  if (!converti) return std::nullopt;
  WCHAR* windows = converti(unix.c_str());
  if (!windows) return std::nullopt;
  std::wstring percorso(windows);
  ::HeapFree(::GetProcessHeap(), 0, windows);
  return percorso;
}

std::string VariabileAmbiente(const wchar_t* nome) {
  const DWORD n = ::GetEnvironmentVariableW(nome, nullptr, 0);
  if (n == 0) return {};
  std::wstring valore(n, L'\0');
  const DWORD scritti = ::GetEnvironmentVariableW(nome, valore.data(), n);
  // A fitting value returns its length without the terminator, below n; a value that grew after
  // the first call returns a larger size and is left empty.
  valore.resize(scritti < n ? scritti : 0);
  return Stretto(valore);
}

}  // namespace torvin
