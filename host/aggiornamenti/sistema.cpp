/*
 * Resolves the Sistema in use, SistemaDelComputer by default, and the User-Agent from
 * Api::VersioneAttuale.
 */
#include "host/aggiornamenti/sistema.h"

#include "host/api/api.h"

namespace torvin::Aggiornamenti {

const Sistema& Sistema::Attuale() { return Sostituzione<Sistema>::Attuale(SistemaDelComputer); }

std::string AgenteUtente() { return "TorvinLustrex/" + Api::VersioneAttuale(); }

}  // namespace torvin::Aggiornamenti
