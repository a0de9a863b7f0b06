// Clean-up routes over the native stand-in Recycle Bin, which records where each item went: the
// whole way from a move to its restore, and what happens when the world changes mid-move.

#include "supporto/pulizia_prova.h"

#include "engine/camminata.h"
#include "engine/cestino_posix.h"
#include "engine/sezioni/duplicati.h"
#include "supporto/byte_prova.h"

#include <filesystem>

namespace torvin {
namespace {

using prova::Copie;
using prova::Trovato;

namespace fs = std::filesystem;

class ApiPuliziaFinta : public prova::PuliziaTest {
 protected:
  ~ApiPuliziaFinta() override { Cestino::Finto::DuranteOperazione(nullptr); }

  // The real duplicate scan over these folders of the profile, published as a finished scan.
  void CercaDuplicati(const std::vector<std::string>& cartelle) {
    std::vector<std::string> radici;
    for (const auto& c : cartelle) radici.push_back(InProfilo(c));
    Camminata cammino;
    duplicati = {Scansione::Duplicati(cammino, radici, [](const std::string&) {}, Annullamento{})};
    Scansiona();
  }
  const std::vector<std::string>& Insieme(std::size_t gruppo) { return duplicati.at(0)->Gruppi.at(gruppo)->Percorsi; }

