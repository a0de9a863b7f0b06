/*
 * Expands each %NAME% whose variable getenv finds; every other byte is copied unchanged, and the
 * result is never none.
 */
#include "engine/base/variabili.h"

#include <cstdlib>

namespace torvin {

std::optional<std::string> EspandiVariabili(std::string_view testo) {
  std::string uscita;
  for (std::size_t i = 0; i < testo.size();) {
    const auto fine = testo[i] == '%' ? testo.find('%', i + 1) : std::string_view::npos;
    const char* valore =
        fine != std::string_view::npos ? std::getenv(std::string(testo.substr(i + 1, fine - i - 1)).c_str()) : nullptr;
    if (valore) {
      uscita += valore;
      i = fine + 1;
    } else {
      // An unset name copies only its '%', so its closing '%' can open the next name: "%A%B%" with
      // only B set gives "%A" then B's value.
      uscita.push_back(testo[i++]);
    }
  }
  return uscita;
}

}  // namespace torvin
