#include "engine/base/mappa_ordinata.h"

#include "engine/base/json.h"
#include "supporto/chiavi_collidenti.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace torvin {
namespace {

// A key that counts how often it is compared: a lookup that scans shows up as a count that
// grows with the members.
struct ChiaveContata {
  std::string testo;
  static inline std::uint64_t confronti = 0;
  ChiaveContata(std::string t) : testo(std::move(t)) {}  // NOLINT: built from the texts passed in
  operator std::string_view() const { return testo; }
  friend bool operator==(const ChiaveContata& a, const ChiaveContata& b) {
    ++confronti;
    return a.testo == b.testo;
  }
};

// A letter and a number, built by append: GCC 12 warns falsely (-Wrestrict) on a literal plus
// std::to_string.
std::string Nome(char lettera, std::size_t n) { return std::string(1, lettera).append(std::to_string(n)); }

std::string Chiave(std::size_t i) { return Nome('k', i * 7919 % 100003); }

TEST(MappaOrdinata, LookupsCostTheSameHoweverManyMembers) {
  MappaOrdinata<ChiaveContata, int> mappa;
  const std::size_t n = 20000;
  ChiaveContata::confronti = 0;
  for (std::size_t i = 0; i < n; ++i) mappa[ChiaveContata(Chiave(i))] = static_cast<int>(i);
  for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(mappa.at(ChiaveContata(Chiave(i))), static_cast<int>(i));
  ASSERT_EQ(mappa.find(ChiaveContata("assente")), mappa.end());
  // A scan per key would make about n * n / 2 comparisons.
  EXPECT_LT(ChiaveContata::confronti, 8 * n);
}

TEST(MappaOrdinata, KeysBuiltToShareTheirHashsLowBitsStillSpread) {
  // Keys whose hashes agree in the low 12 bits, as an input built against a table of 4,096 slots
  // would have them: taken by those bits, every key would probe through all the ones before it.
  const std::size_t n = 1000;
  const std::size_t bersaglio = std::hash<std::string_view>{}("k0") & 0xFFF;
  std::vector<std::string> chiavi;
  for (std::size_t i = 0; chiavi.size() < n; ++i) {
    std::string chiave = Nome('k', i);
    if ((std::hash<std::string_view>{}(chiave) & 0xFFF) == bersaglio) chiavi.push_back(std::move(chiave));
  }
  MappaOrdinata<ChiaveContata, int> mappa;
  ChiaveContata::confronti = 0;
  for (std::size_t i = 0; i < n; ++i) mappa[ChiaveContata(chiavi[i])] = static_cast<int>(i);
  for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(mappa.at(ChiaveContata(chiavi[i])), static_cast<int>(i));
  // Piled up they would cost about n * n comparisons.
  EXPECT_LT(ChiaveContata::confronti, 20 * n);
}

TEST(MappaOrdinata, KeysWhoseStdHashIsEqualInFullNeitherPileUpNorGetLost) {
  // Every bit of their std::hash is equal: no multiplier or mask of that hash could spread them.
  if (!prova::HashSolubile) GTEST_SKIP() << "std::hash here is not libstdc++'s 64-bit one";
  const std::size_t n = 2000;
  const std::vector<std::string> chiavi = prova::ChiaviCollidenti(n);
  MappaOrdinata<ChiaveContata, int> mappa;
  ChiaveContata::confronti = 0;
  for (std::size_t i = 0; i < n; ++i) mappa[ChiaveContata(chiavi[i])] = static_cast<int>(i);
  for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(mappa.at(ChiaveContata(chiavi[i])), static_cast<int>(i));
  // In one slot they would cost about n * n comparisons.
  EXPECT_LT(ChiaveContata::confronti, 20 * n);

  // The same keys as a JSON object from outside: every member comes back, in its place.
  Json atteso = Json::object();
  for (std::size_t i = 0; i < n; ++i) atteso[chiavi[i]] = i;
  const Json letto = LeggiJson(TestoJson(atteso));
  ASSERT_EQ(letto.size(), n);
  EXPECT_EQ(letto, atteso);
  EXPECT_EQ(letto.at(chiavi[n / 2]).get<std::size_t>(), n / 2);
}

TEST(MappaOrdinata, KeepsInsertionOrderThroughRemovalsAndCopies) {
  MappaOrdinata<std::string, int> mappa;
  std::vector<std::string> attese;
  for (int i = 0; i < 40; ++i) {
    mappa.emplace(Nome('m', 39 - i), i);
    attese.push_back(Nome('m', 39 - i));
  }
  EXPECT_FALSE(mappa.emplace("m5", -1).second);  // a key already there keeps its place and value
  EXPECT_EQ(mappa.at("m5"), 34);
  // Removals shift the later members: every key must still be found where it now is.
  EXPECT_EQ(mappa.erase("m39"), 1u);
  EXPECT_EQ(mappa.erase("assente"), 0u);
  mappa.erase(mappa.begin() + 10, mappa.begin() + 20);
  attese.erase(attese.begin() + 11, attese.begin() + 21);
  attese.erase(attese.begin());
  MappaOrdinata<std::string, int> copia = mappa;
  mappa.clear();
  ASSERT_EQ(copia.size(), attese.size());
  std::size_t i = 0;
  for (const auto& [chiave, valore] : copia) {
    EXPECT_EQ(chiave, attese[i]);
    ASSERT_NE(copia.find(chiave), copia.end()) << chiave;
    EXPECT_EQ(copia.find(chiave)->second, valore);
    ++i;
  }
  EXPECT_EQ(copia.count("m28"), 0u);
  EXPECT_EQ(copia.count("m29"), 1u);
  copia["nuovo"] = 7;
  EXPECT_EQ(std::prev(copia.end())->first, "nuovo");
  EXPECT_TRUE(mappa.empty());
  EXPECT_EQ(mappa.find("nuovo"), mappa.end());
}

std::string OggettoGrande(std::size_t n) {
  std::string testo = "{";
  for (std::size_t i = 0; i < n; ++i) {
    if (i) testo += ',';
    testo.append("\"").append(Chiave(i)).append("\":").append(std::to_string(i));
  }
  return testo + "}";
}

// The cost per member is what LookupsCostTheSameHoweverManyMembers counts and bench/json.cpp
// measures; here a large object must come back whole and in its order.
TEST(Json, LargeObjectsKeepTheirOrder) {
  const std::size_t n = 100000;
  const std::string testo = OggettoGrande(n);
  const Json oggetto = LeggiJson(testo);
  ASSERT_EQ(oggetto.size(), n);
  EXPECT_EQ(TestoJson(oggetto), testo);
  EXPECT_EQ(oggetto.at(Chiave(n - 1)).get<std::size_t>(), n - 1);
}

TEST(Json, RepeatedKeysKeepTheFirstPlaceAndTheLastValue) {
  for (const std::size_t membri : {3u, 30u}) {
    std::string testo = "{\"dup\":0";
    for (std::size_t i = 1; i < membri; ++i) testo += ",\"x" + std::to_string(i) + "\":" + std::to_string(i);
    testo += ",\"dup\":9}";
    Json oggetto = LeggiJson(testo);
    EXPECT_EQ(oggetto.size(), membri) << membri;
    EXPECT_EQ(oggetto.begin().key(), "dup");
    EXPECT_EQ(oggetto["dup"], 9);
    oggetto.erase("x1");
    EXPECT_TRUE(oggetto.contains("x2"));
    EXPECT_FALSE(oggetto.contains("x1"));
    EXPECT_EQ(LeggiJson(TestoJson(oggetto)), oggetto);
  }
}

TEST(Json, TheLibrarysObjectOperationsKeepOrderAndFindEveryMember) {
  Json oggetto = Json::object();
  for (int i = 0; i < 20; ++i) oggetto[Nome('c', 19 - i)] = i;
  Json altro = {{"c3", "nuovo"}, {"z", nullptr}};
  oggetto.update(altro);  // an existing key keeps its place
  EXPECT_EQ(std::next(oggetto.begin(), 16).key(), "c3");
  EXPECT_EQ(oggetto["c3"], "nuovo");
  EXPECT_EQ(std::prev(oggetto.end()).key(), "z");
  oggetto.erase(oggetto.find("c19"));
  oggetto.insert(altro.begin(), altro.end());
  EXPECT_EQ(oggetto.size(), 20u);
  for (int i = 0; i < 19; ++i) EXPECT_TRUE(oggetto.contains(Nome('c', i))) << i;

  const std::map<std::string, int> mappa{{"b", 2}, {"a", 1}};
  const Json daMappa = mappa;
  EXPECT_EQ(TestoJson(daMappa), R"({"a":1,"b":2})");
  EXPECT_EQ((daMappa.get<std::map<std::string, int>>()), mappa);
  EXPECT_NE(daMappa, (Json{{"b", 2}, {"a", 1}}));  // order is part of an object's value here
  EXPECT_TRUE(Json({{"a", 1}}) < Json({{"a", 2}}));
  std::vector<Json> elenco{Json{{"k", 2}}, Json{{"k", 1}}};
  std::sort(elenco.begin(), elenco.end());
  EXPECT_EQ(elenco.front()["k"], 1);
}

}  // namespace
}  // namespace torvin
