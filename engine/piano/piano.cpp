// A request's three stages: resolved into picks, executed, and applied to the findings, the
// journal and the reply.

#include "engine/piano/piano.h"

#include "engine/lingua.h"
#include "engine/piano/piano_interno.h"

namespace torvin::Piano {

Esito Esegui(Motore& motore, const Richiesta& richiesta) {
  Pianificato piano = Risolvi(motore, richiesta);
  if (piano.Rifiutato()) return std::move(piano.Resoconto);
  Applicazione applica(motore, piano);
  std::vector<Cestino::Spostato> spostati;
  if (!piano.Mosse.empty()) {
    // Nothing moves unless its journal line can be written.
    if (!applica.Apri()) return std::move(piano.Resoconto);
    spostati = Esegui(piano, applica);
  }
  return applica.Chiudi(std::move(spostati));
}

}  // namespace torvin::Piano
