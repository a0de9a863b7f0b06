// The action journal read from a file anyone could have edited: reading never fails, every
// entry read is an object, a rewrite keeps every entry it read, in order, and replaces only the
// newest entry of an id.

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

  // A replaced entry is the one a reader finds under its id, the newest; no other line changes,
  // whatever else shares its id.
  for (std::size_t k = 0; k < riletto.size(); ++k) {
    const auto id = riletto[k].find("id");
    if (id == riletto[k].end() || !id->is_string()) continue;
    Json sostituta = riletto[k];
    sostituta["rip_prova"] = true;
    Registro::Riscrivi({{id->get<std::string>(), sostituta}});
    const Json dopo = Registro::Leggi();
    Verifica(dopo.size() == riletto.size(), "la sostituzione non cambia il numero di voci");
    for (std::size_t i = 0; i < dopo.size(); ++i) {
      Verifica(dopo[i] == (i == k ? sostituta : riletto[i]), "solo la voce più recente di quell'id cambia");
    }
    break;
  }
  return 0;
}
