// The named IP ranges file as anyone could have edited it: reading never throws; every range
// read has a name, an address of its family's size and a prefix within it; the first address
// of a range that is not all zeros gets a label, and any address text read gets one only when
// some range holds it.

#include "fuzz/comune.h"
#include "tools/rete/intervalli.h"

#include <cstdio>

using namespace torvin;
using fuzz::Verifica;

namespace {

std::string Testo(const Intervalli::Rete& rete) {
  std::string testo;
  char pezzo[8];
  if (!rete.V6) {
    for (std::size_t i = 0; i < 4; ++i) {
      std::snprintf(pezzo, sizeof pezzo, i ? ".%u" : "%u", rete.Indirizzo[i]);
      testo += pezzo;
    }
    return testo;
  }
  for (std::size_t i = 0; i < 16; i += 2) {
    std::snprintf(pezzo, sizeof pezzo, i ? ":%x" : "%x", rete.Indirizzo[i] << 8 | rete.Indirizzo[i + 1]);
    testo += pezzo;
  }
  return testo;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  const std::string_view testo = fuzz::Testo(dati, n);
  const std::vector<Intervalli::Rete> elenco = Intervalli::DaTesto(testo);
  for (const Intervalli::Rete& rete : elenco) {
    Verifica(!rete.Nome.empty(), "un intervallo ha un nome");
    Verifica(rete.Indirizzo.size() == (rete.V6 ? 16u : 4u), "l'indirizzo ha la misura della sua famiglia");
    Verifica(rete.Bit >= 0 && rete.Bit <= (rete.V6 ? 128 : 32), "il prefisso sta nell'indirizzo");
    // The range's own address, its bits past the prefix cleared, lies in it.
    Intervalli::Rete primo = rete;
    for (int bit = rete.Bit; bit < static_cast<int>(primo.Indirizzo.size()) * 8; ++bit) {
      primo.Indirizzo[static_cast<std::size_t>(bit / 8)] &= static_cast<std::uint8_t>(~(0x80u >> (bit % 8)));
    }
    bool zeri = true;
    for (const auto b : primo.Indirizzo) zeri = zeri && b == 0;
    if (!zeri) Verifica(!Intervalli::EtichettaIn(elenco, Testo(primo)).empty(), "un indirizzo dell'intervallo ha un'etichetta");
  }
  if (testo.size() < 64) {
    Verifica(!Intervalli::EtichettaIn({}, testo).size(), "senza intervalli nessuna etichetta");
  }
  return 0;
}
