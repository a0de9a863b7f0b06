#pragma once
// Text inside the program is UTF-8; UTF-16 appears only at the Windows call.
//
// Windows names are sequences of UTF-16 units that need not be valid UTF-16: a lone surrogate
// is allowed in a file name. Such a unit is kept in UTF-8 text in its three-byte form (the
// "WTF-8" rule), so a name read from the system converts back to the very same units and the
// file stays reachable. Only where text leaves the program as JSON does Utf8Valido turn those
// bytes into U+FFFD. Bytes that are not UTF-8 at all (they never come from Windows) read as
// U+FFFD, one per byte.
//
// Case-insensitive comparisons follow Windows' ordinal ignore-case rule: each UTF-16 unit is
// upper-cased through a one-to-one table, then units are compared by value. Ordering is by
// UTF-16 unit, which differs from UTF-8 byte order above U+FFFF.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torvin {

std::u16string Utf16(std::string_view testo);
std::string Utf8(std::u16string_view testo);

// The text with every ill-formed sequence (lone surrogates included) replaced by U+FFFD.
std::string Utf8Valido(std::string_view testo);

// A text that Utf8Valido would change, in a form that JSON carries whole: '%' and every byte of an
// ill-formed sequence as %XX, the rest as it is. DaFormaEsatta takes it back; none when a '%' is
// not followed by two hexadecimal digits.
std::string FormaEsatta(std::string_view testo);
std::optional<std::string> DaFormaEsatta(std::string_view testo);

char32_t Maiuscola(char32_t c);
char32_t Minuscola(char32_t c);
// A letter of any of the five letter categories, or a decimal digit.
bool LetteraOCifra(char32_t c);

// The text upper-cased (lower-cased) one character at a time.
std::string Maiuscolo(std::string_view testo);
std::string MinuscoloInvariante(std::string_view testo);
// The text without white space at either end (Unicode White_Space: blanks, tabs, line breaks,
// no-break and other wide spaces).
std::string_view SenzaSpazi(std::string_view testo);
// Only the letters and decimal digits of the text, lower-cased: "7-Zip" -> "7zip".
std::string SoloLettereCifre(std::string_view testo);

// <0, 0, >0 comparing UTF-16 units; the IC forms fold case first.
int ConfrontaOrdinale(std::string_view a, std::string_view b);
int ConfrontaIC(std::string_view a, std::string_view b);
// The text's UTF-16 units, case-folded as ConfrontaIC folds them: comparing two keys orders and
// matches as ConfrontaIC does, without decoding at every comparison.
std::u16string ChiaveIC(std::string_view testo);

bool UgualeIC(std::string_view a, std::string_view b);
// The text without Unicode white space (blanks, line breaks, no-break and ideographic spaces...)
// at both ends.
std::string Rifila(std::string_view testo);
// A decimal integer with optional white space around it and one leading sign ("+12", " -3 ");
// none for anything else, an empty text or a value outside 64 bits.
std::optional<std::int64_t> InteroDecimale(std::string_view testo);

bool IniziaConIC(std::string_view testo, std::string_view prefisso);
bool FinisceConIC(std::string_view testo, std::string_view suffisso);
// Bytes of `testo` that match `prefisso` ignoring case; npos when it does not begin with it.
std::size_t PrefissoIC(std::string_view testo, std::string_view prefisso);

// Ordering, equality and hash for containers keyed by path or name, ignoring case; the hash is
// keyed as hash_testo.h says.
struct MinoreIC {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return ConfrontaIC(a, b) < 0; }
};
struct UgualeICFn {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return UgualeIC(a, b); }
};
struct HashIC {
  using is_transparent = void;
  std::size_t operator()(std::string_view testo) const;
};

}  // namespace torvin
