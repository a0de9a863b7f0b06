#include "engine/base/casuale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

namespace torvin {
namespace {

TEST(Casuale, TheSystemsSourceFillsEveryByteAndNeverTheSameTwice) {
  // Filled over a known pattern: a source that wrote nothing, or only part, leaves it showing.
  std::vector<unsigned char> a(4096, 0xA5);
  std::vector<unsigned char> b(4096, 0xA5);
  ByteCasuali(a.data(), a.size());
  ByteCasuali(b.data(), b.size());
  EXPECT_NE(a, b);
  std::array<int, 256> volte{};
  for (const unsigned char c : a) ++volte[c];
  // 16 of each value on average; a stuck or unwritten stretch would pile onto one.
  EXPECT_LT(*std::max_element(volte.begin(), volte.end()), 64);
  for (std::size_t i = 0; i + 16 <= a.size(); i += 16) {
    EXPECT_FALSE(std::all_of(a.begin() + i, a.begin() + i + 16, [](unsigned char c) { return c == 0xA5; })) << i;
  }

  std::set<std::string> nomi;
  for (const int quante : {1, 8, 12, 31}) {
    const std::string nome = EsadecimaliCasuali(quante);
    EXPECT_EQ(nome.size(), static_cast<std::size_t>(quante));
    EXPECT_EQ(nome.find_first_not_of("0123456789abcdef"), std::string::npos) << nome;
    nomi.insert(EsadecimaliCasuali(12));
  }
  EXPECT_EQ(nomi.size(), 4u);
}

}  // namespace
}  // namespace torvin
