// The battery: the full card (waits for PowerShell, up to 20 s) and the quick reading the page
// polls.

#include "host/api/api.h"

#include "tools/batteria/batteria.h"

namespace torvin {

Risposta Api::Batteria(const Json&) { return {torvin::Batteria::Scheda(), 200}; }

Risposta Api::BatteriaViva(const Json&) { return {torvin::Batteria::Viva(), 200}; }

}  // namespace torvin
