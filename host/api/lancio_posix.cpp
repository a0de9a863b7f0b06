// The native build has no shell: nothing is started, and what would be refused is refused.

#include "host/api/lancio.h"

#include "engine/base/elenco.h"

#include <stdexcept>

namespace torvin::Lancio {

void Programma(const std::string& programma, const std::string&) {
  if (!Elenco::Assoluto(programma)) throw std::runtime_error("programma non trovato: " + programma);
}

void Apri(const std::string&) {}

}  // namespace torvin::Lancio
