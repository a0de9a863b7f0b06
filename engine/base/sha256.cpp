/*
 * Turns digest bytes into lowercase hexadecimal, two digits per byte, high nibble first; e.g. 0x3A
 * gives "3a".
 */
#include "engine/base/sha256.h"

namespace torvin {

std::string Esadecimale(const unsigned char* byte, std::size_t n) {
  static const char cifre[] = "0123456789abcdef";
  std::string testo(n * 2, '0');
  for (std::size_t i = 0; i < n; ++i) {
    testo[2 * i] = cifre[byte[i] >> 4];
    testo[2 * i + 1] = cifre[byte[i] & 0xF];
  }
  return testo;
}

}  // namespace torvin
