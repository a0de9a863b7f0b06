/*
 * Answers Amministratore on Windows by building the built-in Administrators alias SID and asking
 * CheckTokenMembership whether the current token counts it as a member.
 */
#include "engine/base/diritti.h"

#include <windows.h>

namespace torvin {

namespace {

class DirittiDiWindows final : public Diritti {
 public:
  bool Amministratore() const override {
    SID_IDENTIFIER_AUTHORITY autorita = SECURITY_NT_AUTHORITY;
    PSID amministratori = nullptr;
    if (!::AllocateAndInitializeSid(&autorita, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                    &amministratori)) {
      return false;
    }
    BOOL membro = FALSE;
    // A null token means the calling thread's own; the SID is freed whether or not the check
    // succeeded.
    const BOOL riuscito = ::CheckTokenMembership(nullptr, amministratori, &membro);
    ::FreeSid(amministratori);
    return riuscito && membro;
  }
};

}  // namespace

const Diritti& DirittiDelSistema() {
  static const DirittiDiWindows diritti;
  return diritti;
}

}  // namespace torvin
