#include "engine/base/casuale.h"

#include <vector>

namespace torvin {

std::string EsadecimaliCasuali(int quante) {
  static const char cifre[] = "0123456789abcdef";
  if (quante <= 0) return "";
  std::vector<unsigned char> byte((static_cast<std::size_t>(quante) + 1) / 2);
  ByteCasuali(byte.data(), byte.size());
  std::string testo;
  for (const unsigned char b : byte) {
    testo += cifre[b >> 4];
    testo += cifre[b & 0xF];
  }
  testo.resize(static_cast<std::size_t>(quante));
  return testo;
}

}  // namespace torvin
