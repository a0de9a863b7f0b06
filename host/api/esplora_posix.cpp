#include "host/api/api.h"
#include "host/api/esplora_posix.h"

namespace torvin {

namespace ShellFinta {

std::vector<std::pair<std::string, std::string>>& Richieste() {
  static std::vector<std::pair<std::string, std::string>> richieste;
  return richieste;
}

std::optional<std::string>& Errore() {
  static std::optional<std::string> errore;
  return errore;
}

}  // namespace ShellFinta

void Api::AvviaConShell(const std::string& programma, const std::string& argomenti) {
  ShellFinta::Richieste().emplace_back(programma, argomenti);
}

std::optional<std::string> Api::ApriConShell(const std::string& percorso) {
  if (ShellFinta::Errore()) return ShellFinta::Errore();
  ShellFinta::Richieste().emplace_back("apri", percorso);
  return std::nullopt;
}

}  // namespace torvin
