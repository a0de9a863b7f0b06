// The exact paths of the journal: any bytes journalled as a moved item's path come back from
// the journal exactly (a name that is not valid Unicode through its "_esatto" form), and an
// exact form from an edited journal decodes or is refused with std::runtime_error.

#include "engine/base/file.h"
#include "engine/base/percorsi.h"
#include "engine/formato.h"
#include "engine/registro.h"
#include "fuzz/comune.h"

#include <stdexcept>

using namespace torvin;
using fuzz::Verifica;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  fuzz::CasaDiProva();
  const std::string testo(fuzz::Testo(dati, n));

  Json elemento = Json::object();
  elemento["trash"] = "x";
  elemento["trash_esatto"] = testo;
  try {
    (void)Registro::PercorsoEsatto(elemento, "trash");
  } catch (const std::runtime_error&) {
  }

  File::CreaCartelle(Registro::CartellaDati());
  const std::string file = Percorsi::Unisci(Registro::CartellaDati(), "registro.jsonl");
  File::Elimina(file);
  Registro::Scrivi("prova", {{testo, testo}}, 1);
  const Json voci = Registro::Leggi();
  Verifica(voci.size() == 1 && voci[0].contains("items") && voci[0]["items"].size() == 1, "la voce scritta si rilegge");
  const Json& letto = voci[0]["items"][0];
  Verifica(Registro::PercorsoEsatto(letto, "trash") == testo, "il percorso nel cestino torna esatto");
  Verifica(Registro::PercorsoEsatto(letto, "orig") == Formato::Tilde(testo), "il percorso d'origine torna esatto");
  return 0;
}
