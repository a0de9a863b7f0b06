/*
 * Turns a Windows error code into text. FormatMessageW gives the raw message with its inserts
 * untouched, RiempiInserti fills them, and trailing line breaks and blanks are trimmed.
 * TestoDiSistema and TestoDelModulo differ only in where the message is looked up.
 * MessaggioDiSistema, and through it ErroreWindows, falls back to the code in hexadecimal when no
 * text exists.
 */
#include "engine/base/errori_win.h"

#include "engine/base/errori.h"
#include "engine/base/unicode_win.h"

#include <cstdio>
#include <utility>

namespace torvin {

namespace {

std::optional<std::string> Testo(DWORD fonte, HMODULE modulo, DWORD codice, const std::vector<std::string>& inserti) {
  // Never filled by the system: it would read an argument list of whatever kinds the message
  // names, and a message with inserts read without one fails.
  wchar_t* testo = nullptr;
  const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | fonte, modulo, codice,
                                   0, reinterpret_cast<wchar_t*>(&testo), 0, nullptr);
  std::string messaggio;
  // The system-allocated buffer is converted only when the call returned characters, and it is
  // freed either way.
  if (n != 0 && testo) messaggio = Stretto(std::wstring_view(testo, n));
  ::LocalFree(testo);
  messaggio = RiempiInserti(messaggio, inserti);
  // Trimming comes after filling, so an insert dropped at the end leaves no blank behind.
  while (!messaggio.empty() && (messaggio.back() == '\n' || messaggio.back() == '\r' || messaggio.back() == ' ')) {
    messaggio.pop_back();
  }
  if (messaggio.empty()) return std::nullopt;
  return messaggio;
}

}  // namespace

std::optional<std::string> TestoDiSistema(DWORD codice, const std::vector<std::string>& inserti) {
  return Testo(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, codice, inserti);
}

std::optional<std::string> TestoDelModulo(HMODULE modulo, DWORD codice) {
  return Testo(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM, modulo, codice, {});
}

std::string MessaggioDiSistema(DWORD codice, const std::vector<std::string>& inserti) {
  if (auto testo = TestoDiSistema(codice, inserti)) return std::move(*testo);
  char buffer[32];
  // %08lX pads to eight hex digits, so code 5 gives "errore 0x00000005", which fits the 32-byte
  // buffer.
  std::snprintf(buffer, sizeof buffer, "errore 0x%08lX", static_cast<unsigned long>(codice));
  return buffer;
}

// An empty `cosa` gives the bare system message; otherwise the text is "cosa: message".
ErroreWindows::ErroreWindows(const std::string& cosa, DWORD codice)
    : std::runtime_error(cosa.empty() ? MessaggioDiSistema(codice) : cosa + ": " + MessaggioDiSistema(codice)),
      codice_(codice) {}

void LanciaUltimoErrore(const std::string& cosa) { throw ErroreWindows(cosa, ::GetLastError()); }

}  // namespace torvin
