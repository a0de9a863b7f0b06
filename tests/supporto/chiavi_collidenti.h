#pragma once
// Keys whose std::hash is equal in full, as an input built against the program's tables would
// carry them. libstdc++ hashes a text with a fixed-seed Murmur variant over 8-byte blocks; each
// step is invertible, so the last block can be solved for whatever the blocks before it hold.
// Each key is 24 printable ASCII characters: a block from its index, a block tried in turn, and
// the solved block, kept when all its bytes are printable (about one try in 2,800).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace torvin::prova {

// True where std::hash<std::string_view> is the function solved here.
inline constexpr bool HashSolubile =
#if defined(__GLIBCXX__)
    sizeof(std::size_t) == 8;
#else
    false;
#endif

namespace collisioni {

inline constexpr std::uint64_t Mul = (std::uint64_t{0xc6a4a793} << 32) + 0x5bd1e995;
inline constexpr std::uint64_t Seme = 0xc70f6907;
inline constexpr std::uint64_t Bersaglio = 0x5eed5eed5eed5eedULL;  // any state will do

inline std::uint64_t Inverso(std::uint64_t a) {
  std::uint64_t x = a;  // Newton's iteration doubles the correct low bits each step
  for (int i = 0; i < 6; ++i) x *= 2 - a * x;
  return x;
}
inline std::uint64_t Mescola(std::uint64_t v) { return v ^ (v >> 47); }  // its own inverse
inline std::uint64_t Carica(const char* p) {
  std::uint64_t m = 0;
  for (int i = 0; i < 8; ++i) m |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return m;
}
inline std::uint64_t Passo(std::uint64_t h, std::uint64_t blocco) { return (h ^ (Mescola(blocco * Mul) * Mul)) * Mul; }

}  // namespace collisioni

inline std::vector<std::string> ChiaviCollidenti(std::size_t quante) {
  using namespace collisioni;
  const std::uint64_t inverso = Inverso(Mul);
  const std::uint64_t prima = Seme ^ (24 * Mul);
  const std::uint64_t datoFinale = Bersaglio * inverso;  // the last block's data, before the state's XOR
  std::vector<std::string> chiavi;
  chiavi.reserve(quante);
  std::uint64_t prova = 0;
  for (std::size_t i = 0; chiavi.size() < quante; ++i) {
    std::string chiave(24, ' ');
    for (std::size_t j = 0, n = i; j < 8; ++j, n /= 62) {
      chiave[j] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"[n % 62];
    }
    const std::uint64_t h1 = Passo(prima, Carica(chiave.data()));
    for (bool trovata = false; !trovata; ++prova) {
      for (std::size_t j = 8, n = prova; j < 16; ++j, n /= 94) chiave[j] = static_cast<char>('!' + n % 94);
      const std::uint64_t h2 = Passo(h1, Carica(chiave.data() + 8));
      const std::uint64_t ultimo = Mescola((datoFinale ^ h2) * inverso) * inverso;
      trovata = true;
      for (int b = 0; b < 8 && trovata; ++b) {
        const auto c = static_cast<unsigned char>(ultimo >> (8 * b));
        trovata = c >= 0x20 && c < 0x7F;
        chiave[16 + b] = static_cast<char>(c);
      }
    }
    chiavi.push_back(std::move(chiave));
  }
  return chiavi;
}

}  // namespace torvin::prova
