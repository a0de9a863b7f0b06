#include "engine/ritrovamento.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace torvin {
namespace {

Ritrovamento ConVoci(std::vector<Voce> voci) {
  Ritrovamento r("prova", "Prova", "delete", "");
  r.Voci = std::move(voci);
  return r;
}

GruppoPtr Gruppo(std::vector<std::string> percorsi, std::int64_t peso) {
  auto g = std::make_shared<torvin::Gruppo>();
  g->Percorsi = std::move(percorsi);
  g->Peso = peso;
  return g;
}

TEST(Ritrovamento, LooseItemsCountEachPathOnce) {
  struct Caso {
    const char* nome;
    std::vector<Voce> voci;
    std::int64_t totale;
  };
  const Caso casi[] = {
      {"file inside a counted folder", {{"C:\\a", 10, 0}, {"C:\\a\\b", 5, 0}}, 10},
      {"same path, other case and a trailing separator", {{"C:\\A\\", 10, 0}, {"c:\\a", 7, 0}}, 10},
      {"a sibling sorting between folder and child", {{"C:\\x", 1, 0}, {"C:\\x.txt", 2, 0}, {"C:\\x\\y", 4, 0}}, 7},
      {"empty paths add every time", {{"", 3, 0}, {"", 4, 0}, {"C:\\z", 1, 0}}, 8},
      {"forward slashes nest too", {{"C:/a", 10, 0}, {"C:/a/b", 5, 0}}, 10},
      {"a name that only starts like the folder", {{"C:\\ab", 2, 0}, {"C:\\a", 1, 0}}, 3},
  };
  for (const auto& c : casi) {
    const Ritrovamento r = ConVoci(c.voci);
    EXPECT_EQ(r.Totale(), c.totale) << c.nome;
    EXPECT_EQ(r.Conteggio(), static_cast<int>(c.voci.size())) << c.nome;
  }
}

TEST(Ritrovamento, IdenticalSetsCountTheCopiesBeyondTheFirst) {
  Ritrovamento r("duplicates", "Duplicati", "delete", "");
  r.Gruppi = {Gruppo({"C:\\1", "C:\\2", "C:\\3"}, 100), Gruppo({"C:\\solo"}, 50), Gruppo({}, 70)};
  r.Voci = {{"C:\\ignored", 999, 0}};
  EXPECT_EQ(r.Totale(), 200);
  EXPECT_EQ(r.Conteggio(), 2);
  EXPECT_EQ(Spreco(*r.Gruppi[0]), 200);
  EXPECT_EQ(Spreco(*r.Gruppi[2]), 0);  // an emptied set frees nothing rather than a negative size
}

TEST(Ritrovamento, KindedGroupsSumTheirFirstPaths) {
  Ritrovamento r("apps", "App", "report", "");
  r.Tipo = "apps";
  r.Gruppi = {Gruppo({"D:\\Prog"}, 50), Gruppo({"d:\\prog\\sub"}, 20), Gruppo({}, 5)};
  EXPECT_EQ(r.Totale(), 55);
  EXPECT_EQ(r.Conteggio(), 3);
}

TEST(Ritrovamento, EmptyFindingAndItemEquality) {
  const Ritrovamento vuoto("x", "X", "delete", "nota");
  EXPECT_EQ(vuoto.Totale(), 0);
  EXPECT_EQ(vuoto.Conteggio(), 0);
  EXPECT_TRUE(vuoto.Suggerimento.empty() && vuoto.Tipo.empty() && !vuoto.NonMisurato);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ((Voce{"C:\\a", 1, nan}), (Voce{"C:\\a", 1, nan}));
  EXPECT_NE((Voce{"C:\\a", 1, 0}), (Voce{"c:\\a", 1, 0}));
}

}  // namespace
}  // namespace torvin
