// The routes of the scan state, the language and the settings.

#include "engine/impostazioni.h"
#include "engine/lingua.h"
#include "host/api/api.h"

namespace torvin {

Risposta Api::State(const Json&) {
  return {coordinatore_->StatoJson(&Api::Pagine), 200};
}

Risposta Api::Lingue(const Json& corpo) {
  if (!Lingua::Imposta(LeggiTesto(corpo, "codice").value_or(""))) {
    return {Errore(Rifiuto("api.lingua")), 400};
  }
  // Section names and page names change with the language; the disk map's sizes do not.
  coordinatore_->CambiatoLingua();
  return {Lingua::Elenco(), 200};
}

Risposta Api::Settings(const Json& corpo) {
  // An empty body only reads: nothing is saved and the coordinator is not told.
  if (corpo.is_object() && !corpo.empty()) {
    if (LeggiSiNo(corpo, "reset")) {
      Impostazioni::Ripristina();
    } else {
      Impostazioni::Salva(corpo);
    }
    coordinatore_->Cambiato();
  }
  return {Impostazioni::Descrivi(), 200};
}

}  // namespace torvin
