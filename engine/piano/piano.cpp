// A request's three stages: resolved into picks, moved, and applied to the findings, the journal
// and the reply.

#include "engine/piano/piano.h"

#include "engine/piano/piano_interno.h"

namespace torvin::Piano {

Esito Esegui(Motore& motore, const Richiesta& richiesta) {
  Risolto risolto = Risolvi(motore, richiesta);
  if (risolto.Rifiutato) return std::move(*risolto.Rifiutato);
  const Pianificato& piano = risolto.Piano;
  if (piano.Mosse.empty()) return Applica(motore, piano, {}, nullptr);
  // Nothing moves unless its journal line can be written: the journal is opened first.
  Registro::Aperto registro = Registro::Aperto::Apri();
  Mosso mosso = registro ? Muovi(piano, registro) : NienteMosso(piano, registro.Perche());
  return Applica(motore, piano, std::move(mosso), &registro);
}

}  // namespace torvin::Piano
