// Clean-up routes over the native stand-in Recycle Bin, which records where each item went: the
// whole way from a move to its restore, and what happens when the world changes mid-move.

#include "supporto/pulizia_prova.h"

#include "engine/cestino_posix.h"

namespace torvin {
namespace {

using prova::Copie;
using prova::Trovato;

class ApiPuliziaFinta : public prova::PuliziaTest {
 protected:
  ~ApiPuliziaFinta() override { Cestino::Finto::DuranteOperazione(nullptr); }
};

TEST_F(ApiPuliziaFinta, WhatAMoveJournalsARestorePutsBack) {
  const std::string a = File("t/a.txt", "aaa");
  const std::string b = File("t/sub/b.txt", "bb");
  auto temp = Trovato("temp");
  temp->Voci = {{a, 3, 0}, {b, 2, 0}};
  pulizia = {temp};
  Scansiona();

  ASSERT_EQ(Esito(Chiedi("/api/trash_sel", R"({"sel":[{"id":"temp"}]})")), R"(200 {"ok":2,"failed":0,"saltati":[]})");
  const Json ops = Chiedi("/api/log").Corpo["ops"];
  ASSERT_EQ(ops.size(), 1u);
  for (const auto& elemento : ops[0]["items"]) {
    ASSERT_TRUE(elemento["trash"].is_string());
    EXPECT_TRUE(prova::Esiste(elemento["trash"].get<std::string>()));
  }
  EXPECT_FALSE(prova::Esiste(a));

  const std::string op = ops[0]["id"];
  EXPECT_EQ(Esito(Chiedi("/api/restore", R"({"op":")" + op + R"("})")), R"(200 {"ok":2})");
  EXPECT_EQ(prova::LeggiTutto(a), "aaa");
  EXPECT_EQ(prova::LeggiTutto(b), "bb");
  EXPECT_TRUE(Cestino::Fotografia().empty());
  // Restoring changes the journal, not the findings.
  EXPECT_TRUE(temp->Voci.empty());
}

TEST_F(ApiPuliziaFinta, OnePathListedInTwoSpellingsIsMovedAndJournalledOnce) {
  const std::string a = File("doppio.txt");
  auto temp = Trovato("temp");
  temp->Voci = {{a, 5, 0}, {Maiuscolo(a), 5, 0}};
  pulizia = {temp};
  Scansiona();

  EXPECT_EQ(Esito(Chiedi("/api/trash", R"({"id":"temp"})")), R"(200 {"ok":1,"failed":0})");
  const Json ops = Chiedi("/api/log").Corpo["ops"];
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0]["items"].size(), 1u);
}

// The findings are made afresh at every scan and the test keeps no reference to them: a route
// that kept only plain pointers across the move would read freed memory after the rescan below.
TEST_F(ApiPuliziaFinta, ARescanDuringTheMoveLeavesTheRouteOnTheObjectsItStartedWith) {
  const std::string a = File("a.txt"), c1 = File("c1.txt"), c2 = File("c2.txt"), c3 = File("c3.txt");
  int scansioni = 0;
  Motore::Scanners s;
  s["pulizia"] = [&](Motore::Lavoro&) {
    auto temp = Trovato("temp");
    temp->Voci = {{a, 1, 0}, {File("resta.txt"), 1, 0}};
    return std::vector<RitrovamentoPtr>{temp};
  };
  s["duplicati"] = [&](Motore::Lavoro&) {
    ++scansioni;
    auto dup = Trovato("duplicates");
    dup->Gruppi = {Copie({c1, c2, c3}, 4)};
    return std::vector<RitrovamentoPtr>{dup};
  };
  api = std::make_unique<Api>(std::make_unique<Motore>(s));
  Scansiona();

  Motore& motore = api->Coordinatore();
  Cestino::Finto::DuranteOperazione([&] {
    // The uninstall watch drops the group, then a new scan replaces every finding.
    const RitrovamentoPtr dup = motore.TrovaRitrovamento("duplicates");
    ASSERT_TRUE(motore.RimuoviGruppo(dup, dup->Gruppi.at(0)));
    ASSERT_TRUE(motore.AvviaScansione("all"));
    for (int i = 0; i < 2000 && motore.Occupato(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  const Risposta risposta =
      Chiedi("/api/trash_sel", R"({"sel":[{"id":"temp","path":"~/a.txt"},{"id":"duplicates","group":0}]})");
  Cestino::Finto::DuranteOperazione(nullptr);

  EXPECT_EQ(Esito(risposta), R"(200 {"ok":3,"failed":0,"saltati":[]})");
  EXPECT_EQ(scansioni, 2);
  EXPECT_EQ(Registro::Leggi().at(0)["tot"], 9);
  // The new scan's findings are as it made them.
  EXPECT_EQ(motore.TrovaRitrovamento("temp")->Voci.size(), 2u);
  EXPECT_EQ(motore.TrovaRitrovamento("duplicates")->Gruppi.at(0)->Percorsi.size(), 3u);
}

TEST_F(ApiPuliziaFinta, KeepingACopyWhileTheWatchDropsItsGroup) {
  const std::string c1 = File("c1.txt"), c2 = File("c2.txt");
  auto dup = Trovato("duplicates");
  dup->Gruppi = {Copie({c1, c2}, 4)};
  duplicati = {dup};
  Scansiona();
  const GruppoPtr gruppo = dup->Gruppi[0];
  Cestino::Finto::DuranteOperazione([&] { api->Coordinatore().RimuoviGruppo(dup, gruppo); });

  EXPECT_EQ(Esito(Chiedi("/api/keep", R"({"group":0,"keep":0})")), R"(200 {"ok":1,"failed":0})");
  EXPECT_TRUE(dup->Gruppi.empty());
  EXPECT_EQ(gruppo->Percorsi, std::vector<std::string>{c1});
}

}  // namespace
}  // namespace torvin
