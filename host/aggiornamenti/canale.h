#pragma once
// What the download and the install share with the check: one GET with the channel's rules.

#include "engine/base/file_nostri.h"
#include "engine/base/json.h"
#include "host/aggiornamenti/sistema.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace torvin::Aggiornamenti {

// Judges an address a redirect leads to: true when it may be followed, else `errore` says why.
using Regola = std::function<bool(std::string_view url, std::string& errore)>;

// GETs `url` with the client and returns once the headers of the last reply are in. A redirect is
// followed, at most 10 in a row, only to an address `ammesso` accepts, so where the bytes come
// from passes the same test as the first address; every hop and every read of the body count
// against the one `scadenza`. Throws for an address that does not parse, a refused or endless
// redirect and a final status outside 200-299.
std::unique_ptr<Ricezione> Richiedi(Client& client, std::string_view url, const Regola& ammesso,
                                    Scadenza scadenza = std::nullopt);

// Where the feed may lead: an address IndirizzoAmmesso takes, or one on the feed's own host with
// its scheme (an override in plain http stays on its host and never leaves it).
bool RinvioDelCanaleAmmesso(std::string_view url, std::string& errore);

// ImprontaGiusta for a file held since it was written, hashed through its own handle; a file that
// does not match is deleted when the handle goes.
bool ImprontaGiusta(File::Tenuto& file, const Json& feed, std::string& errore);

}  // namespace torvin::Aggiornamenti
