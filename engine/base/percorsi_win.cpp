#include "engine/base/percorsi.h"

#include <windows.h>

namespace torvin::Percorsi::dettaglio {

// A mapped drive, or a subst of a network path: the drive's type comes from the local device
// table, without a word to the server.
bool UnitaRemota(char lettera) {
  const wchar_t radice[] = {static_cast<wchar_t>(lettera), L':', L'\\', L'\0'};
  return ::GetDriveTypeW(radice) == DRIVE_REMOTE;
}

}  // namespace torvin::Percorsi::dettaglio
