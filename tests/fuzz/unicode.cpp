// UTF-8 inside, UTF-16 at the Windows call: any sequence of UTF-16 units, lone surrogates
// included, survives the trip through UTF-8; repaired text is valid and stays as it is; the
// case-insensitive comparison is a consistent order.

#include "engine/base/unicode.h"
#include "fuzz/comune.h"

using namespace torvin;
using fuzz::Verifica;

namespace {

bool SenzaSurrogatiSoli(const std::u16string& u) {
  for (std::size_t i = 0; i < u.size(); ++i) {
    if (u[i] >= 0xD800 && u[i] <= 0xDBFF) {
      if (i + 1 >= u.size() || u[i + 1] < 0xDC00 || u[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (u[i] >= 0xDC00 && u[i] <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

int Segno(int v) { return (v > 0) - (v < 0); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  // The bytes as UTF-16 units (a Windows name, which may hold any unit but NUL).
  std::u16string unita;
  for (std::size_t i = 0; i + 1 < n; i += 2) unita.push_back(static_cast<char16_t>(dati[i] | (dati[i + 1] << 8)));
  const std::string wtf8 = Utf8(unita);
  Verifica(Utf16(wtf8) == unita, "UTF-16 -> UTF-8 -> UTF-16 dà le stesse unità");
  Verifica(Utf8(Utf16(wtf8)) == wtf8, "la forma UTF-8 di un nome è stabile");

  // The bytes as text from anywhere.
  const std::string_view testo = fuzz::Testo(dati, n);
  const std::string valido = Utf8Valido(testo);
  Verifica(Utf8Valido(valido) == valido, "il testo riparato resta com'è");
  Verifica(SenzaSurrogatiSoli(Utf16(valido)), "il testo riparato non ha surrogati soli");
  Verifica(Utf8(Utf16(valido)) == valido, "il testo valido fa il giro intero");

  const std::string_view a = testo.substr(0, n / 2), b = testo.substr(n / 2);
  Verifica(Segno(ConfrontaIC(a, b)) == -Segno(ConfrontaIC(b, a)), "ConfrontaIC è antisimmetrico");
  Verifica(UgualeIC(a, b) == (ConfrontaIC(a, b) == 0), "UgualeIC segue ConfrontaIC");

  // Halves of valid text, cut between two characters.
  std::size_t taglio = valido.size() / 2;
  while (taglio < valido.size() && (static_cast<unsigned char>(valido[taglio]) & 0xC0) == 0x80) ++taglio;
  const std::string_view v = valido, prima = v.substr(0, taglio), seconda = v.substr(taglio);
  Verifica(UgualeIC(prima, Maiuscolo(prima)), "un testo è uguale al suo maiuscolo");
  Verifica(IniziaConIC(v, prima), "un testo inizia con la sua prima parte");
  Verifica(FinisceConIC(v, seconda), "un testo finisce con la sua seconda parte");
  Verifica(PrefissoIC(v, Maiuscolo(prima)) == prima.size(), "il prefisso in maiuscolo copre la prima parte");
  return 0;
}
