#include "tools/icone/icone.h"

namespace torvin::Icone {

// The native build has no shell to ask for a file's icon.
std::string IconaInPng(const std::string&) { return {}; }

}  // namespace torvin::Icone
