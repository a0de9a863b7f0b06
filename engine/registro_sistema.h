#pragma once
// What the journal asks of the system besides whole-file reads and writes.

#include <string>

namespace torvin::Registro::Sistema {

// A new random GUID as 32 lower-case hexadecimal digits, without separators.
std::string NuovoGuid();

}  // namespace torvin::Registro::Sistema
