/*
 * Reports the running program's full path, its folder and its command-line arguments, each taken
 * from the system's wide strings. CartellaEseguibile builds on PercorsoEseguibile.
 */
#include "engine/base/eseguibile_win.h"

#include "engine/base/unicode_win.h"

#include <windows.h>
#include <shellapi.h>

#include <memory>

namespace torvin {

std::wstring PercorsoEseguibile() {
  // Long-path aware: the buffer grows until the whole path fits.
  std::wstring percorso(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, percorso.data(), static_cast<DWORD>(percorso.size()));
    if (n == 0) return {};
    // A truncated result fills the whole buffer, so only n below the size means the path fit. The
    // buffer doubles from 260 characters, and the path is given up as empty after a try at 32768
    // or more.
    if (n < percorso.size()) {
      percorso.resize(n);
      return percorso;
    }
    if (percorso.size() >= 32768) return {};
    percorso.resize(percorso.size() * 2);
  }
}

std::wstring CartellaEseguibile() {
  std::wstring percorso = PercorsoEseguibile();
  // Either separator counts: "C:\a\b.exe" gives "C:\a".
  const auto taglio = percorso.find_last_of(L"\\/");
  return taglio == std::wstring::npos ? std::wstring() : percorso.substr(0, taglio);
}

std::vector<std::string> ArgomentiDelProcesso() {
  struct Libera {
    void operator()(wchar_t** argomenti) const { ::LocalFree(argomenti); }
  };
  int quanti = 0;
  // The array is freed with LocalFree when the pointer leaves scope, on every return.
  const std::unique_ptr<wchar_t*, Libera> argomenti(::CommandLineToArgvW(::GetCommandLineW(), &quanti));
  std::vector<std::string> parti;
  if (!argomenti) return parti;
  // Starting at 1 skips the program's name.
  for (int i = 1; i < quanti; ++i) parti.push_back(Stretto(argomenti.get()[i]));
  return parti;
}

}  // namespace torvin
