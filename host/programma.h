#pragma once
// Chooses the program's mode from its command line and returns the process exit code.

#include <string>
#include <vector>

namespace torvin::Programma {

int Main(const std::vector<std::string>& argomenti);

}  // namespace torvin::Programma
