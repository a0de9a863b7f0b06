// The report an elevated batch leaves, as any program that can write to it could have left it
// (the first byte says how many commands the batch had): reading never throws, gives a code only
// for a command of the batch and never takes the batch's own lines for the commands'; whatever the
// commands wrote before, the lines the batch writes after it are read back as written.

#include "engine/base/unicode.h"
#include "fuzz/comune.h"
#include "tools/esecuzione/esecuzione.h"

#include <string>

using namespace torvin;
using fuzz::Verifica;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  if (n == 0) return 0;
  const std::size_t comandi = dati[0] % 9;
  const std::string_view testo = fuzz::Testo(dati + 1, n - 1);

  const Esecuzione::Resoconto letto = Esecuzione::LeggiResoconto(testo, comandi);
  Verifica(letto.Codici.size() == comandi, "un codice per comando, non di più");
  for (std::string_view resto = letto.Altro; !resto.empty();) {
    const auto a = resto.find('\n');
    const std::string_view riga = resto.substr(0, a);
    Verifica(!riga.empty() && riga != "fatto" && riga != "avviato",
             "le righe dei comandi non sono vuote né la prima o l'ultima del batch");
    Verifica(Rifila(riga) == riga, "le righe dei comandi sono rifilate");
    resto = a == std::string_view::npos ? std::string_view() : resto.substr(a + 1);
  }

  // What the commands wrote, closed by a line break as the programs write it, then the batch's own lines.
  std::string resoconto(testo);
  if (!resoconto.empty() && !resoconto.ends_with('\n')) resoconto += "\r\n";
  for (std::size_t i = 0; i < comandi; ++i) {
    resoconto += "passo " + std::to_string(i + 1) + " " + std::to_string(static_cast<int>(i * 7919) - 3) + "\r\n";
  }
  resoconto += "fatto\r\n";
  const Esecuzione::Resoconto intero = Esecuzione::LeggiResoconto(resoconto, comandi);
  Verifica(intero.Finito, "la riga finale scritta per ultima si legge");
  for (std::size_t i = 0; i < comandi; ++i) {
    Verifica(intero.Codici[i] == static_cast<int>(i * 7919) - 3, "il codice scritto dopo si legge");
  }
  return 0;
}
