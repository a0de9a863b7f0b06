#pragma once
// The applications section: every installed program and Store app with its real size on disk
// (the report finding "apps"), and the data folders no installed program owns any more
// ("app-leftovers"), both from one reading of the programs.

#include "engine/annullamento.h"
#include "engine/camminata.h"
#include "engine/ritrovamento.h"
#include "engine/sezioni/programmi.h"

#include <functional>
#include <string>
#include <vector>

namespace torvin::Scansione {

// "apps", then "app-leftovers"; a leftover folder that cannot be walked whole is counted in
// `cammino`'s unreadable folders.
std::vector<RitrovamentoPtr> Applicazioni(const std::function<void(const std::string&)>& avanzamento,
                                          const Annullamento& flag, Camminata* cammino = nullptr);

// The finding "apps": one group per program, in the list's order.
RitrovamentoPtr Apps(const std::vector<Programma>& programmi);

}  // namespace torvin::Scansione
