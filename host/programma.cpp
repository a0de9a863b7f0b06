/*
 * Chooses the run mode from the arguments and turns a probe script's bytes into UTF-8 text. Scegli
 * looks only at the leading arguments. TestoDelCodice picks a decoder from the byte-order mark:
 * the UTF-16 and UTF-32 helpers assemble code units in the chosen byte order and convert them, and
 * plain bytes are repaired as UTF-8.
 */
#include "host/programma.h"

#include "engine/base/unicode.h"

namespace torvin::Programma {

Modo Scegli(const std::vector<std::string>& argomenti) {
  Modo modo;
  // "--sonda" needs both a script and an output path: {"--sonda", "a.js"} has only two elements
  // and falls back to window mode.
  if (!argomenti.empty() && argomenti[0] == "--collaudo") {
    modo.Tipo = TipoModo::Collaudo;
    modo.Report = argomenti.size() > 1 ? argomenti[1] : "collaudo.txt";
  } else if (argomenti.size() >= 3 && argomenti[0] == "--sonda") {
    modo.Tipo = TipoModo::Sonda;
    modo.Codice = argomenti[1];
    modo.Uscita = argomenti[2];
  }
  return modo;
}

namespace {

unsigned char B(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

std::string DaUtf16(std::string_view byte, bool grande) {
  std::u16string unita;
  for (std::size_t i = 0; i + 1 < byte.size(); i += 2) {
    // Each pair of bytes is one code unit, high byte first when grande: the bytes 41 00 read
    // little-endian give 0x0041.
    unita += static_cast<char16_t>(grande ? (B(byte, i) << 8) | B(byte, i + 1) : (B(byte, i + 1) << 8) | B(byte, i));
  }
  std::string testo = Utf8Valido(Utf8(unita));
  // A leftover odd byte adds one replacement character after the converted text.
  if (byte.size() % 2 != 0) testo += "\xEF\xBF\xBD";
  return testo;
}

std::string DaUtf32(std::string_view byte, bool grande) {
  std::u16string unita;
  for (std::size_t i = 0; i + 3 < byte.size(); i += 4) {
    char32_t c = grande ? (char32_t{B(byte, i)} << 24) | (B(byte, i + 1) << 16) | (B(byte, i + 2) << 8) | B(byte, i + 3)
                        : (char32_t{B(byte, i + 3)} << 24) | (B(byte, i + 2) << 16) | (B(byte, i + 1) << 8) | B(byte, i);
    // Values above the Unicode range, and lone surrogate values, become U+FFFD.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    // Split into a surrogate pair. For U+1F600, 0x1F600 − 0x10000 = 0xF600, which gives the high
    // unit 0xD800 + 0x3D = 0xD83D and the low unit 0xDC00 + 0x200 = 0xDE00.
    if (c >= 0x10000) {
      unita += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      unita += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unita += static_cast<char16_t>(c);
    }
  }
  std::string testo = Utf8(unita);
  if (byte.size() % 4 != 0) testo += "\xEF\xBF\xBD";
  return testo;
}

}  // namespace

std::string TestoDelCodice(std::string_view byte) {
  using namespace std::string_view_literals;
  // UTF-32 LE first: its mark starts with the UTF-16 LE one.
  if (byte.starts_with("\xFF\xFE\x00\x00"sv)) return DaUtf32(byte.substr(4), false);
  if (byte.starts_with("\x00\x00\xFE\xFF"sv)) return DaUtf32(byte.substr(4), true);
  if (byte.starts_with("\xFF\xFE"sv)) return DaUtf16(byte.substr(2), false);
  if (byte.starts_with("\xFE\xFF"sv)) return DaUtf16(byte.substr(2), true);
  if (byte.starts_with("\xEF\xBB\xBF"sv)) byte.remove_prefix(3);
  return Utf8Valido(byte);
}

}  // namespace torvin::Programma
