// The action journal read from a file anyone could have edited, beside a side file of a request or
// of a restore that a stopped run left: reading never fails, every entry read is an object, a side
// file is folded in once and goes, and with nothing of it in the Recycle Bin or back at its place
// the journal is left as it was; a rewrite keeps every entry it read, in order, and replaces only
// the newest entry of an id.
//
// The input is the journal, then, after a NUL, the side file: its first byte says whose (even: a
// request's moves, odd: a restore's items).

#include "engine/base/file.h"
#include "engine/base/percorsi.h"
#include "engine/registro.h"
#include "fuzz/comune.h"

using namespace torvin;
using fuzz::Verifica;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  fuzz::CasaInMemoria();
  File::CreaCartelle(Registro::CartellaDati());
  const std::string file = Percorsi::Unisci(Registro::CartellaDati(), "registro.jsonl");
  const auto [registro, laterale] = fuzz::DueTesti(dati, n);
  Verifica(File::Scrivi(file, registro), "il registro di prova si scrive");
  std::string lato;
  if (!laterale.empty()) {
    const char* prefisso = (static_cast<unsigned char>(laterale[0]) & 1) ? "registro-ripristino-" : "registro-in-corso-";
    lato = Percorsi::Unisci(Registro::CartellaDati(), std::string(prefisso) + "0123456789ab.jsonl");
    Verifica(File::Scrivi(lato, laterale.substr(1)), "il file laterale di prova si scrive");
  }

  const Json letto = Registro::Leggi();
  Verifica(letto.is_array() && letto.size() <= 200, "al più 200 voci");
  for (const Json& voce : letto) Verifica(voce.is_object(), "ogni voce è un oggetto");
  if (!lato.empty()) {
    Verifica(!File::EsisteFile(lato), "un file laterale raccolto non resta");
    Verifica(File::Leggi(file) == std::string(registro), "senza nulla nel Cestino né di tornato al suo posto, il registro non cambia");
  }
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
