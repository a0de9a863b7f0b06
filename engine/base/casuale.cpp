#include "engine/base/casuale.h"

#include <random>

namespace torvin {

std::string EsadecimaliCasuali(int quante) {
  static const char cifre[] = "0123456789abcdef";
  std::random_device sorgente;
  std::string testo;
  while (static_cast<int>(testo.size()) < quante) {
    unsigned valore = sorgente();
    for (int i = 0; i < 8 && static_cast<int>(testo.size()) < quante; ++i, valore >>= 4) testo += cifre[valore & 0xF];
  }
  return testo;
}

}  // namespace torvin
