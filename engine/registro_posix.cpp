/*
 * Builds a 32-character lowercase hexadecimal text from std::random_device draws, eight digits per
 * draw, lowest four bits first.
 */
#include "engine/registro_sistema.h"

#include <random>

namespace torvin::Registro::Sistema {

std::string NuovoGuid() {
  static const char cifre[] = "0123456789abcdef";
  std::random_device caso;
  std::string testo;
  while (testo.size() < 32) {
    unsigned v = caso();
    for (int i = 0; i < 8; ++i, v >>= 4) testo.push_back(cifre[v & 0xF]);
  }
  return testo;
}

}  // namespace torvin::Registro::Sistema
