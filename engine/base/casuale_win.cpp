/*
 * Fills a buffer from BCryptGenRandom's system-preferred generator, and throws any failing status
 * as ErroreWindows.
 */
#include "engine/base/casuale.h"

#include "engine/base/errori_win.h"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>

namespace torvin {

void ByteCasuali(void* destinazione, std::size_t quanti) {
  auto* verso = static_cast<unsigned char*>(destinazione);
  while (quanti > 0) {
    // ULONG is 32 bits, so requests go in pieces of at most 2^30 bytes: 3 GiB takes three calls.
    const ULONG pezzo = static_cast<ULONG>(std::min<std::size_t>(quanti, 1u << 30));
    const NTSTATUS esito = ::BCryptGenRandom(nullptr, verso, pezzo, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(esito)) {
      throw ErroreWindows("la sorgente casuale del sistema non risponde", static_cast<DWORD>(esito));
    }
    verso += pezzo;
    quanti -= pezzo;
  }
}

}  // namespace torvin
