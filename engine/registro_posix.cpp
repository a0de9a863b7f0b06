#include "engine/registro_sistema.h"

#include "engine/base/casuale.h"

#include <filesystem>

namespace torvin::Registro::Sistema {

// A random GUID's 32 hexadecimal digits, from the system's random source.
std::string NuovoGuid() { return EsadecimaliCasuali(32); }

bool MancanteOVuoto(const std::string& percorso) {
  std::error_code ec;
  const auto stato = std::filesystem::status(percorso, ec);
  if (!std::filesystem::exists(stato)) return stato.type() == std::filesystem::file_type::not_found;
  return std::filesystem::file_size(percorso, ec) == 0 && !ec;
}

}  // namespace torvin::Registro::Sistema
