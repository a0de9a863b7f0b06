#include "host/api/api.h"

namespace torvin {

// No Explorer in the native build.
void Api::MostraInEsplora(const std::string&) {}

}  // namespace torvin
