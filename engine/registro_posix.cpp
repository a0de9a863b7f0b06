#include "engine/registro_sistema.h"

#include <filesystem>
#include <random>

namespace torvin::Registro::Sistema {

std::string NuovoGuid() {
  static const char cifre[] = "0123456789abcdef";
  std::random_device caso;
  std::string testo;
  while (testo.size() < 32) {
    unsigned v = caso();
    for (int i = 0; i < 8; ++i, v >>= 4) testo.push_back(cifre[v & 0xF]);
  }
  return testo;
}

bool MancanteOVuoto(const std::string& percorso) {
  std::error_code ec;
  const auto stato = std::filesystem::status(percorso, ec);
  if (!std::filesystem::exists(stato)) return stato.type() == std::filesystem::file_type::not_found;
  return std::filesystem::file_size(percorso, ec) == 0 && !ec;
}

}  // namespace torvin::Registro::Sistema
