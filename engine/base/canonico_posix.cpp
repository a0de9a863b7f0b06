/*
 * Resolves a path with realpath, which follows every link and needs every step to exist; any
 * failure gives none.
 */
#include "engine/base/canonico.h"

#include <climits>
#include <cstdlib>
#include <memory>

namespace torvin::Elenco {

std::optional<std::string> Canonico(const std::string& percorso) {
  if (percorso.empty()) return std::nullopt;
  const std::unique_ptr<char, decltype(&std::free)> reale(::realpath(percorso.c_str(), nullptr), &std::free);
  if (!reale) return std::nullopt;
  return std::string(reale.get());
}

}  // namespace torvin::Elenco
