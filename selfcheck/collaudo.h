#pragma once
// The built-in self-test of --collaudo.

#include <string>

namespace torvin::Collaudo {

// Runs every check, writes the report and returns the exit code: 0 when all passed, else 1.
int Esegui(const std::string& report);

}  // namespace torvin::Collaudo
