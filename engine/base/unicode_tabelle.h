#pragma once
#include <cstddef>
#include <cstdint>

namespace torvin::dettaglio {

struct CoppiaCaso {
  std::uint16_t da;
  std::uint16_t a;
};

extern const CoppiaCaso TabellaMaiuscole[];
extern const std::size_t NumeroMaiuscole;
extern const CoppiaCaso TabellaMinuscole[];
extern const std::size_t NumeroMinuscole;

struct Intervallo {
  char32_t da;
  char32_t a;
};

extern const Intervallo TabellaLettereCifre[];
extern const std::size_t NumeroLettereCifre;

}  // namespace torvin::dettaglio
