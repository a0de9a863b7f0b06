#include "host/riga_comando.h"

namespace torvin::RigaComando {

std::string Quota(std::string_view argomento) {
  if (!argomento.empty() && argomento.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    return std::string(argomento);
  }
  std::string uscita = "\"";
  std::size_t barre = 0;
  for (const char c : argomento) {
    if (c == '\\') {
      ++barre;
      continue;
    }
    // Backslashes count only in front of a quotation mark: there each must be doubled and
    // the mark itself escaped.
    uscita.append(c == '"' ? barre * 2 + 1 : barre, '\\');
    barre = 0;
    uscita += c;
  }
  uscita.append(barre * 2, '\\');
  uscita += '"';
  return uscita;
}

std::string Componi(const std::vector<std::string>& argomenti) {
  std::string riga;
  for (const auto& argomento : argomenti) {
    if (!riga.empty()) riga += ' ';
    riga += Quota(argomento);
  }
  return riga;
}

}  // namespace torvin::RigaComando
