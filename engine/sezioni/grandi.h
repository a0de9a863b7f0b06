#pragma once
// The large-file scan: one walk of the user folders, the largest files in two disjoint lists,
// recently modified and not modified for the configured number of days. Report only.

#include "engine/annullamento.h"
#include "engine/camminata.h"
#include "engine/ritrovamento.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace torvin::Scansione {

// ("large-files", "large-old"), at most 25 items each, largest first. The size floor and the
// age are read once, when the scan starts.
std::pair<RitrovamentoPtr, RitrovamentoPtr> Grandi(Camminata& cammino, const std::vector<std::string>& radici,
                                                   const std::function<void(const std::string&)>& avanzamento,
                                                   const Annullamento& flag);

}  // namespace torvin::Scansione
