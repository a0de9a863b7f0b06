#include "host/api/api.h"

namespace torvin {

// A native build carries no version resource: it reports the version the build was made for.
std::optional<std::vector<int>> VersioneDelProgramma() { return std::vector<int>{TORVIN_VERSIONE}; }

std::optional<std::vector<int>> VersioneDelFile(const std::string&) { return std::nullopt; }

}  // namespace torvin
