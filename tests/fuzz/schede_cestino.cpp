// "$I" records of the Recycle Bin: any bytes read as a record give a path that a version 2
// record written for it reads back as the very same path.

#include "engine/base/unicode.h"
#include "engine/cestino.h"
#include "fuzz/comune.h"

using namespace torvin;
using fuzz::Verifica;

namespace {

void Aggiungi(std::string& b, std::uint64_t v, int byte) {
  for (int i = 0; i < byte; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Version 2: version, size, deletion time, length in units with the NUL, the UTF-16 path.
std::string SchedaV2(const std::u16string& percorso) {
  std::string b;
  Aggiungi(b, 2, 8);
  Aggiungi(b, 1234, 8);
  Aggiungi(b, 0, 8);
  Aggiungi(b, percorso.size() + 1, 4);
  for (const char16_t u : percorso) Aggiungi(b, u, 2);
  Aggiungi(b, 0, 2);
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  const auto percorso = Cestino::LeggiSchedaDaByte(fuzz::Testo(dati, n));
  if (!percorso) return 0;
  Verifica(!percorso->empty(), "una scheda letta nomina un percorso");
  const std::u16string unita = Utf16(*percorso);
  for (const char16_t u : unita) Verifica(u != 0, "il percorso finisce al primo NUL");
  Verifica(Cestino::LeggiSchedaDaByte(SchedaV2(unita)) == percorso, "riscritta, la scheda nomina lo stesso percorso");
  return 0;
}
