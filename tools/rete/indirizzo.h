#pragma once
// IP addresses as bytes and as text. One parser of our own, so that both builds read the ranges
// file and the page's addresses alike.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torvin {

struct Indirizzo {
  bool V6 = false;
  // Network order; an IPv4 address uses the first 4 bytes.
  std::array<std::uint8_t, 16> Byte{};

  std::size_t Lunghezza() const { return V6 ? 16 : 4; }
  bool TuttoZero() const;
};

// An IPv4 address in dotted decimal (four parts of 0 to 255, no leading zeros, which some
// parsers read as octal) or an IPv6 address in any RFC 4291 text form: groups of 1 to 4
// hexadecimal digits, at most one "::", an optional dotted IPv4 tail, and an optional "%zone"
// suffix that is accepted and ignored. None for anything else (also surrounding blanks).
std::optional<Indirizzo> LeggiIndirizzo(std::string_view testo);

// Dotted decimal of 4 bytes in the order stored.
std::string TestoIPv4(const std::uint8_t* byte);
// RFC 5952: lower-case hexadecimal without leading zeros, the longest run of two or more zero
// groups (the first of equal runs) as "::", and an IPv4-mapped address as ::ffff: with a dotted
// tail. No zone suffix.
std::string TestoIPv6(const std::uint8_t* byte);

}  // namespace torvin
