/*
 * Makes random hexadecimal text of the asked length by drawing enough bytes and trimming: 5 digits
 * take 3 bytes.
 */
#include "engine/base/casuale.h"

#include "engine/base/sha256.h"

#include <vector>

namespace torvin {

std::string EsadecimaliCasuali(int quante) {
  if (quante <= 0) return "";
  std::vector<unsigned char> byte((static_cast<std::size_t>(quante) + 1) / 2);
  ByteCasuali(byte.data(), byte.size());
  std::string testo = Esadecimale(byte.data(), byte.size());
  testo.resize(static_cast<std::size_t>(quante));
  return testo;
}

}  // namespace torvin
