// The update routes: the check, the install state, the download and the install.

#include "host/aggiornamenti/aggiornamenti.h"
#include "host/aggiornamenti/firma.h"
#include "host/api/api.h"

namespace torvin {

Risposta Api::Update(const Json&) { return {Aggiornamenti::Controlla(Firma::Chiavi()), 200}; }

Risposta Api::UpdateStato(const Json&) { return {Aggiornamenti::Stato(), 200}; }

Risposta Api::UpdateScarica(const Json& corpo) {
  return Delega(Aggiornamenti::Scarica(LeggiTesto(corpo, "url").value_or("")));
}

Risposta Api::UpdateInstalla(const Json& corpo) {
  return Delega(Aggiornamenti::AvviaInstallazione(LeggiTesto(corpo, "url").value_or("")));
}

}  // namespace torvin
