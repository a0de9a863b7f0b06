#include "selfcheck/collaudo.h"
#include "selfcheck/ripristino.h"

#include "engine/base/errori_win.h"
#include "engine/base/risorse_win.h"
#include "engine/base/unicode_win.h"

#include <windows.h>

namespace torvin::Collaudo {

void FileDiMisura(const std::string& percorso, std::int64_t lunghezza) {
  UnicoHandle file(::CreateFileW(Largo(percorso).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) LanciaUltimoErrore("non riesco a creare " + percorso);
  LARGE_INTEGER posizione;
  posizione.QuadPart = lunghezza;
  if (!::SetFilePointerEx(file.get(), posizione, nullptr, FILE_BEGIN) || !::SetEndOfFile(file.get())) {
    LanciaUltimoErrore("non riesco a dare la misura a " + percorso);
  }
}

void ImpostaUltimaScrittura(const std::string& percorso, double secondiUnix) {
  UnicoHandle file(::CreateFileW(Largo(percorso).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) LanciaUltimoErrore("non riesco ad aprire " + percorso);
  const auto centinaiaNs = static_cast<std::uint64_t>(secondiUnix * 10000000.0) + 116444736000000000ULL;
  const FILETIME quando{static_cast<DWORD>(centinaiaNs & 0xFFFFFFFF), static_cast<DWORD>(centinaiaNs >> 32)};
  if (!::SetFileTime(file.get(), nullptr, nullptr, &quando)) LanciaUltimoErrore("non riesco a datare " + percorso);
}

bool Amministratore() {
  SID_IDENTIFIER_AUTHORITY autorita = SECURITY_NT_AUTHORITY;
  PSID amministratori = nullptr;
  if (!::AllocateAndInitializeSid(&autorita, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  &amministratori)) {
    return false;
  }
  BOOL membro = FALSE;
  const BOOL riuscito = ::CheckTokenMembership(nullptr, amministratori, &membro);
  ::FreeSid(amministratori);
  return riuscito && membro;
}

void TogliSeVuota(const std::string& cartella) { ::RemoveDirectoryW(Largo(cartella).c_str()); }

std::shared_ptr<void> ApriEsclusivo(const std::string& percorso) {
  // No sharing at all, so a second opener fails for as long as this handle lives; the system
  // closes it whenever the process ends, and the file goes with it.
  HANDLE h = ::CreateFileW(Largo(percorso).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  return std::shared_ptr<void>(h, [](void* aperto) { ::CloseHandle(aperto); });
}

}  // namespace torvin::Collaudo
