#include "host/api/api.h"

namespace torvin {

// A native build carries no version resource.
std::optional<std::vector<int>> VersioneDelProgramma() { return std::nullopt; }

}  // namespace torvin