  // 5 MiB and a byte: above the default floor of the duplicate scan.
  const std::string contenuto = prova::Byte((5u << 20) + 1, 7);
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

TEST_F(ApiPuliziaFinta, AFolderLinkedUnderAnotherNameHoldsNoCopiesOfItsOwnFiles) {
  // "Download" is a link to "Downloads", whose one video has no copy; Documents holds a real set.
  const std::string video = File("Downloads/video.mp4", contenuto);
  fs::create_directory_symlink(InProfilo("Downloads"), InProfilo("Download"));
  const std::string a = File("Documents/a.bin", contenuto + "a");
  const std::string copia = File("Documents/a-copia.bin", contenuto + "a");
  CercaDuplicati({"Documents", "Downloads", "Download"});
  ASSERT_EQ(duplicati[0]->Gruppi.size(), 1u);
  EXPECT_EQ(Insieme(0), (std::vector<std::string>{copia, a}));

  EXPECT_EQ(Esito(Chiedi("/api/keep_all")), R"(200 {"ok":1,"failed":0})");
  EXPECT_TRUE(prova::LeggiTutto(video) == contenuto);
  EXPECT_TRUE(prova::Esiste(copia));
  EXPECT_FALSE(prova::Esiste(a));
}

TEST_F(ApiPuliziaFinta, TwoRootsThatAreOneFolderGiveOneSetAndKeepingOneMovesOnlyTheOther) {
  // Desktop and Documents redirected to one folder, as Windows allows for known folders.
  const std::string x = File("Dati/x.bin", contenuto);
  const std::string y = File("Dati/y.bin", contenuto);
  fs::create_directory_symlink(InProfilo("Dati"), InProfilo("Desktop"));
  fs::create_directory_symlink(InProfilo("Dati"), InProfilo("Documents"));
  CercaDuplicati({"Desktop", "Documents"});
  ASSERT_EQ(duplicati[0]->Gruppi.size(), 1u);
  ASSERT_EQ(Insieme(0), (std::vector<std::string>{InProfilo("Desktop/x.bin"), InProfilo("Desktop/y.bin")}));

  EXPECT_EQ(Esito(Chiedi("/api/keep", R"({"group":0,"keep":1})")), R"(200 {"ok":1,"failed":0})");
  EXPECT_FALSE(prova::Esiste(x));
  EXPECT_TRUE(prova::LeggiTutto(y) == contenuto);
  EXPECT_TRUE(duplicati[0]->Gruppi.empty());
  const Json ops = Chiedi("/api/log").Corpo["ops"];
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0]["items"].size(), 1u);
}

TEST_F(ApiPuliziaFinta, APathThatReachesTheKeptFileNeverGoesAndTheLastCopyStays) {
  // Sets as an older scan might have left them: each holds one file under two paths.
  const std::string a = File("Downloads/a.bin", "uno");
  fs::create_directory_symlink(InProfilo("Downloads"), InProfilo("Download"));
  const std::string viaLink = InProfilo("Download/a.bin");
  const std::string b = File("b.bin", "due");
  const std::string bLink = InProfilo("b-link.bin");
  fs::create_hard_link(b, bLink);
  auto dup = Trovato("duplicates");
  dup->Gruppi = {prova::Copie({a, viaLink}, 3), prova::Copie({b, bLink}, 3), prova::Copie({File("c.bin"), InProfilo("c-sparita.bin")}, 1)};
  duplicati = {dup};
  Scansiona();

  const std::string ultima = R"(409 {"err":"sarebbe l'ultima copia: non la cestino"})";
  EXPECT_EQ(Esito(Chiedi("/api/keep", R"({"group":0,"keep":0})")), ultima);
  EXPECT_EQ(Esito(Chiedi("/api/keep", R"({"group":1,"keep":1})")), ultima);
  // The kept copy is gone: the other is the last one.
  EXPECT_EQ(Esito(Chiedi("/api/keep", R"({"group":2,"keep":1})")), ultima);
  EXPECT_EQ(Esito(Chiedi("/api/dup_scarta", R"({"id":"duplicates","group":0,"paths":["~/Downloads/a.bin"]})")), ultima);
  EXPECT_EQ(Esito(Chiedi("/api/trash_sel", R"({"sel":[{"id":"duplicates","group":0},{"id":"duplicates","group":1}]})")),
            R"(400 {"err":"niente da cestinare","saltati":["copie","copie"]})");
  // Every set keeps its first copy: nothing of the first two may go, and the third set's other
  // copy is already gone: it leaves the list uncounted.
  EXPECT_EQ(Esito(Chiedi("/api/keep_all")), R"(200 {"ok":0,"failed":0})");
  EXPECT_EQ(dup->Gruppi.size(), 2u);
  EXPECT_EQ(prova::LeggiTutto(a), "uno");
  EXPECT_EQ(prova::LeggiTutto(b), "due");
  EXPECT_EQ(prova::LeggiTutto(bLink), "due");
  EXPECT_EQ(Registro::Leggi(), Json::array());
}

TEST_F(ApiPuliziaFinta, ARequestNamingOneFileTwiceMovesAndCountsItOnce) {
  const std::string v = File("Downloads/v.bin", "v");
  fs::create_directory_symlink(InProfilo("Downloads"), InProfilo("Download"));
  const std::string sparito = InProfilo("Downloads/sparito.bin");
  auto temp = Trovato("temp");
  temp->Voci = {{v, 1, 0}, {InProfilo("Download/v.bin"), 1, 0}, {sparito, 1, 0}};
  pulizia = {temp};
  Scansiona();

  EXPECT_EQ(Esito(Chiedi("/api/trash_sel", R"({"sel":[{"id":"temp"}]})")), R"(200 {"ok":1,"failed":0,"saltati":[]})");
  // What is no longer there leaves the finding; only the moved path is journalled.
  EXPECT_TRUE(temp->Voci.empty());
  const Json ops = Chiedi("/api/log").Corpo["ops"];
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(TestoJson(ops[0]["items"]), R"([{"orig":"~/Downloads/v.bin","trash":)" +
                                            TestoJson(ops[0]["items"][0]["trash"]) + R"(,"rip":false}])");
}

TEST_F(ApiPuliziaFinta, ANameThatIsNotValidUnicodeComesBackUnderItsExactName) {
  // A lone high surrogate, as Windows names may hold it, in its three-byte form.
  const std::string nome = "a\xED\xA0\x80" "b.txt";
  const std::string file = File("temp/" + nome, "dati");
  auto temp = Trovato("temp");
  temp->Voci = {{file, 4, 0}};
  pulizia = {temp};
  Scansiona();
  ASSERT_EQ(Esito(Chiedi("/api/trash", R"({"id":"temp"})")), R"(200 {"ok":1,"failed":0})");
  ASSERT_FALSE(prova::Esiste(file));

  const Json voce = Chiedi("/api/log").Corpo["ops"][0];
  EXPECT_EQ(voce["items"][0]["orig"], "~/temp/a\xEF\xBF\xBD" "b.txt");
  EXPECT_EQ(voce["items"][0]["orig_esatto"], "~/temp/a%ED%A0%80b.txt");
  EXPECT_EQ(voce["items"][0].size(), 4u);
  // A file already standing under the readable name is not taken for the original.
  const std::string sostituto = File("temp/a\xEF\xBF\xBD" "b.txt", "altro");

  const std::string op = voce["id"];
  EXPECT_EQ(Esito(Chiedi("/api/restore", R"({"op":")" + op + R"("})")), R"(200 {"ok":1})");
  EXPECT_EQ(prova::LeggiTutto(file), "dati");
  EXPECT_EQ(prova::LeggiTutto(sostituto), "altro");
  EXPECT_TRUE(Chiedi("/api/log").Corpo["ops"][0]["items"][0]["rip"].get<bool>());
}

}  // namespace
}  // namespace torvin
