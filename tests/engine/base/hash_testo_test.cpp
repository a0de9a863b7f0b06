#include "engine/base/hash_testo.h"

#include "engine/base/elenco.h"
#include "engine/base/unicode.h"
#include "supporto/chiavi_collidenti.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace torvin {
namespace {

// The published vectors of SipHash-2-4: key 00 01 .. 0f, messages of 0 to 63 bytes 00 01 02 ..
constexpr std::uint64_t Vettori[64] = {
    0x726fdb47dd0e0e31, 0x74f839c593dc67fd, 0x0d6c8009d9a94f5a, 0x85676696d7fb7e2d, 0xcf2794e0277187b7,
    0x18765564cd99a68d, 0xcbc9466e58fee3ce, 0xab0200f58b01d137, 0x93f5f5799a932462, 0x9e0082df0ba9e4b0,
    0x7a5dbbc594ddb9f3, 0xf4b32f46226bada7, 0x751e8fbc860ee5fb, 0x14ea5627c0843d90, 0xf723ca908e7af2ee,
    0xa129ca6149be45e5, 0x3f2acc7f57c29bdb, 0x699ae9f52cbe4794, 0x4bc1b3f0968dd39c, 0xbb6dc91da77961bd,
    0xbed65cf21aa2ee98, 0xd0f2cbb02e3b67c7, 0x93536795e3a33e88, 0xa80c038ccd5ccec8, 0xb8ad50c6f649af94,
    0xbce192de8a85b8ea, 0x17d835b85bbb15f3, 0x2f2e6163076bcfad, 0xde4daaaca71dc9a5, 0xa6a2506687956571,
    0xad87a3535c49ef28, 0x32d892fad841c342, 0x7127512f72f27cce, 0xa7f32346f95978e3, 0x12e0b01abb051238,
    0x15e034d40fa197ae, 0x314dffbe0815a3b4, 0x027990f029623981, 0xcadcd4e59ef40c4d, 0x9abfd8766a33735c,
    0x0e3ea96b5304a7d0, 0xad0c42d6fc585992, 0x187306c89bc215a9, 0xd4a60abcf3792b95, 0xf935451de4f21df2,
    0xa9538f0419755787, 0xdb9acddff56ca510, 0xd06c98cd5c0975eb, 0xe612a3cb9ecba951, 0xc766e62cfcadaf96,
    0xee64435a9752fe72, 0xa192d576b245165a, 0x0a8787bf8ecb74b2, 0x81b3e73d20b49b6f, 0x7fa8220ba3b2ecea,
    0x245731c13ca42499, 0xb78dbfaf3a8d83bd, 0xea1ad565322a1a0b, 0x60e61c23a3795013, 0x6606d7e446282b93,
    0x6ca4ecb15c5f91e1, 0x9f626da15c9625f3, 0xe51b38608ef25f57, 0x958a324ceb064572,
};

TEST(SipHash, PublishedVectorsWholeAndInPieces) {
  const ChiaveSip chiave{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};
  std::string messaggio;
  for (std::size_t n = 0; n < 64; ++n) {
    SipHash intero(chiave);
    intero.Aggiungi(messaggio);
    EXPECT_EQ(intero.Fine(), Vettori[n]) << n << " bytes";
    // Pieces that cross the 8-byte blocks every way, and the same bytes as UTF-16 units.
    for (const std::size_t pezzo : {1u, 3u, 7u, 9u}) {
      SipHash aPezzi(chiave);
      for (std::size_t i = 0; i < n; i += pezzo) aPezzi.Aggiungi(std::string_view(messaggio).substr(i, pezzo));
      EXPECT_EQ(aPezzi.Fine(), Vettori[n]) << n << " bytes in pieces of " << pezzo;
    }
    if (n % 2 == 0) {
      SipHash aUnita(chiave);
      for (std::size_t i = 0; i < n; i += 2) {
        aUnita.AggiungiUnita(static_cast<char16_t>(static_cast<unsigned char>(messaggio[i]) |
                                                   (static_cast<unsigned char>(messaggio[i + 1]) << 8)));
      }
      EXPECT_EQ(aUnita.Fine(), Vettori[n]) << n << " bytes as units";
    }
    messaggio += static_cast<char>(n);
  }
}

TEST(HashTesto, KeysThatCollideInFullUnderStdHashSpreadUnderTheKeyedHash) {
  if (!prova::HashSolubile) GTEST_SKIP() << "std::hash here is not libstdc++'s 64-bit one";
  const std::size_t n = 4096;
  const std::vector<std::string> chiavi = prova::ChiaviCollidenti(n);
  const std::size_t comune = std::hash<std::string_view>{}(chiavi.front());
  std::set<std::string> diverse;
  std::set<std::uint64_t> valori;
  std::vector<std::size_t> perSecchio(256);
  std::vector<std::size_t> perSecchioIC(256);
  for (const std::string& c : chiavi) {
    ASSERT_EQ(std::hash<std::string_view>{}(c), comune) << c;
    diverse.insert(c);
    valori.insert(HashTesto(c));
    // Tables take the high bits (JSON objects) or the low ones (the standard containers).
    ++perSecchio[HashTesto(c) >> 56];
    ++perSecchioIC[HashIC{}(c) & 0xFF];
  }
  ASSERT_EQ(diverse.size(), n);
  EXPECT_EQ(valori.size(), n);
  // 16 keys per bucket on average; one pile would put all 4,096 in one.
  EXPECT_LT(*std::max_element(perSecchio.begin(), perSecchio.end()), 48u);
  EXPECT_LT(*std::max_element(perSecchioIC.begin(), perSecchioIC.end()), 48u);
}

TEST(HashTesto, NamesEqualIgnoringCaseHashAlikeUnderTheFold) {
  const struct {
    const char* a;
    const char* b;
  } uguali[] = {
      {"Node_Modules", "NODE_MODULES"},
      {"C:\\Users\\Città\\Perché", "c:\\USERS\\CITTÀ\\PERCHÉ"},
      {"Ελληνικά", "ΕΛΛΗΝΙΚΆ"},
  };
  for (const auto& caso : uguali) {
    EXPECT_EQ(HashIC{}(caso.a), HashIC{}(caso.b)) << caso.a;
    EXPECT_NE(HashTesto(caso.a), HashTesto(caso.b)) << caso.a;  // the exact hash tells them apart
  }
  EXPECT_NE(HashIC{}("cartella"), HashIC{}("cartelle"));
}

// The most keys in one bucket of a table of them all.
template <class Chiave, class Hash>
std::size_t PiuAffollato(const std::vector<Chiave>& chiavi) {
  std::unordered_set<Chiave, Hash> tabella;
  tabella.reserve(chiavi.size());
  for (const Chiave& c : chiavi) tabella.insert(c);
  std::size_t massimo = 0;
  for (std::size_t b = 0; b < tabella.bucket_count(); ++b) massimo = std::max(massimo, tabella.bucket_size(b));
  return massimo;
}

TEST(HashNumero, NumbersChosenToShareASlotSpreadUnderTheKeyedHash) {
  const std::size_t n = 4096;
  // Sizes that differ by the bucket count of a table of n: std::hash returns a number unchanged,
  // and files of these sizes (sparse ones cost nothing) would all fall in one bucket.
  std::unordered_set<std::int64_t> misura;
  misura.reserve(n);
  std::vector<std::int64_t> pesi;
  for (std::size_t i = 0; i < n; ++i) pesi.push_back(5 * 1048576 + static_cast<std::int64_t>(i * misura.bucket_count()));
  // File identities whose fields cancel out in an unkeyed mix of them.
  std::vector<Elenco::Identita> identita;
  for (std::uint64_t i = 1; i <= n; ++i) identita.push_back({i * 0x9E3779B97F4A7C15ULL, {i, 0}});

  if (std::hash<std::int64_t>{}(12345) == 12345) {
    EXPECT_EQ((PiuAffollato<std::int64_t, std::hash<std::int64_t>>(pesi)), n);
  }
  // About one key per bucket; the fullest of 4,096 buckets holds a handful.
  EXPECT_LT((PiuAffollato<std::int64_t, HashNumeroFn>(pesi)), 12u);
  EXPECT_LT((PiuAffollato<Elenco::Identita, Elenco::HashIdentita>(identita)), 12u);
  EXPECT_NE(HashNumero(1), HashNumero(2));
  EXPECT_EQ(HashNumeroFn{}(-1), HashNumeroFn{}(~std::uint64_t{0}));
}

}  // namespace
}  // namespace torvin
