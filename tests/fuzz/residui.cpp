// The leftovers' match of a folder name against the installed programs' names, over names from
// anywhere. The input is two names split at the first NUL. Normalising gives lower-case letters
// and digits only, and again gives the same; a name is like its own normal form; likeness is
// the same both ways; every token of a program is a normal form of at least 3 characters.

#include "engine/base/unicode.h"
#include "engine/sezioni/programmi.h"
#include "engine/sezioni/residui.h"
#include "fuzz/comune.h"

using namespace torvin;
using fuzz::Verifica;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  const auto [a, b] = fuzz::DueTesti(dati, n);

  const std::string na = Residui::Normalizza(a);
  const std::string nb = Residui::Normalizza(b);
  Verifica(Residui::Normalizza(na) == na, "normalizzare due volte non cambia nulla");
  Verifica(Utf8Valido(na) == na, "la forma normale è UTF-8 valido");
  Verifica(MinuscoloInvariante(na) == na, "la forma normale è minuscola");
  for (const char c : na) Verifica(c < 0 || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'), "solo lettere e cifre");
  Verifica(na.empty() != Residui::Somiglia(a, {na}), "un nome somiglia alla sua forma normale");
  Verifica(Residui::Somiglia(a, {nb}) == Residui::Somiglia(b, {na}) || na.empty() || nb.empty(),
           "la somiglianza vale nei due versi");

  Programma p;
  p.Nome = std::string(a);
  p.Editore = std::string(b);
  p.Cartella = "C:\\Programmi\\" + std::string(b) + "\\" + std::string(a);
  for (const std::string& gettone : Residui::Gettoni({p})) {
    Verifica(Residui::Normalizza(gettone) == gettone, "un gettone è in forma normale");
    std::size_t caratteri = 0;
    for (const char c : gettone) caratteri += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    Verifica(caratteri >= 3, "un gettone ha almeno 3 caratteri");
  }
  return 0;
}
