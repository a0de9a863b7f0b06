/*
 * Handles UTF-8 text the way Windows would see it in UTF-16. Leggi decodes one character, Scrivi
 * encodes one, and Unita walks a string as UTF-16 units, so comparisons, case folding and hashing
 * follow UTF-16 units. Case maps and letter-or-digit ranges come from sorted tables searched by
 * binary search. Each function treats invalid bytes in its own way: they are kept, replaced by
 * U+FFFD, escaped as %XX or dropped.
 */
#include "engine/base/unicode.h"

#include "engine/base/hash_testo.h"
#include "engine/base/unicode_tabelle.h"

#include <algorithm>

namespace torvin {

namespace {

// Returned for each byte that starts no valid character.
constexpr char32_t Sostituto = 0xFFFD;

// Reads one character from UTF-8 (surrogates in their three-byte form accepted) and advances.
// `valido` is false for bytes that form no character; the result is then U+FFFD for one byte.
char32_t Leggi(std::string_view s, std::size_t& i, bool& valido) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  valido = true;
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  // n counts the continuation bytes, and minimo is the smallest code point that length may encode,
  // so overlong forms are refused.
  int n = 0;
  char32_t cp = 0;
  char32_t minimo = 0;
  if ((b0 & 0xE0) == 0xC0) {
    n = 1, cp = b0 & 0x1F, minimo = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 2, cp = b0 & 0x0F, minimo = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 3, cp = b0 & 0x07, minimo = 0x10000;
  } else {
    // A continuation byte, or any byte from 0xF8 up, cannot start a character.
    valido = false;
    ++i;
    return Sostituto;
  }
  if (i + static_cast<std::size_t>(n) >= s.size()) {  // the text ends inside the character
    valido = false;
    ++i;
    return Sostituto;
  }
  for (int k = 1; k <= n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      // On any failure only the lead byte is consumed, so the next call resumes at the byte after
      // it.
      valido = false;
      ++i;
      return Sostituto;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // E.g. C0 80 decodes to 0, which is below minimo 0x80, and F4 90 80 80 gives 0x110000, which is
  // past the range; both are rejected.
  if (cp < minimo || cp > 0x10FFFF) {
    valido = false;
    ++i;
    return Sostituto;
  }
  i += n + 1;
  return cp;
}

// Encodes without checking; surrogates get their three-byte form, and Utf8 relies on this for lone
// ones. E.g. U+00E9 gives C3 A9.
void Scrivi(std::string& uscita, char32_t cp) {
  if (cp < 0x80) {
    uscita += static_cast<char>(cp);
  } else if (cp < 0x800) {
    uscita += static_cast<char>(0xC0 | (cp >> 6));
    uscita += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    uscita += static_cast<char>(0xE0 | (cp >> 12));
    uscita += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    uscita += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    uscita += static_cast<char>(0xF0 | (cp >> 18));
    uscita += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    uscita += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    uscita += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool Surrogato(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

// Binary search needs the table sorted by da; characters above U+FFFF, and any not listed, map to
// themselves.
char32_t Mappa(const dettaglio::CoppiaCaso* tabella, std::size_t n, char32_t c) {
  if (c > 0xFFFF) return c;
  const auto fine = tabella + n;
  const auto trovata = std::lower_bound(tabella, fine, c, [](const dettaglio::CoppiaCaso& coppia, char32_t x) {
    return coppia.da < x;
  });
  return (trovata != fine && trovata->da == c) ? trovata->a : c;
}

// Walks UTF-8 text as the UTF-16 units Windows would hold for it.
class Unita {
 public:
  explicit Unita(std::string_view s) : s_(s) {}
  // Not finished while a low surrogate is still pending, even after the last byte.
  bool Finito() const { return basso_ == 0 && i_ >= s_.size(); }
  // Bytes consumed so far; meaningful between characters.
  std::size_t Posizione() const { return i_; }
  bool TraDueUnita() const { return basso_ != 0; }
  // A character above U+FFFF yields its high surrogate now and keeps the low one for the next
  // call; e.g. U+1F600 gives D83D, then DE00.
  char16_t Prossima() {
    if (basso_ != 0) {
      const char16_t u = basso_;
      basso_ = 0;
      return u;
    }
    bool valido;
    const char32_t cp = Leggi(s_, i_, valido);
    // A surrogate encoded in three bytes passes through as a single unit.
    if (cp < 0x10000) return static_cast<char16_t>(cp);
    const char32_t v = cp - 0x10000;
    basso_ = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    return static_cast<char16_t>(0xD800 + (v >> 10));
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
  // Pending low surrogate, or 0 when none; 0 is never a low surrogate, so it marks the empty case.
  char16_t basso_ = 0;
};

// Returns -1, 0 or 1 by folded UTF-16 units, and a proper prefix sorts first. Because units are
// compared, U+10000 (D800 DC00) sorts before U+E000.
template <class Piega>
int Confronta(std::string_view a, std::string_view b, Piega piega) {
  Unita ua(a), ub(b);
  while (!ua.Finito() && !ub.Finito()) {
    const char16_t x = piega(ua.Prossima());
    const char16_t y = piega(ub.Prossima());
    if (x != y) return x < y ? -1 : 1;
  }
  if (ua.Finito() && ub.Finito()) return 0;
  return ua.Finito() ? -1 : 1;
}

// Folds a single unit, so a surrogate half is looked up on its own.
char16_t PiegaMaiuscola(char16_t u) {
  if (u < 0x80) return (u >= 'a' && u <= 'z') ? static_cast<char16_t>(u - 32) : u;
  return static_cast<char16_t>(Maiuscola(u));
}

// Applies f to each valid character; stray bytes are copied through unchanged.
template <class F>
std::string Trasforma(std::string_view testo, F f) {
  std::string uscita;
  uscita.reserve(testo.size());
  std::size_t i = 0;
  while (i < testo.size()) {
    const std::size_t inizio = i;
    bool valido;
    const char32_t cp = Leggi(testo, i, valido);
    if (!valido) {
      uscita += testo[inizio];  // a stray byte is kept as it is
    } else {
      Scrivi(uscita, f(cp));
    }
  }
  return uscita;
}

}  // namespace

// Invalid bytes become U+FFFD, and encoded surrogates become lone units.
std::u16string Utf16(std::string_view testo) {
  std::u16string uscita;
  uscita.reserve(testo.size());
  Unita unita(testo);
  while (!unita.Finito()) uscita += unita.Prossima();
  return uscita;
}

std::string Utf8(std::u16string_view testo) {
  std::string uscita;
  uscita.reserve(testo.size() * 3 / 2);
  for (std::size_t i = 0; i < testo.size(); ++i) {
    char32_t cp = testo[i];
    // Only a high surrogate followed by a low one combines; e.g. D83D DE00 gives U+1F600, written
    // as four bytes.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < testo.size() && testo[i + 1] >= 0xDC00 && testo[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (testo[i + 1] - 0xDC00);
      ++i;
    }
    Scrivi(uscita, cp);  // a lone surrogate keeps its three-byte form
  }
  return uscita;
}

// Returns well-formed UTF-8: each invalid byte and each encoded surrogate becomes U+FFFD. Pure
// ASCII is copied without decoding.
std::string Utf8Valido(std::string_view testo) {
  std::size_t i = 0;
  bool tuttoAscii = true;
  for (unsigned char c : testo) {
    if (c >= 0x80) {
      tuttoAscii = false;
      break;
    }
  }
  if (tuttoAscii) return std::string(testo);
  std::string uscita;
  uscita.reserve(testo.size());
  while (i < testo.size()) {
    bool valido;
    const char32_t cp = Leggi(testo, i, valido);
    Scrivi(uscita, Surrogato(cp) ? Sostituto : cp);
  }
  return uscita;
}

// Reversible escape that DaFormaEsatta undoes. Whole valid characters are copied, while '%' and
// each byte of a bad or cut sequence become %XX with uppercase digits; e.g. '%' gives %25 and a
// lone 0xFF gives %FF.
std::string FormaEsatta(std::string_view testo) {
  static const char cifre[] = "0123456789ABCDEF";
  std::string uscita;
  for (std::size_t i = 0; i < testo.size();) {
    const auto b = static_cast<unsigned char>(testo[i]);
    // The length comes from the lead byte alone; a stray continuation byte counts as 1 and then
    // fails the check below.
    const std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    const std::string_view carattere = testo.substr(i, n);
    // Utf8Valido returns the piece unchanged only when it is one valid character that is not a
    // surrogate.
    if (b != '%' && carattere.size() == n && Utf8Valido(carattere) == carattere) {
      uscita.append(carattere);
      i += n;
      continue;
    }
    uscita += '%';
    uscita += cifre[b >> 4];
    uscita += cifre[b & 15];
    ++i;
  }
  return uscita;
}

// Takes hex digits in either case and copies any other byte literally; fails when a '%' lacks two
// hex digits after it, as in "%4" or "%G1".
std::optional<std::string> DaFormaEsatta(std::string_view testo) {
  const auto cifra = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string uscita;
  for (std::size_t i = 0; i < testo.size(); ++i) {
    if (testo[i] != '%') {
      uscita += testo[i];
      continue;
    }
    if (i + 2 >= testo.size() || cifra(testo[i + 1]) < 0 || cifra(testo[i + 2]) < 0) return std::nullopt;
    uscita += static_cast<char>(cifra(testo[i + 1]) * 16 + cifra(testo[i + 2]));
    i += 2;
  }
  return uscita;
}

char32_t Maiuscola(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
  return Mappa(dettaglio::TabellaMaiuscole, dettaglio::NumeroMaiuscole, c);
}

char32_t Minuscola(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  return Mappa(dettaglio::TabellaMinuscole, dettaglio::NumeroMinuscole, c);
}

// upper_bound finds the first range starting after c, so c can only lie in the range before it,
// and does when that range ends at or after c.
bool LetteraOCifra(char32_t c) {
  // OR-ing 0x20 maps A..Z onto a..z.
  if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
  const auto fine = dettaglio::TabellaLettereCifre + dettaglio::NumeroLettereCifre;
  const auto dopo = std::upper_bound(dettaglio::TabellaLettereCifre, fine, c,
                                     [](char32_t x, const dettaglio::Intervallo& i) { return x < i.da; });
  return dopo != dettaglio::TabellaLettereCifre && c <= (dopo - 1)->a;
}

std::string Maiuscolo(std::string_view testo) { return Trasforma(testo, Maiuscola); }

std::string MinuscoloInvariante(std::string_view testo) { return Trasforma(testo, Minuscola); }

namespace {

bool Spazio(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

// Returns a view without copying. Each side stops at the first invalid byte, so a bare 0xA0 byte
// is kept, while U+00A0 encoded as C2 A0 is trimmed.
std::string_view SenzaSpazi(std::string_view testo) {
  std::size_t inizio = 0;
  while (inizio < testo.size()) {
    std::size_t i = inizio;
    bool valido;
    if (!Spazio(Leggi(testo, i, valido)) || !valido) break;
    inizio = i;
  }
  std::size_t fine = testo.size();
  while (fine > inizio) {
    // Back to the first byte of the last character.
    std::size_t i = fine - 1;
    while (i > inizio && (static_cast<unsigned char>(testo[i]) & 0xC0) == 0x80) --i;
    std::size_t j = i;
    bool valido;
    const char32_t c = Leggi(testo, j, valido);
    // When j differs from fine, the bytes after the lead byte are not exactly one character, as
    // with a cut sequence.
    if (!valido || j != fine || !Spazio(c)) break;
    fine = i;
  }
  return testo.substr(inizio, fine - inizio);
}

// Keeps only letters and digits, lowercased, and drops invalid bytes; e.g. "Foo-Bar 2" gives
// "foobar2".
std::string SoloLettereCifre(std::string_view testo) {
  std::string uscita;
  std::size_t i = 0;
  while (i < testo.size()) {
    bool valido;
    const char32_t cp = Leggi(testo, i, valido);
    if (valido && LetteraOCifra(cp)) Scrivi(uscita, Minuscola(cp));
  }
  return uscita;
}

// Order of UTF-16 units, which is neither byte order nor code point order.
int ConfrontaOrdinale(std::string_view a, std::string_view b) {
  return Confronta(a, b, [](char16_t u) { return u; });
}

int ConfrontaIC(std::string_view a, std::string_view b) { return Confronta(a, b, PiegaMaiuscola); }

// Folds exactly as ConfrontaIC does, so texts that compare equal ignoring case give equal keys.
std::u16string ChiaveIC(std::string_view testo) {
  std::u16string chiave;
  chiave.reserve(testo.size());
  Unita unita(testo);
  while (!unita.Finito()) chiave += PiegaMaiuscola(unita.Prossima());
  return chiave;
}

bool UgualeIC(std::string_view a, std::string_view b) {
  // Byte-equal texts skip the decoding.
  if (a.size() == b.size() && a == b) return true;
  return ConfrontaIC(a, b) == 0;
}

// Returns how many bytes of testo the match covers, which can differ from prefisso's size; e.g.
// the lone byte FF in testo reads as U+FFFD and matches a prefix EF BF BD, giving 1.
std::size_t PrefissoIC(std::string_view testo, std::string_view prefisso) {
  Unita ut(testo), up(prefisso);
  while (!up.Finito()) {
    if (ut.Finito()) return std::string_view::npos;
    if (PiegaMaiuscola(ut.Prossima()) != PiegaMaiuscola(up.Prossima())) return std::string_view::npos;
  }
  // The prefix ended in the middle of a surrogate pair of the text: no match at a character boundary.
  if (ut.TraDueUnita()) return std::string_view::npos;
  return ut.Posizione();
}

bool IniziaConIC(std::string_view testo, std::string_view prefisso) {
  return PrefissoIC(testo, prefisso) != std::string_view::npos;
}

bool FinisceConIC(std::string_view testo, std::string_view suffisso) {
  const std::u16string t = Utf16(testo);
  const std::u16string s = Utf16(suffisso);
  if (s.size() > t.size()) return false;
  for (std::size_t k = 0; k < s.size(); ++k) {
    if (PiegaMaiuscola(t[t.size() - s.size() + k]) != PiegaMaiuscola(s[k])) return false;
  }
  return true;
}

std::size_t HashIC::operator()(std::string_view testo) const {
  // The keyed hash of the folded units, so equal-ignoring-case texts hash alike.
  SipHash h(ChiaveDelProcesso());
  Unita unita(testo);
  while (!unita.Finito()) h.AggiungiUnita(PiegaMaiuscola(unita.Prossima()));
  return static_cast<std::size_t>(h.Fine());
}

namespace {

// Unicode white space, as a hand-edited file may hold a no-break or ideographic space.
bool Spazio(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

// Trims on the UTF-16 form and converts back, so invalid bytes anywhere come out as U+FFFD, unlike
// with SenzaSpazi.
std::string Rifila(std::string_view testo) {
  const std::u16string largo = Utf16(testo);
  std::size_t inizio = 0;
  std::size_t fine = largo.size();
  while (inizio < fine && Spazio(largo[inizio])) ++inizio;
  while (fine > inizio && Spazio(largo[fine - 1])) --fine;
  return Utf8(std::u16string_view(largo).substr(inizio, fine - inizio));
}

// After trimming, takes one optional sign and then decimal digits only; inner spaces or any other
// character give none.
std::optional<std::int64_t> InteroDecimale(std::string_view testo) {
  const std::string pulito = Rifila(testo);
  std::string_view cifre = pulito;
  const bool negativo = !cifre.empty() && cifre[0] == '-';
  if (!cifre.empty() && (cifre[0] == '-' || cifre[0] == '+')) cifre.remove_prefix(1);
  if (cifre.empty()) return std::nullopt;
  // Accumulated as a negative number, whose range reaches the 64-bit minimum.
  std::int64_t valore = 0;
  for (char c : cifre) {
    if (c < '0' || c > '9') return std::nullopt;
    const int cifra = c - '0';
    // Checks before multiplying; e.g. from -922337203685477580 the digit 8 still fits, giving
    // INT64_MIN, but 9 does not.
    if (valore < (INT64_MIN + cifra) / 10) return std::nullopt;
    valore = valore * 10 - cifra;
  }
  if (!negativo) {
    // "+9223372036854775808" reaches INT64_MIN here but has no positive counterpart.
    if (valore == INT64_MIN) return std::nullopt;
    valore = -valore;
  }
  return valore;
}

}  // namespace torvin
