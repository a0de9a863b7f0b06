/*
 * Declares the case-mapping tables as arrays of UTF-16 unit pairs, each mapping `da` to `a`, with
 * their element counts.
 */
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

}  // namespace torvin::dettaglio
