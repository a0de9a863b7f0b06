// The maintenance actions. Running one holds the UI thread for as long as the action takes (up
// to 240 s for an elevated batch): the page shows that it is working before it asks.

#include "host/api/api.h"

#include "tools/manutenzione/manutenzione.h"

namespace torvin {

Risposta Api::Manutenzione(const Json& corpo) {
  return Delega(torvin::Manutenzione::Esegui(LeggiTesto(corpo, "task").value_or("")));
}

Risposta Api::ManutenzioneElenco(const Json&) { return {Json{{"attivita", torvin::Manutenzione::Elenco()}}, 200}; }

}  // namespace torvin
