#include "engine/formato.h"

namespace torvin::Formato {

// No file dialog in the native build.
std::optional<std::string> ScegliFile(const std::string&, const std::string&, const std::string&, const std::string&) {
  return std::nullopt;
}

std::string SeparatoreData() { return "/"; }

}  // namespace torvin::Formato
