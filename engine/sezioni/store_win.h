#pragma once
// The current user's Store packages, through the WinRT package manager.

#include "engine/sezioni/programmi.h"

#include <string>
#include <vector>

namespace torvin::Programmi::Store {

// Every package of the current user, in the package manager's order; a package whose name or
// version cannot be read is left out. Throws when the package manager cannot be reached.
std::vector<Pacchetto> Pacchetti();

// Whether the current user has a package of the family; throws when it cannot be asked.
bool HaPacchetto(const std::string& famiglia);

}  // namespace torvin::Programmi::Store
