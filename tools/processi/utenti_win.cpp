/*
 * Builds the process-to-user map on Windows from WTSEnumerateProcessesExW. The function is looked
 * up at run time in wtsapi32.dll, unless a test has put its own pair of functions in place through
 * SostituisciEnumerazione. PerPid turns each returned record into a Record carrying the
 * identifier's upper-case text and hands them to Mappa. NomeSid resolves each distinct identifier
 * through LookupAccountSidW.
 */
#include "tools/processi/utenti_win.h"

#include "engine/base/unicode.h"
#include "engine/base/unicode_win.h"
#include "tools/processi/utenti.h"

#include <sddl.h>

#include <utility>
#include <vector>

namespace torvin::Utenti {

namespace {

// On 64-bit builds the struct must match the published 64-byte record, since the enumeration
// buffer is read as an array of it.
static_assert(sizeof(void*) != 8 || sizeof(ProcessoWts) == 64, "ProcessoWts must keep WTS_PROCESS_INFO_EXW's layout");

Enumerazione DelSistema() {
  Enumerazione e;
  if (HMODULE wts = ::LoadLibraryExW(L"wtsapi32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    // Kept loaded for the life of the process, like a static import.
    e.Enumera = reinterpret_cast<FunzioneEnumera>(reinterpret_cast<void*>(::GetProcAddress(wts, "WTSEnumerateProcessesExW")));
    e.Libera = reinterpret_cast<FunzioneLibera>(reinterpret_cast<void*>(::GetProcAddress(wts, "WTSFreeMemoryExW")));
  }
  return e;
}

Enumerazione& Sostituta() {
  static Enumerazione sostituta;
  return sostituta;
}

// A replacement wins whenever its Enumera is set. The system's pair is resolved once, on the first
// call that needs it, and reused afterwards.
Enumerazione InUso() {
  if (Sostituta().Enumera) return Sostituta();
  static const Enumerazione sistema = DelSistema();
  return sistema;
}

// "S-1-5-21-…" in upper case; none when the identifier cannot be written.
std::optional<std::string> TestoSid(PSID sid) {
  wchar_t* testo = nullptr;
  if (!::ConvertSidToStringSidW(sid, &testo)) return std::nullopt;
  std::string risultato = Maiuscolo(Stretto(testo));
  ::LocalFree(testo);
  return risultato;
}

}  // namespace

// std::exchange hands back the previous pair. Putting in an empty pair restores the system's
// functions, because InUso then ignores the replacement.
Enumerazione SostituisciEnumerazione(Enumerazione sostituta) { return std::exchange(Sostituta(), sostituta); }

std::map<int, std::string> PerPid() {
  const Enumerazione e = InUso();
  if (!e.Enumera || !e.Libera) return {};
  DWORD livello = LivelloProcessiEx;
  LPWSTR buffer = nullptr;
  DWORD numero = 0;
  // A null buffer is treated like a failed call, so nothing needs freeing on that path.
  if (!e.Enumera(nullptr /* WTS_CURRENT_SERVER_HANDLE */, &livello, OgniSessione, &buffer, &numero) || !buffer) return {};

  std::vector<Record> record;
  try {
    const auto* processi = reinterpret_cast<const ProcessoWts*>(buffer);
    record.reserve(numero);
    for (DWORD i = 0; i < numero; ++i) {
      const ProcessoWts& p = processi[i];
      Record r{p.SessionId, static_cast<int>(p.ProcessId), std::nullopt};
      if (p.pUserSid) {
        r.Sid = TestoSid(p.pUserSid);
        // A record whose identifier cannot be written as text is dropped. A record with no
        // identifier at all is kept, because Mappa may still name it "sistema".
        if (!r.Sid) continue;
      }
      record.push_back(std::move(r));
    }
  } catch (...) {
    // The records read so far still count.
  }
  // Once the enumeration has succeeded the buffer is freed on every path, including after an
  // exception, before any name is looked up.
  e.Libera(TipoProcessiLivello1, buffer, numero);
  return Mappa(record, [](const std::string& sid) { return NomeSid(sid); });
}

std::string NomeSid(std::string_view sid) {
  if (auto noto = NomeNoto(sid)) return *noto;
  PSID binario = nullptr;
  if (!::ConvertStringSidToSidW(Largo(sid).c_str(), &binario)) return {};
  std::wstring nome(64, L'\0'), dominio(64, L'\0');
  SID_NAME_USE uso;
  bool trovato = false;
  // There are at most two attempts. When the buffers are too small, the call reports the needed
  // sizes and the second attempt uses them; any other error stops at once.
  for (int tentativo = 0; tentativo < 2 && !trovato; ++tentativo) {
    DWORD n = static_cast<DWORD>(nome.size()), d = static_cast<DWORD>(dominio.size());
    if (::LookupAccountSidW(nullptr, binario, nome.data(), &n, dominio.data(), &d, &uso)) {
      nome.resize(n);
      dominio.resize(d);
      trovato = true;
    } else if (::GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
      nome.resize(n);
      dominio.resize(d);
    } else {
      break;
    }
  }
  ::LocalFree(binario);
  if (!trovato) return {};
  // The domain is joined and then stripped again by SenzaDominio, so only the account name is
  // returned.
  const std::wstring account = dominio.empty() ? nome : dominio + L"\\" + nome;
  return SenzaDominio(Stretto(account));
}

}  // namespace torvin::Utenti
