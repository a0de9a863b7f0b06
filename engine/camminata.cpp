#include "engine/camminata.h"

#include "engine/formato.h"
#include "engine/percorsi.h"

#include <algorithm>

namespace torvin {

void Camminata::Errore(const std::string& cartella) {
  ++errori_;
  std::string madre = Percorsi::Madre(cartella);
  if (madre.empty()) madre = cartella;  // a drive root counts for itself
  const auto [posto, nuovo] = indice_.try_emplace(madre, perCartella_.size());
  if (nuovo) {
    perCartella_.emplace_back(madre, 1);
  } else {
    ++perCartella_[posto->second].second;
  }
}

std::vector<std::pair<std::string, int>> Camminata::Peggiori(int n) const {
  std::vector<std::pair<std::string, int>> ordinate = perCartella_;
  std::stable_sort(ordinate.begin(), ordinate.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  if (n < 0) n = 0;
  if (ordinate.size() > static_cast<std::size_t>(n)) ordinate.resize(static_cast<std::size_t>(n));
  for (auto& [cartella, conta] : ordinate) cartella = Formato::Tilde(cartella);
  return ordinate;
}

}  // namespace torvin
