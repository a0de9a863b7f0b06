// JSON from outside: whatever reads must write compact text that reads back to the same value,
// and LeggiJson refuses only with std::runtime_error, where ProvaLeggiJson gives none; with a
// deadline still far, it reads every text exactly as without one.

#include "engine/base/json.h"
#include "engine/base/unicode.h"
#include "fuzz/comune.h"

#include <chrono>
#include <stdexcept>

using namespace torvin;
using fuzz::Verifica;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  const std::string_view testo = fuzz::Testo(dati, n);
  const std::optional<Json> valore = ProvaLeggiJson(testo);
  bool letto = true;
  try {
    LeggiJson(testo);
  } catch (const std::runtime_error&) {
    letto = false;
  }
  Verifica(letto == valore.has_value(), "LeggiJson e ProvaLeggiJson concordano");
  std::optional<Json> entro;
  try {
    entro = LeggiJson(testo, std::chrono::steady_clock::now() + std::chrono::hours(1));
  } catch (const std::runtime_error&) {
  }
  Verifica(entro.has_value() == valore.has_value(), "con la scadenza lontana si legge quel che si legge senza");
  if (!valore) return 0;
  Verifica(TestoJson(*entro) == TestoJson(*valore), "con la scadenza lontana si legge lo stesso valore");

  const std::string scritto = TestoJson(*valore);
  Verifica(Utf8Valido(scritto) == scritto, "il testo scritto è UTF-8 valido");
  const std::optional<Json> riletto = ProvaLeggiJson(scritto);
  Verifica(riletto.has_value(), "il testo scritto si rilegge");
  Verifica(*riletto == *valore, "leggi-scrivi-leggi dà lo stesso valore");
  Verifica(TestoJson(*riletto) == scritto, "la forma scritta è stabile");
  for (const char c : scritto) Verifica(c != '\n' && c != '\r' && c != '\t', "il testo scritto è compatto");
  if (const auto intero = Intero32(*valore)) Verifica(Json(*intero) == *valore, "Intero32 non cambia il numero");
  return 0;
}
