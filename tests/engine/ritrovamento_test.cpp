#include "engine/ritrovamento.h"

#include "engine/formato.h"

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

std::vector<std::string> Percorsi(const Ritrovamento& r, OrdineVoci ordine) {
  std::vector<std::string> percorsi;
  for (const std::size_t i : r.Ordine(ordine)) percorsi.push_back(r.Voci.at(i).Percorso);
  return percorsi;
}

// The orders, the total and the path index are built once and then follow the removals: after
// each removal they must be what a fresh finding with the remaining items gives.
TEST(Ritrovamento, OrdersTotalAndIndexFollowTheItemsDropped) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Ritrovamento r = ConVoci({{"C:\\Users\\Ann\\b.txt", 5, 300},
                            {"C:\\Users\\Ann\\A", 50, 100},
                            {"C:\\Users\\Ann\\a\\x.log", 20, nan},
                            {"D:\\Z\\b.txt", 5, 300},
                            {"C:\\USERS\\ANN\\B.TXT", 7, 200},
                            {"C:/Users/Ann/c", 1, 400},
                            {"C:\\Users\\Ann/b.txt", 3, 250}});
  const std::string profilo = "C:\\Users\\Ann";
  r.Prepara(profilo);
  EXPECT_EQ(Percorsi(r, OrdineVoci::Spazio),
            (std::vector<std::string>{"C:\\Users\\Ann\\A", "C:\\Users\\Ann\\a\\x.log", "C:\\USERS\\ANN\\B.TXT",
                                      "C:\\Users\\Ann\\b.txt", "D:\\Z\\b.txt", "C:\\Users\\Ann/b.txt", "C:/Users/Ann/c"}));
  // By name ignoring case, then by path ("/" sorts before "\\"); two spellings of one path keep
  // the list's order.
  EXPECT_EQ(Percorsi(r, OrdineVoci::Nome),
            (std::vector<std::string>{"C:\\Users\\Ann\\A", "C:\\Users\\Ann/b.txt", "C:\\Users\\Ann\\b.txt",
                                      "C:\\USERS\\ANN\\B.TXT", "D:\\Z\\b.txt", "C:/Users/Ann/c", "C:\\Users\\Ann\\a\\x.log"}));
  EXPECT_EQ(Percorsi(r, OrdineVoci::Data),
            (std::vector<std::string>{"C:/Users/Ann/c", "C:\\Users\\Ann\\b.txt", "D:\\Z\\b.txt", "C:\\Users\\Ann/b.txt",
                                      "C:\\USERS\\ANN\\B.TXT", "C:\\Users\\Ann\\A", "C:\\Users\\Ann\\a\\x.log"}));
  // The file inside the folder "A" counts once; "b.txt" in two cases is one path.
  EXPECT_EQ(r.Totale(), 1 + 3 + 50 + 5 + 5);

  struct Caso {
    const char* nome;
    const char* mostrato;
    const char* trovato;  // null: none
  };
  const Caso casi[] = {
      {"a display form two items share: the first of them", "~/b.txt", "C:\\Users\\Ann\\b.txt"},
      {"the exact path", "C:\\USERS\\ANN\\B.TXT", "C:\\USERS\\ANN\\B.TXT"},
      {"a display form is matched exactly, not ignoring case", "~/B.txt", nullptr},
      {"a path outside the profile shows as it is, with slashes", "D:/Z/b.txt", "D:\\Z\\b.txt"},
      {"not in the finding", "~/nuovo", nullptr},
  };
  for (const auto& c : casi) {
    const Voce* v = r.VoceMostrata(c.mostrato, profilo);
    EXPECT_EQ(v ? v->Percorso : std::string("(none)"), c.trovato ? std::string(c.trovato) : std::string("(none)")) << c.nome;
  }

  const auto comeNuovo = [&](const char* quando) {
    const Ritrovamento nuovo = ConVoci(r.Voci);  // a copy derives everything afresh
    for (const OrdineVoci o : {OrdineVoci::Spazio, OrdineVoci::Nome, OrdineVoci::Data}) {
      EXPECT_EQ(Percorsi(r, o), Percorsi(nuovo, o)) << quando;
    }
    EXPECT_EQ(r.Totale(), nuovo.Totale()) << quando;
    for (const Voce& v : nuovo.Voci) {
      for (const std::string& nome : {v.Percorso, Formato::Tilde(v.Percorso, profilo)}) {
        const Voce* trovata = r.VoceMostrata(nome, profilo);
        ASSERT_NE(trovata, nullptr) << quando << ": " << nome;
        EXPECT_EQ(trovata - r.Voci.data(), nuovo.VoceMostrata(nome, profilo) - nuovo.Voci.data()) << quando << ": " << nome;
      }
    }
  };

  // Only the exact spelling leaves (a folder that tells letter case apart holds the others as
  // other files); a path not listed changes nothing.
  r.TogliVoci({"C:\\Users\\Ann\\b.txt", "c:\\users\\ann\\B.TXT", "C:\\altrove"});
  EXPECT_EQ(r.Voci.size(), 6u);
  ASSERT_NE(r.VoceMostrata("~/b.txt", profilo), nullptr);
  EXPECT_EQ(r.VoceMostrata("~/b.txt", profilo)->Percorso, "C:\\Users\\Ann/b.txt");
  EXPECT_NE(r.VoceMostrata("C:\\USERS\\ANN\\B.TXT", profilo), nullptr);
  comeNuovo("after dropping b.txt");

  r.TogliVoci({"C:\\Users\\Ann\\A"});
  EXPECT_EQ(r.Totale(), 1 + 3 + 20 + 5 + 7);  // the file inside "A" counts on its own now
  comeNuovo("after dropping the folder");

  // A change the finding was not told of, made after its data was derived, is still seen.
  r.Voci.push_back({"E:\\nuovo", 1000, 0});
  EXPECT_EQ(r.Totale(), 1036);
  EXPECT_EQ(Percorsi(r, OrdineVoci::Spazio).front(), "E:\\nuovo");
  r.SvuotaVoci();
  EXPECT_EQ(r.Totale(), 0);
  EXPECT_TRUE(r.Ordine(OrdineVoci::Nome).empty());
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
