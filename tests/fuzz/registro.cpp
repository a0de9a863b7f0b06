// The action journal read from a file anyone could have edited: reading never fails, every
// entry read is an object, and a rewrite keeps every entry it read, in order.

#include "engine/base/file.h"
#include "engine/base/percorsi.h"
#include "engine/registro.h"
#include "fuzz/comune.h"

using namespace torvin;
using fuzz::Verifica;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  fuzz::CasaDiProva();
  File::CreaCartelle(Registro::CartellaDati());
  const std::string file = Percorsi::Unisci(Registro::CartellaDati(), "registro.jsonl");
  Verifica(File::Scrivi(file, fuzz::Testo(dati, n)), "il registro di prova si scrive");

  const Json letto = Registro::Leggi();
  Verifica(letto.is_array() && letto.size() <= 200, "al più 200 voci");
  for (const Json& voce : letto) Verifica(voce.is_object(), "ogni voce è un oggetto");
  // Dropping unreadable lines may bring older entries within the last 200: what was read stays
  // at the head, newest first.
  Registro::Riscrivi({});
  const Json riletto = Registro::Leggi();
  Verifica(riletto.size() >= letto.size(), "la riscrittura non perde voci");
  for (std::size_t i = 0; i < letto.size(); ++i) Verifica(riletto[i] == letto[i], "la riscrittura tiene ciò che si leggeva");
  return 0;
}
