#pragma once
// The "\\?\" form of a path at the Windows call, so that paths longer than MAX_PATH are reached
// whatever the machine's long-path setting.

#include <string>
#include <string_view>

namespace torvin::Elenco {

// "C:\a" -> "\\?\C:\a", "\\srv\share\a" -> "\\?\UNC\srv\share\a"; a relative path is made full
// first; "/" becomes "\", since the system no longer rewrites a "\\?\" path.
std::wstring Esteso(std::string_view percorso);

struct Identita;
// The identity of what an open handle reaches, as every listing here reports identities.
Identita IdentitaDelHandle(void* handle);

}  // namespace torvin::Elenco
