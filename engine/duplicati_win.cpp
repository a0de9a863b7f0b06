/*
 * Gives a file's volume serial number, 64-bit file index and link count, the Windows counterpart
 * of device and inode; any failure to open or query yields an empty identity.
 */
#include "engine/duplicati.h"

#include "engine/elenco_win.h"
#include "engine/risorse_win.h"

#include <windows.h>

namespace torvin::Scansione {

Identita IdentitaFile(const std::string& percorso) {
  const std::wstring esteso = Elenco::Esteso(percorso);
  if (esteso.empty()) return {};
  UnicoHandle h(::CreateFileW(esteso.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) return {};
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h.get(), &info)) return {};
  // The index's high and low halves join into one 64-bit value.
  return {true, info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
          static_cast<int>(info.nNumberOfLinks)};
}

}  // namespace torvin::Scansione
