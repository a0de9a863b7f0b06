#include "engine/base/canonico.h"

#include "engine/base/elenco.h"
#include "engine/base/elenco_win.h"
#include "engine/base/risorse_win.h"
#include "engine/base/unicode_win.h"

#include <windows.h>

namespace torvin::Elenco {

namespace {

// "\\?\C:\a" -> "C:\a", "\\?\UNC\srv\a" -> "\\srv\a".
std::wstring SenzaPrefisso(std::wstring p) {
  if (p.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + p.substr(8);
  if (p.rfind(L"\\\\?\\", 0) == 0) return p.substr(4);
  return p;
}

template <class Chiamata>
std::optional<std::wstring> Chiedi(Chiamata chiamata) {
  DWORD n = chiamata(nullptr, 0);
  for (int tentativi = 0; n != 0 && tentativi < 3; ++tentativi) {
    std::wstring testo(n, L'\0');
    const DWORD scritti = chiamata(testo.data(), n);
    if (scritti == 0) return std::nullopt;
    if (scritti < n) {
      testo.resize(scritti);
      return testo;
    }
    n = scritti;  // it grew meanwhile
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> Canonico(const std::string& percorso) {
  // "." and ".." and doubled separators as text first: a "\\?\" path is taken as it is written.
  const std::string completo = Completo(percorso);
  const std::wstring esteso = completo.empty() ? std::wstring() : Esteso(completo);
  if (esteso.empty()) return std::nullopt;
  UnicoHandle h(::CreateFileW(esteso.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (h) {
    const auto finale = Chiedi([&](wchar_t* b, DWORD n) {
      return ::GetFinalPathNameByHandleW(h.get(), b, n, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    });
    if (finale) return Stretto(SenzaPrefisso(*finale));
  }
  // Where the handle cannot say (some network shares), the long name of every step, of what is
  // there (wine gives one for a path that names nothing).
  if (::GetFileAttributesW(esteso.c_str()) == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  const auto lungo = Chiedi([&](wchar_t* b, DWORD n) { return ::GetLongPathNameW(esteso.c_str(), b, n); });
  if (!lungo) return std::nullopt;
  return Stretto(SenzaPrefisso(*lungo));
}

}  // namespace torvin::Elenco
