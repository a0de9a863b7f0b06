#include "selfcheck/collaudo.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace torvin::Collaudo {

void FileDiMisura(const std::string& percorso, std::int64_t lunghezza) {
  std::ofstream(percorso, std::ios::binary | std::ios::trunc);
  std::error_code ec;
  std::filesystem::resize_file(percorso, static_cast<std::uintmax_t>(lunghezza), ec);
  if (ec) throw std::runtime_error("non riesco a dare la misura a " + percorso + ": " + ec.message());
}

// The native build runs no elevated step and has no netsh.
bool Amministratore() { return false; }
void EseguiNetsh(const std::string&) {}

}  // namespace torvin::Collaudo
