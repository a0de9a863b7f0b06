// The address parser of the network tool: whatever it reads, the canonical text it writes for
// those bytes reads back to the same bytes and is written again the same way.

#include "fuzz/comune.h"
#include "tools/rete/indirizzo.h"

#include <cstring>

using namespace torvin;
using fuzz::Verifica;

namespace {

std::string Canonico(const Indirizzo& a) { return a.V6 ? TestoIPv6(a.Byte.data()) : TestoIPv4(a.Byte.data()); }

void GiroIntero(const Indirizzo& a) {
  const std::string testo = Canonico(a);
  const auto riletto = LeggiIndirizzo(testo);
  Verifica(riletto.has_value(), "il testo canonico si rilegge");
  Verifica(riletto->V6 == a.V6 && std::memcmp(riletto->Byte.data(), a.Byte.data(), a.Lunghezza()) == 0,
           "il testo canonico dà gli stessi byte");
  Verifica(Canonico(*riletto) == testo, "il testo canonico è stabile");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  if (const auto letto = LeggiIndirizzo(fuzz::Testo(dati, n))) GiroIntero(*letto);
  // The first bytes as an address of each kind.
  Indirizzo v6;
  v6.V6 = true;
  std::memcpy(v6.Byte.data(), dati, std::min<std::size_t>(n, 16));
  GiroIntero(v6);
  Indirizzo v4;
  std::memcpy(v4.Byte.data(), dati, std::min<std::size_t>(n, 4));
  GiroIntero(v4);
  return 0;
}
