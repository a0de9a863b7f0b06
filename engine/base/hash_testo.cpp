/*
 * Computes SipHash-2-4 in pieces. The constructor mixes the key into four state words. The
 * Aggiungi methods collect bytes in coda_, and Blocco compresses every eight. Fine finishes the
 * hash on copies of that state. HashTesto and HashNumero each run one whole hash under
 * ChiaveDelProcesso's key, which is shared by every caller in the process.
 */
#include "engine/base/hash_testo.h"

#include "engine/base/casuale.h"

namespace torvin {

namespace {

constexpr std::uint64_t Ruota(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// Little-endian whatever the machine: the published vectors read the bytes that way.
std::uint64_t Carica(const unsigned char* p) {
  std::uint64_t m = 0;
  for (int i = 0; i < 8; ++i) m |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return m;
}

void Giro(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
  v0 += v1;
  v1 = Ruota(v1, 13);
  v1 ^= v0;
  v0 = Ruota(v0, 32);
  v2 += v3;
  v3 = Ruota(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = Ruota(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = Ruota(v1, 17);
  v1 ^= v2;
  v2 = Ruota(v2, 32);
}

}  // namespace

SipHash::SipHash(const ChiaveSip& chiave)
    : v0_(chiave.k0 ^ 0x736f6d6570736575ULL),
      v1_(chiave.k1 ^ 0x646f72616e646f6dULL),
      v2_(chiave.k0 ^ 0x6c7967656e657261ULL),
      v3_(chiave.k1 ^ 0x7465646279746573ULL) {}

void SipHash::Blocco(std::uint64_t m) {
  v3_ ^= m;
  Giro(v0_, v1_, v2_, v3_);
  Giro(v0_, v1_, v2_, v3_);
  v0_ ^= m;
}

void SipHash::Byte(unsigned char b) {
  // The byte goes into coda_ at the length modulo 8, so after eight bytes the first one fed sits
  // lowest, as Carica would load it.
  coda_ |= static_cast<std::uint64_t>(b) << (8 * (lunghezza_ & 7));
  if ((++lunghezza_ & 7) == 0) {
    Blocco(coda_);
    coda_ = 0;
  }
}

void SipHash::Aggiungi(std::string_view byte) {
  const auto* p = reinterpret_cast<const unsigned char*>(byte.data());
  std::size_t n = byte.size();
  // A partly filled block is finished byte by byte before whole blocks are loaded. With 5 bytes
  // already fed and 12 added, 3 complete the block, one whole block follows and 1 byte stays in
  // coda_.
  for (; n > 0 && (lunghezza_ & 7) != 0; --n) Byte(*p++);
  for (; n >= 8; n -= 8, p += 8) {
    Blocco(Carica(p));
    lunghezza_ += 8;
  }
  for (; n > 0; --n) Byte(*p++);
}

void SipHash::AggiungiUnita(char16_t unita) {
  Byte(static_cast<unsigned char>(unita & 0xFF));
  Byte(static_cast<unsigned char>(unita >> 8));
}

void SipHash::AggiungiNumero(std::uint64_t numero) {
  if ((lunghezza_ & 7) == 0) {
    Blocco(numero);
    lunghezza_ += 8;
    return;
  }
  for (int i = 0; i < 8; ++i) Byte(static_cast<unsigned char>(numero >> (8 * i)));
}

std::uint64_t SipHash::Fine() const {
  std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
  // The last block carries the leftover bytes and, in its top byte, the total length modulo 256.
  const std::uint64_t b = coda_ | (lunghezza_ << 56);
  v3 ^= b;
  Giro(v0, v1, v2, v3);
  Giro(v0, v1, v2, v3);
  v0 ^= b;
  v2 ^= 0xFF;
  for (int i = 0; i < 4; ++i) Giro(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

const ChiaveSip& ChiaveDelProcesso() {
  // A function-local static is initialised once, even with concurrent first callers. If
  // ByteCasuali throws, it stays uninitialised and the next call draws again.
  static const ChiaveSip chiave = [] {
    unsigned char byte[16];
    ByteCasuali(byte, sizeof byte);
    return ChiaveSip{Carica(byte), Carica(byte + 8)};
  }();
  return chiave;
}

std::uint64_t HashTesto(std::string_view testo) {
  SipHash h(ChiaveDelProcesso());
  h.Aggiungi(testo);
  return h.Fine();
}

std::uint64_t HashNumero(std::uint64_t numero) {
  SipHash h(ChiaveDelProcesso());
  h.AggiungiNumero(numero);
  return h.Fine();
}

}  // namespace torvin
