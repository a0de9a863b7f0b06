/*
 * Converts bytes to base64 and back with the standard alphabet. Encoding turns three bytes into
 * four six-bit digits and pads the tail, while decoding checks length and characters and accepts
 * '=' only in the last group.
 */
#include "engine/base/base64.h"

namespace torvin {

namespace {
constexpr char alfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Valore(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

std::string Base64(std::string_view byte) {
  std::string uscita;
  uscita.reserve((byte.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Each full group of three bytes becomes one 24-bit value read six bits at a time: "Man" gives
  // 0x4D616E and then "TWFu".
  for (; i + 2 < byte.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(byte[i]) << 16) | (static_cast<unsigned char>(byte[i + 1]) << 8) |
                       static_cast<unsigned char>(byte[i + 2]);
    uscita += alfabeto[(v >> 18) & 63];
    uscita += alfabeto[(v >> 12) & 63];
    uscita += alfabeto[(v >> 6) & 63];
    uscita += alfabeto[v & 63];
  }
  // One leftover byte gives two digits and "==", two leftover bytes give three digits and "=".
  if (i < byte.size()) {
    unsigned v = static_cast<unsigned char>(byte[i]) << 16;
    if (i + 1 < byte.size()) v |= static_cast<unsigned char>(byte[i + 1]) << 8;
    uscita += alfabeto[(v >> 18) & 63];
    uscita += alfabeto[(v >> 12) & 63];
    uscita += i + 1 < byte.size() ? alfabeto[(v >> 6) & 63] : '=';
    uscita += '=';
  }
  return uscita;
}

std::optional<std::string> DaBase64(std::string_view testo) {
  if (testo.size() % 4 != 0) return std::nullopt;
  std::string byte;
  byte.reserve(testo.size() / 4 * 3);
  for (std::size_t i = 0; i < testo.size(); i += 4) {
    const bool ultimo = i + 4 == testo.size();
    // "=" only at the end: "xx==" or "xxx=".
    const int riempiti = ultimo ? (testo[i + 3] == '=') + (testo[i + 2] == '=' && testo[i + 3] == '=') : 0;
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
      // Padded places count as zero; any other '=' reaches Valore and is refused, as in "ab=c" or
      // an earlier group.
      const int cifra = k >= 4 - riempiti ? 0 : Valore(testo[i + k]);
      if (cifra < 0) return std::nullopt;
      v = (v << 6) | static_cast<unsigned>(cifra);
    }
    byte += static_cast<char>((v >> 16) & 0xFF);
    // Each '=' drops one trailing byte, so "TQ==" yields only "M"; an empty text yields no bytes.
    if (riempiti < 2) byte += static_cast<char>((v >> 8) & 0xFF);
    if (riempiti < 1) byte += static_cast<char>(v & 0xFF);
  }
  return byte;
}

}  // namespace torvin
