/*
 * Builds the journal's GUID text on Windows: the system's own GUID when it can make one, random
 * bytes otherwise, printed as 32 hexadecimal digits.
 */
#include "engine/registro_sistema.h"

#include <windows.h>

#include <objbase.h>

#include <cstdio>
#include <random>

namespace torvin::Registro::Sistema {

std::string NuovoGuid() {
  GUID g;
  // If the system refuses, every field is filled from std::random_device instead, so the caller
  // still gets 32 digits.
  if (FAILED(::CoCreateGuid(&g))) {
    std::random_device caso;
    g.Data1 = caso();
    g.Data2 = static_cast<unsigned short>(caso());
    g.Data3 = static_cast<unsigned short>(caso());
    for (auto& b : g.Data4) b = static_cast<unsigned char>(caso());
  }
  // The widths 8+4+4+8×2 add up to exactly 32 digits, plus the terminating null.
  char testo[33];
  std::snprintf(testo, sizeof testo, "%08lx%04x%04x%02x%02x%02x%02x%02x%02x%02x%02x", static_cast<unsigned long>(g.Data1),
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                g.Data4[7]);
  return testo;
}

}  // namespace torvin::Registro::Sistema
