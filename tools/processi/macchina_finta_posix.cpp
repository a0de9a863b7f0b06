#include "tools/processi/macchina_finta_posix.h"

#include "engine/base/file.h"

#include <cstdlib>

namespace torvin::MacchinaFinta {

namespace {

std::optional<std::string> Percorso(std::string_view nome) {
  const char* macchina = std::getenv("TORVIN_MACCHINA");
  // The name is appended to the path as given.
  if (!macchina || !*macchina) return std::nullopt;
  return std::string(macchina) + "/sistema/" + std::string(nome);
}

}  // namespace

std::optional<std::string> LeggiByte(std::string_view nome) {
  const auto percorso = Percorso(nome);
  return percorso ? File::Leggi(*percorso) : std::nullopt;
}

std::optional<Json> LeggiJson(std::string_view nome) {
  const auto byte = LeggiByte(nome);
  if (!byte) return std::nullopt;
  auto documento = ProvaLeggiJson(*byte);
  // Valid JSON that is not an object, such as an array, reads as missing.
  if (!documento || !documento->is_object()) return std::nullopt;
  return documento;
}

bool ScriviJson(std::string_view nome, const Json& documento) {
  const auto percorso = Percorso(nome);
  // Written indented by two spaces.
  return percorso && File::Scrivi(*percorso, documento.dump(2));
}

}  // namespace torvin::MacchinaFinta
