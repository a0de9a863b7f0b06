#include "engine/elenco.h"

#include "engine/percorsi.h"
#include "engine/unicode.h"

namespace torvin::Elenco {

namespace {

// Length of the root at the start of a path ("C:\" 3, "/" 1, "\\srv\share\" up to its end).
std::size_t LunghezzaRadice(std::string_view p) {
  using Percorsi::Separatore;
  if (p.size() >= 2 && p[1] == ':') return (p.size() >= 3 && Separatore(p[2])) ? 3 : 2;
  if (p.size() >= 2 && Separatore(p[0]) && Separatore(p[1])) {
    // \\server\share\ and \\?\C:\ : the root ends after the second component.
    int componenti = 0;
    for (std::size_t i = 2; i < p.size(); ++i) {
      if (Separatore(p[i]) && ++componenti == 2) return i + 1;
    }
    return p.size();
  }
  return (!p.empty() && Separatore(p[0])) ? 1 : 0;
}

}  // namespace

std::string SenzaSeparatoriFinali(std::string_view percorso) {
  const std::size_t radice = LunghezzaRadice(percorso);
  while (percorso.size() > radice && Percorsi::Separatore(percorso.back())) percorso.remove_suffix(1);
  return std::string(percorso);
}

bool Dentro(std::string_view percorso, std::string_view cartella) {
  if (cartella.empty()) return false;
  const std::size_t n = PrefissoIC(percorso, cartella);
  if (n == std::string_view::npos || n >= percorso.size()) return false;
  return Percorsi::Separatore(percorso[n]) || Percorsi::Separatore(cartella.back());
}

}  // namespace torvin::Elenco
