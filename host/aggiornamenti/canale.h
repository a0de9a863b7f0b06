#pragma once
// What the download and the install share with the check: one GET with the channel's rules.

#include "host/aggiornamenti/sistema.h"

#include <memory>
#include <string_view>

namespace torvin::Aggiornamenti {

// GETs `url` with the client and returns once the headers are in; throws for an address that
// does not parse and for a status outside 200-299.
std::unique_ptr<Ricezione> Richiedi(Client& client, std::string_view url);

}  // namespace torvin::Aggiornamenti
