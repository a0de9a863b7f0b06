#pragma once
// The program's data folder, where it keeps its own files.

#include <string>

namespace torvin::Registro {

// "TorvinLustrex" in the user's local application data; created by its first writer.
std::string CartellaDati();

}  // namespace torvin::Registro
