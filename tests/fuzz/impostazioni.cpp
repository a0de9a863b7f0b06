// The settings file as anyone could have left it: the six keys always come back in their order,
// each within its limits.

#include "engine/base/file.h"
#include "engine/base/percorsi.h"
#include "engine/impostazioni.h"
#include "engine/registro.h"
#include "fuzz/comune.h"

using namespace torvin;
using fuzz::Verifica;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  fuzz::CasaDiProva();
  // The data folder is created before the write so that the file has a place to land; the write
  // itself must succeed, since every later check reads this file.
  File::CreaCartelle(Registro::CartellaDati());
  Verifica(File::Scrivi(Percorsi::Unisci(Registro::CartellaDati(), "impostazioni.json"), fuzz::Testo(dati, n)),
           "le impostazioni di prova si scrivono");
  // Dropping the cache makes Leggi parse the file just written rather than values kept from an
  // earlier input.
  Impostazioni::DimenticaCache();
  const Impostazioni::Valori valori = Impostazioni::Leggi();
  const auto& limiti = Impostazioni::Limiti();
  Verifica(valori.size() == Impostazioni::Predefiniti().size(), "sempre tutte le chiavi");
  for (std::size_t i = 0; i < valori.size(); ++i) {
    Verifica(valori[i].first == Impostazioni::Predefiniti()[i].first, "le chiavi nel loro ordine");
    // A key with no entry in Limiti is checked only for its name and place, and a key listed more
    // than once must meet every range.
    for (const auto& [chiave, limite] : limiti) {
      if (chiave == valori[i].first) {
        Verifica(valori[i].second >= limite.first && valori[i].second <= limite.second, "ogni valore nei suoi limiti");
      }
    }
  }
  return 0;
}
