#include "engine/registro_sistema.h"

#include "engine/base/casuale.h"
#include "engine/base/unicode_win.h"

#include <windows.h>

namespace torvin::Registro::Sistema {

// A random GUID's 32 hexadecimal digits, from the system's random source.
std::string NuovoGuid() { return EsadecimaliCasuali(32); }

bool MancanteOVuoto(const std::string& percorso) {
  WIN32_FILE_ATTRIBUTE_DATA dati;
  if (!::GetFileAttributesExW(Largo(percorso).c_str(), GetFileExInfoStandard, &dati)) {
    const DWORD codice = ::GetLastError();
    return codice == ERROR_FILE_NOT_FOUND || codice == ERROR_PATH_NOT_FOUND;
  }
  return dati.nFileSizeHigh == 0 && dati.nFileSizeLow == 0;
}

}  // namespace torvin::Registro::Sistema
