#pragma once
// Program entry with the window's services chosen by the caller (tests use stand-ins).

#include "host/finestra_win.h"

#include <string>
#include <vector>

namespace torvin::Programma {

int Main(const std::vector<std::string>& argomenti, const Finestra::Servizi& servizi);

}  // namespace torvin::Programma
