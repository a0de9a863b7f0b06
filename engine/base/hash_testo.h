#pragma once
// The hash of every table keyed by text or a number that comes from outside the program: JSON
// members, names and sizes read from the disk, file identities, paths and keys from the page.
// std::hash and FNV take no key (libstdc++'s std::hash of an integer is the integer itself), so
// whoever writes the texts, or sizes the files, can choose keys whose hashes are all equal or fall
// in one slot and pile them there; here the hash is SipHash-2-4 under a 128-bit key drawn once per
// process from the system's random source, which nobody outside the process knows.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace torvin {

struct ChiaveSip {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

// SipHash-2-4, fed in pieces: the value depends only on the bytes, not on how they were split.
class SipHash {
 public:
  explicit SipHash(const ChiaveSip& chiave);
  void Aggiungi(std::string_view byte);
  // One UTF-16 unit, as its two bytes in little-endian order.
  void AggiungiUnita(char16_t unita);
  // A number, as its eight bytes in little-endian order.
  void AggiungiNumero(std::uint64_t numero);
  std::uint64_t Fine() const;

 private:
  void Byte(unsigned char b);
  void Blocco(std::uint64_t m);

  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t coda_ = 0;  // the bytes after the last whole block, the first one lowest
  std::uint64_t lunghezza_ = 0;
};

// The process's key, drawn on first use; throws when the system's random source fails.
const ChiaveSip& ChiaveDelProcesso();

// SipHash-2-4 of the text's bytes under the process's key.
std::uint64_t HashTesto(std::string_view testo);

// For unordered containers keyed by text, compared exactly.
struct HashTestoFn {
  using is_transparent = void;
  std::size_t operator()(std::string_view testo) const { return static_cast<std::size_t>(HashTesto(testo)); }
};

// SipHash-2-4 of the number's eight bytes under the process's key.
std::uint64_t HashNumero(std::uint64_t numero);

// For unordered containers keyed by an integer.
struct HashNumeroFn {
  template <class Intero>
    requires std::is_integral_v<Intero>
  std::size_t operator()(Intero numero) const {
    return static_cast<std::size_t>(HashNumero(static_cast<std::uint64_t>(numero)));
  }
};

}  // namespace torvin
