#include "engine/base/casuale.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace torvin {

void ByteCasuali(void* destinazione, std::size_t quanti) {
  auto* verso = static_cast<unsigned char*>(destinazione);
  while (quanti > 0) {
    // Large requests may come back in pieces, and a signal may cut one short.
    const ssize_t n = ::getrandom(verso, quanti, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("la sorgente casuale del sistema non risponde: ") + std::strerror(errno));
    }
    verso += n;
    quanti -= static_cast<std::size_t>(n);
  }
}

}  // namespace torvin
