#include "engine/base/errori_win.h"

#include "engine/base/unicode_win.h"

#include <cstdio>
#include <utility>

namespace torvin {

std::optional<std::string> TestoDiSistema(DWORD codice) {
  wchar_t* testo = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, codice,
      0, reinterpret_cast<wchar_t*>(&testo), 0, nullptr);
  std::string messaggio;
  if (n != 0 && testo) {
    messaggio = Stretto(std::wstring_view(testo, n));
    ::LocalFree(testo);
    while (!messaggio.empty() && (messaggio.back() == '\n' || messaggio.back() == '\r' || messaggio.back() == ' ')) {
      messaggio.pop_back();
    }
  }
  if (messaggio.empty()) return std::nullopt;
  return messaggio;
}

std::string MessaggioDiSistema(DWORD codice) {
  if (auto testo = TestoDiSistema(codice)) return std::move(*testo);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "errore 0x%08lX", static_cast<unsigned long>(codice));
  return buffer;
}

ErroreWindows::ErroreWindows(const std::string& cosa, DWORD codice)
    : std::runtime_error(cosa.empty() ? MessaggioDiSistema(codice) : cosa + ": " + MessaggioDiSistema(codice)),
      codice_(codice) {}

void LanciaUltimoErrore(const std::string& cosa) { throw ErroreWindows(cosa, ::GetLastError()); }

}  // namespace torvin
