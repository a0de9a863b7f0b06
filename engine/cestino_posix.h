#pragma once
// Native build only: lets a test act while the stand-in shell operation runs, the moment at
// which the routes hold no lock.

#include <functional>

namespace torvin::Cestino::Finto {

// Called at the start of every stand-in shell operation until replaced; empty to stop.
void DuranteOperazione(std::function<void()> azione);

}  // namespace torvin::Cestino::Finto
