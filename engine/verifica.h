#pragma once
// Whether what a scan found is still what it saw. A move acts only on the file the user was
// shown: one written, replaced or swapped since the scan is left where it is.

#include "engine/base/elenco.h"
#include "engine/ritrovamento.h"

#include <vector>

namespace torvin::Verifica {

enum class Stato {
  Come,      // as the scan saw it
  Cambiato,  // another size or last write time, or its folder cannot be read to tell
  Assente,   // nothing of that name is there any more
};

// For each item, in order. A file must still have the scan's size and, where the scan knew it,
// its last write time; a folder, whose size the scan measured across its content, its last write
// time. Each folder is listed once, however many of the items it holds.
std::vector<Stato> ComeAllaScansione(const std::vector<Voce>& viste,
                                     const Elenco::Funzione& elenco = Elenco::DelSistema);

}  // namespace torvin::Verifica
