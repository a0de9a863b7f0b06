#pragma once
// The native build has no shell: what the routes ask of it is recorded here for tests.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace torvin::ShellFinta {

// ("apri", path) for a path opened, (program, arguments) for a program started, in order.
std::vector<std::pair<std::string, std::string>>& Richieste();
// When set, opening fails with this message.
std::optional<std::string>& Errore();

}  // namespace torvin::ShellFinta
