#pragma once
// Chooses the program's mode from its command line and returns the process exit code.

#include <string>
#include <string_view>
#include <vector>

namespace torvin::Programma {

// Runs the chosen mode; the arguments come without the executable's own name.
int Main(const std::vector<std::string>& argomenti);

enum class TipoModo { Finestra, Sonda, Collaudo };

struct Modo {
  TipoModo Tipo = TipoModo::Finestra;
  std::string Report;  // self-test: the report path
  std::string Codice;  // probe: the script file
  std::string Uscita;  // probe: the output file
};

// The first argument decides, compared whole and case-sensitively; extra arguments are ignored.
Modo Scegli(const std::vector<std::string>& argomenti);

// A script file's bytes as UTF-8 text: a byte-order mark (UTF-8, UTF-16 or UTF-32, either byte
// order) selects its encoding and is dropped; without one the bytes are UTF-8. Ill-formed
// sequences read as U+FFFD.
std::string TestoDelCodice(std::string_view byte);

// The first line of the output file when the probe script cannot be read.
inline constexpr std::string_view CodiceIlleggibile = "ERRORE: non leggo il codice: ";

}  // namespace torvin::Programma
