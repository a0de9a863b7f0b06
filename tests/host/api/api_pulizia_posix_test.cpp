// Clean-up routes over the native stand-in Recycle Bin, which records where each item went: the
// whole way from a move to its restore, and what happens when the world changes mid-move.

#include "supporto/pulizia_prova.h"

#include "engine/camminata.h"
#include "engine/lingua.h"
#include "engine/cestino_posix.h"
#include "engine/piano/piano.h"
#include "engine/base/sostituibile.h"
#include "engine/sezioni/duplicati.h"
#include "supporto/byte_prova.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <utility>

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

  // Bytes written over the middle of a file, later than the scan: its size stays, its time moves.
  static void RiscriviInMezzo(const std::string& percorso) {
    const auto prima = fs::last_write_time(percorso);
    {
      std::fstream f(percorso, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(static_cast<std::streamoff>(fs::file_size(percorso) / 2));
      f.write("ZZ", 2);
    }
    fs::last_write_time(percorso, prima + std::chrono::seconds(3));
  }

  // The Recycle Bin entries that the journal offers to restore, as the next start reads it.
  std::set<std::string> NonRipristinati() {
    std::set<std::string> elencati;
    const Json ops = Chiedi("/api/log").Corpo["ops"];
    for (const Json& op : ops) {
      for (const Json& elemento : op["items"]) {
        if (elemento["rip"] == false && elemento["trash"].is_string()) elencati.insert(elemento["trash"].get<std::string>());
      }
    }
    return elencati;
  }
  // The entries of the Recycle Bin, by their "$R" path.
  static std::set<std::string> NelCestino() {
    std::set<std::string> entrate;
    for (const auto& [scheda, dati] : Cestino::Fotografia()) entrate.insert(dati.PercorsoR);
    return entrate;
  }
  // Every entry of the journal with items still in the Recycle Bin, restored.
  void RipristinaTutto() {
    const Json ops = Chiedi("/api/log").Corpo["ops"];
    for (const Json& op : ops) {
      if (std::any_of(op["items"].begin(), op["items"].end(), [](const Json& e) { return e["rip"] == false; })) {
        EXPECT_EQ(Chiedi("/api/restore", TestoJson(Json{{"op", op["id"]}})).Stato, 200);
      }
    }
  }
  // The side files of requests in the data folder.
  static std::vector<std::string> SideFiles() {
    std::vector<std::string> trovati;
    for (const auto& voce : fs::directory_iterator(prova::Fs(Registro::CartellaDati()))) {
      if (voce.path().filename().string().starts_with("registro-in-corso-")) trovati.push_back(voce.path().string());
    }
    return trovati;
  }
  static std::size_t Laterali() { return SideFiles().size(); }
  static std::string Laterale() {
    const auto trovati = SideFiles();
    return trovati.size() == 1 ? trovati[0] : std::string();
  }

  // Four files of 4, 3, 2 and 1 bytes in that folder, the one finding "temp" of a finished scan.
  std::vector<std::string> QuattroTemporanei(const std::string& cartella) {
    const std::vector<std::string> file = {File(cartella + "a.txt", "aaaa"), File(cartella + "b.txt", "bbb"),
                                           File(cartella + "c.txt", "cc"), File(cartella + "d.txt", "d")};
    auto temp = Trovato("temp");
    for (const std::string& f : file) temp->Voci.push_back(Visto(f));
    pulizia = {temp};
    Scansiona();
    return file;
  }

  // 5 MiB and a byte: above the default floor of the duplicate scan.
  const std::string contenuto = prova::Byte((5u << 20) + 1, 7);
};

TEST_F(ApiPuliziaFinta, WhatAMoveJournalsARestorePutsBack) {
  const std::string a = File("t/a.txt", "aaa");
  const std::string b = File("t/sub/b.txt", "bb");
  auto temp = Trovato("temp");
  temp->Voci = {{a, 3}, {b, 2}};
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
  const std::string a = File("doppio.txt", "xxxxx");
  auto temp = Trovato("temp");
  temp->Voci = {{a, 5}, {Maiuscolo(a), 5}};
  pulizia = {temp};
  Scansiona();

  // Natively the other spelling names nothing at all (on Windows it is the same file, gone with
  // the first).
  EXPECT_EQ(Esito(Chiedi("/api/trash", R"({"id":"temp"})")), R"(200 {"ok":1,"failed":0,"spariti":["~/DOPPIO.TXT"]})");
  const Json ops = Chiedi("/api/log").Corpo["ops"];
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0]["items"].size(), 1u);
}

// The journal opened, but its entry cannot be written (the disk full, here a file-size limit the
// journal is already at): the move stays done, as it is, and the reply says that it is listed at
// the next start, from the request's side file.
TEST_F(ApiPuliziaFinta, AMoveWhoseLineCannotBeWrittenSaysSo) {
  const std::string a = File("t/a.tmp", "aaaa");
  auto temp = Trovato("temp");
  temp->Voci = {Visto(a)};
  pulizia = {temp};
  Scansiona();
  Registro::Accoda(Json{{"id", "vecchia"}, {"items", Json::array()}});
  const std::string registro = Percorsi::Unisci(Registro::CartellaDati(), "registro.jsonl");
  const auto lunghezza = static_cast<rlim_t>(fs::file_size(registro));

  struct rlimit prima{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &prima), 0);
  const auto segnale = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limite = prima;
  limite.rlim_cur = std::max<rlim_t>(lunghezza, 4096);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limite), 0);
  if (lunghezza < 4096) fs::resize_file(registro, 4096);
  const Risposta risposta = Chiedi("/api/trash", R"({"id":"temp"})");
  ::setrlimit(RLIMIT_FSIZE, &prima);
  std::signal(SIGXFSZ, segnale);

  EXPECT_EQ(risposta.Stato, 200);
  EXPECT_EQ(risposta.Corpo["ok"], 1);
  EXPECT_FALSE(risposta.Corpo.contains("non_spostati"));
  EXPECT_EQ(risposta.Corpo["in_attesa"], true) << TestoJson(risposta.Corpo);
  const std::string nota = risposta.Corpo.value("non_registrato", "");
  EXPECT_EQ(risposta.Corpo["non_registrato_codice"], "registro.non_scritto");
  EXPECT_EQ(Lingua::Formatta("registro.non_scritto", risposta.Corpo["non_registrato_valori"].get<std::vector<std::string>>()), nota);
  EXPECT_FALSE(prova::Esiste(a));
  EXPECT_EQ(Cestino::Fotografia().size(), 1u);
  EXPECT_TRUE(temp->Voci.empty());

  // The move's own record was kept: once the journal can be written again, the next reader folds
  // it in on a line of its own, after whatever the failed write left, and it can be undone.
  const Json ops = Chiedi("/api/log").Corpo["ops"];
  ASSERT_EQ(ops.size(), 2u) << TestoJson(ops);
  EXPECT_EQ(ops[0]["interrotta"], true);
  EXPECT_EQ(ops[1]["id"], "vecchia");
  EXPECT_EQ(Esito(Chiedi("/api/restore", R"({"op":")" + ops[0]["id"].get<std::string>() + R"("})")), R"(200 {"ok":1})");
  EXPECT_EQ(prova::LeggiTutto(a), "aaaa");
}

// A request killed at any moment of its moves (the user ends a program that is not responding):
// before a pick's journal line, between the line and the move, right after the move. The next
// start lists exactly what is in the Recycle Bin, once, and leaves no side file; restoring what it
// lists brings every file back.
TEST_F(ApiPuliziaFinta, ARequestKilledAtAnyMomentLeavesTheRecycleBinListedAndRestorable) {
  enum class Momento { PrimaDellaRiga, PrimaDellaMossa, DopoLaMossa };
  struct Caso {
    Momento Quando;
    int Mossa;  // the pick, counted from 1, at whose moment the process dies
    long Spostati;
  };
  const Caso casi[] = {
      {Momento::PrimaDellaRiga, 1, 0}, {Momento::PrimaDellaMossa, 1, 0}, {Momento::DopoLaMossa, 1, 1},
      {Momento::PrimaDellaRiga, 3, 2}, {Momento::PrimaDellaMossa, 3, 2}, {Momento::DopoLaMossa, 2, 2},
  };
  for (std::size_t n = 0; n < std::size(casi); ++n) {
    const Caso& caso = casi[n];
    SCOPED_TRACE(::testing::Message() << "case " << n);
    const std::vector<std::string> file = QuattroTemporanei("t" + std::to_string(n) + "/");

    const auto uccisa = [&] {
      int volte = 0;
      const auto a = [&](Momento quando) {
        return [&, quando](const std::string&) {
          if (quando == caso.Quando && ++volte == caso.Mossa) ::kill(::getpid(), SIGKILL);
        };
      };
      Piano::Osservatore osserva{a(Momento::PrimaDellaRiga), a(Momento::DopoLaMossa), a(Momento::PrimaDellaMossa)};
      const Sostituzione<Piano::Osservatore> sostituito(osserva);
      Chiedi("/api/trash", R"({"id":"temp"})");
      std::exit(0);
    };
    EXPECT_EXIT(uccisa(), ::testing::KilledBySignal(SIGKILL), "");
    const auto mossi = std::count_if(file.begin(), file.end(), [](const std::string& f) { return !prova::Esiste(f); });
    ASSERT_EQ(mossi, caso.Spostati);

    // The next start: every entry of the Recycle Bin is listed, and nothing else.
    EXPECT_EQ(NonRipristinati(), NelCestino());
    EXPECT_EQ(Laterali(), 0u);
    EXPECT_EQ(static_cast<long>(NelCestino().size()), caso.Spostati);
    RipristinaTutto();
    for (const std::string& f : file) EXPECT_TRUE(prova::Esiste(f)) << f;
    EXPECT_TRUE(Cestino::Fotografia().empty());
  }
}

// The journal's side file refuses the line of the k-th pick (the disk full, here a file-size limit
// at its length): nothing moves from that pick on, every pick is accounted for in the reply, and
// what did move is listed once the journal can be written again.
TEST_F(ApiPuliziaFinta, APickWhoseLineCannotBeWrittenStopsTheRequestThere) {
  for (const int k : {1, 3}) {
    SCOPED_TRACE(::testing::Message() << "line " << k);
    const std::vector<std::string> file = QuattroTemporanei("k" + std::to_string(k) + "/");
    const auto temp = pulizia.at(0);

    struct rlimit prima{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &prima), 0);
    const auto segnale = std::signal(SIGXFSZ, SIG_IGN);
    int volte = 0;
    const Piano::Osservatore osserva{[&](const std::string&) {
                                       if (++volte != k) return;
                                       struct rlimit limite = prima;
                                       limite.rlim_cur = static_cast<rlim_t>(fs::file_size(Laterale()));
                                       ::setrlimit(RLIMIT_FSIZE, &limite);
                                     },
                                     nullptr, nullptr};
    Risposta risposta;
    {
      const Sostituzione<Piano::Osservatore> sostituito(osserva);
      risposta = Chiedi("/api/trash", R"({"id":"temp"})");
    }
    ::setrlimit(RLIMIT_FSIZE, &prima);
    std::signal(SIGXFSZ, segnale);

    const Json& corpo = risposta.Corpo;
    const std::size_t fermi = file.size() - static_cast<std::size_t>(k) + 1;
    ASSERT_TRUE(corpo["non_spostati"].is_array()) << TestoJson(corpo);
    EXPECT_EQ(corpo["non_spostati"].size(), fermi);
    for (std::size_t i = 0; i < file.size(); ++i) EXPECT_EQ(prova::Esiste(file[i]), i + 1 >= static_cast<std::size_t>(k)) << file[i];
    if (k == 1) {
      // Nothing moved: the request is refused with the journal's own reason.
      EXPECT_EQ(risposta.Stato, 500);
      EXPECT_EQ(corpo["codice"], "registro.non_scritto");
      EXPECT_FALSE(corpo.contains("non_registrato"));
    } else {
      EXPECT_EQ(risposta.Stato, 200);
      EXPECT_EQ(corpo["ok"].get<std::size_t>() + corpo["failed"].get<std::size_t>() + fermi, file.size());
      EXPECT_EQ(corpo["non_registrato_codice"], "registro.non_scritto");
    }
    // What stayed is still offered; what moved is listed once the journal can take it.
    EXPECT_EQ(temp->Voci.size(), fermi);
    EXPECT_EQ(NonRipristinati(), NelCestino());
    EXPECT_EQ(static_cast<int>(NelCestino().size()), k - 1);
    RipristinaTutto();
    EXPECT_TRUE(Cestino::Fotografia().empty());
  }
}

// A folder that tells letter case apart holds "a.tmp" and "A.tmp" as two files: what moved leaves
// the list by its exact path, and nothing that stayed goes with it, however many spellings share
// one name (4,096 here, which a case-folded removal took seconds over).
TEST_F(ApiPuliziaFinta, WhatMovedLeavesTheListByItsExactPathAlone) {
  auto temp = Trovato("temp");
  std::vector<std::string> percorsi;
  for (unsigned forma = 0; forma < 4096; ++forma) {
    std::string nome = "abcdefghijkl";
    for (unsigned i = 0; i < nome.size(); ++i) {
      if (forma & (1u << i)) nome[i] = static_cast<char>(nome[i] - 'a' + 'A');
    }
    percorsi.push_back(File("t/" + nome + ".tmp", "x"));
    temp->Voci.push_back(Visto(percorsi.back()));
  }
  pulizia = {temp};
  Scansiona();

  EXPECT_EQ(Esito(Chiedi("/api/trash_sel", R"({"sel":[{"id":"temp","path":"~/t/abcdefghijkl.tmp"}]})")),
            R"(200 {"ok":1,"failed":0,"saltati":[]})");
  EXPECT_EQ(temp->Voci.size(), 4095u);
  // The spelling in capitals changed since the scan: everything else goes, and it alone stays.
  prova::ScriviTutto(percorsi.back(), "y");
  const Risposta tutto = Chiedi("/api/trash", R"({"id":"temp"})");
  EXPECT_EQ(tutto.Corpo["ok"], 4094);
  EXPECT_EQ(tutto.Corpo["cambiati"], Json::array({"~/t/ABCDEFGHIJKL.tmp"}));
  ASSERT_EQ(temp->Voci.size(), 1u);
  EXPECT_EQ(temp->Voci[0].Percorso, percorsi.back());
}

// Two spellings of one name are two folders here: a file written after the scan inside either is
// news, and the folder holding them stays.
TEST_F(ApiPuliziaFinta, AFileWrittenAfterTheScanInEitherSpellingKeepsTheFolder) {
  File("t/D/x/deep/f.bin", "ffff");
  File("t/D/X/deep/g.bin", "gg");
  const std::string d = InProfilo("t/D");
  auto temp = Trovato("temp");
  temp->Voci = {Visto(d)};
  pulizia = {temp};
  Scansiona();
  ASSERT_EQ(temp->Voci[0].Peso, 6);
  const std::string nuovo = File("t/D/X/deep/nuovo.bin", "");

  EXPECT_EQ(Esito(Chiedi("/api/trash", R"({"id":"temp"})")),
            "409 " + TestoJson(Json{{"err", Lingua::Testo("rit.cambiato")}, {"cambiati", {"~/t/D"}},
                                    {"motivo", Lingua::Testo("rit.cambiato.cartella")}}));
  EXPECT_TRUE(prova::Esiste(nuovo));
  EXPECT_EQ(temp->Voci.size(), 1u);
}

// The findings are made afresh at every scan and the test keeps no reference to them: a route
// that kept only plain pointers across the move would read freed memory after the rescan below.
TEST_F(ApiPuliziaFinta, ARescanDuringTheMoveLeavesTheRouteOnTheObjectsItStartedWith) {
  const std::string a = File("a.txt"), c1 = File("c1.txt", "cccc"), c2 = File("c2.txt", "cccc"), c3 = File("c3.txt", "cccc");
  int scansioni = 0;
  Motore::Scanners s;
  s["pulizia"] = [&](Motore::Lavoro&) {
    auto temp = Trovato("temp");
    temp->Voci = {{a, 1}, {File("resta.txt"), 1}};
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
  bool fatto = false;
  Cestino::Finto::DuranteOperazione([&] {
    if (std::exchange(fatto, true)) return;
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
  const std::string c1 = File("c1.txt", "cccc"), c2 = File("c2.txt", "cccc");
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

  // Refused whole, each pick named among those kept back for their set's last copy.
  const auto ultima = [](const std::string& picks) {
    return R"(409 {"err":"sarebbe l'ultima copia: non la cestino",)" + picks + "}";
  };
  EXPECT_EQ(Esito(Chiedi("/api/keep", R"({"group":0,"keep":0})")), ultima(R"("ultima_copia":["~/Download/a.bin"])"));
  EXPECT_EQ(Esito(Chiedi("/api/keep", R"({"group":1,"keep":1})")), ultima(R"("ultima_copia":["~/b.bin"])"));
  // The kept copy is gone: its set is held back for it.
  EXPECT_EQ(Esito(Chiedi("/api/keep", R"({"group":2,"keep":1})")),
            "409 " + TestoJson(Json{{"err", Lingua::Testo("spost.tenuta_cambiata")},
                                    {"tenuta_cambiata", {"~/c-sparita.bin"}}, {"trattenuti", {"~/c.bin"}}}));
  EXPECT_EQ(Esito(Chiedi("/api/dup_scarta", R"({"id":"duplicates","group":0,"paths":["~/Downloads/a.bin"]})")),
            ultima(R"("ultima_copia":["~/Downloads/a.bin"])"));
  EXPECT_EQ(Esito(Chiedi("/api/trash_sel", R"({"sel":[{"id":"duplicates","group":0},{"id":"duplicates","group":1}]})")),
            ultima(R"("saltati":[],"ultima_copia":["~/Download/a.bin","~/b-link.bin"])"));
  // Every set keeps its first copy: nothing of the first two may go, and the third set's other
  // copy is already gone: it leaves the list, said gone, uncounted.
  EXPECT_EQ(Esito(Chiedi("/api/keep_all")),
            R"(200 {"ok":0,"failed":0,"spariti":["~/c-sparita.bin"],"ultima_copia":["~/Download/a.bin","~/b-link.bin"]})");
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
  temp->Voci = {{v, 1}, {InProfilo("Download/v.bin"), 1}, {sparito, 1}};
  pulizia = {temp};
  Scansiona();

  // The path through the linked folder is the first one named again; the one no longer there is
  // said gone.
  EXPECT_EQ(Esito(Chiedi("/api/trash_sel", R"({"sel":[{"id":"temp"}]})")),
            R"(200 {"ok":1,"failed":0,"saltati":[],"spariti":["~/Downloads/sparito.bin"],"doppi":["~/Download/v.bin"]})");
  // What is no longer there leaves the finding; only the moved path is journalled.
  EXPECT_TRUE(temp->Voci.empty());
  const Json ops = Chiedi("/api/log").Corpo["ops"];
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(TestoJson(ops[0]["items"]), R"([{"orig":"~/Downloads/v.bin","trash":)" + TestoJson(ops[0]["items"][0]["trash"]) +
                                            R"(,"rip":false,"cartella":)" + TestoJson(ops[0]["items"][0]["cartella"]) + "}]");
}

TEST_F(ApiPuliziaFinta, ANameThatIsNotValidUnicodeComesBackUnderItsExactName) {
  // A lone high surrogate, as Windows names may hold it, in its three-byte form.
  const std::string nome = "a\xED\xA0\x80" "b.txt";
  const std::string file = File("temp/" + nome, "dati");
  auto temp = Trovato("temp");
  temp->Voci = {{file, 4}};
  pulizia = {temp};
  Scansiona();
  ASSERT_EQ(Esito(Chiedi("/api/trash", R"({"id":"temp"})")), R"(200 {"ok":1,"failed":0})");
  ASSERT_FALSE(prova::Esiste(file));

  const Json voce = Chiedi("/api/log").Corpo["ops"][0];
  EXPECT_EQ(voce["items"][0]["orig"], "~/temp/a\xEF\xBF\xBD" "b.txt");
  EXPECT_EQ(voce["items"][0]["orig_esatto"], "~/temp/a%ED%A0%80b.txt");
  EXPECT_EQ(voce["items"][0].size(), 5u);
  // A file already standing under the readable name is not taken for the original.
  const std::string sostituto = File("temp/a\xEF\xBF\xBD" "b.txt", "altro");

  const std::string op = voce["id"];
  EXPECT_EQ(Esito(Chiedi("/api/restore", R"({"op":")" + op + R"("})")), R"(200 {"ok":1})");
  EXPECT_EQ(prova::LeggiTutto(file), "dati");
  EXPECT_EQ(prova::LeggiTutto(sostituto), "altro");
  EXPECT_TRUE(Chiedi("/api/log").Corpo["ops"][0]["items"][0]["rip"].get<bool>());
}

const std::string Cambiato = "cambiato dopo l'analisi: analizza di nuovo";

TEST_F(ApiPuliziaFinta, ACopyWrittenSinceTheScanLeavesItsWholeSetWhereItIs) {
  const std::string a = File("Documents/a.bin", contenuto);
  const std::string b = File("Documents/b.bin", contenuto);
  const std::string c = File("Documents/c.bin", contenuto);
  const std::string altro = contenuto + "y";
  const std::string x = File("Foto/x.bin", altro);
  const std::string y = File("Foto/y.bin", altro);
  CercaDuplicati({"Documents", "Foto"});
  ASSERT_EQ(Insieme(0), (std::vector<std::string>{a, b, c}));
  ASSERT_EQ(Insieme(1), (std::vector<std::string>{x, y}));
  // The copy the user is about to keep: the other two are now the only ones with the old bytes.
  RiscriviInMezzo(a);

  // Picked, the copy is named among the changed; as the copy that was to stay, as the copy to keep.
  // The other picks of its set are named as held with it.
  const Json bc = {"~/Documents/b.bin", "~/Documents/c.bin"}, b1 = {"~/Documents/b.bin"};
  const std::string rifiuto = "409 " + TestoJson(Json{{"err", Cambiato}, {"cambiati", {"~/Documents/a.bin"}}, {"trattenuti", b1}});
  const auto trattenuto = [&](const Json& trattenuti, bool saltati) {
    Json corpo{{"err", Lingua::Testo("spost.tenuta_cambiata")}};
    if (saltati) corpo["saltati"] = Json::array();
    corpo["tenuta_cambiata"] = {"~/Documents/a.bin"};
    corpo["trattenuti"] = trattenuti;
    return "409 " + TestoJson(corpo);
  };
  EXPECT_EQ(Esito(Chiedi("/api/keep", R"({"group":0,"keep":0})")), trattenuto(bc, false));
  EXPECT_EQ(Esito(Chiedi("/api/keep", R"({"group":0,"keep":2})")), rifiuto);
  EXPECT_EQ(Esito(Chiedi("/api/dup_scarta", R"({"id":"duplicates","group":0,"paths":["~/Documents/b.bin"]})")), trattenuto(b1, false));
  EXPECT_EQ(Esito(Chiedi("/api/trash_sel", R"({"sel":[{"id":"duplicates","group":0}]})")), trattenuto(bc, true));
  EXPECT_EQ(Registro::Leggi(), Json::array());
  for (const std::string& p : {b, c}) EXPECT_TRUE(prova::LeggiTutto(p) == contenuto) << p;
  EXPECT_EQ(Insieme(0).size(), 3u);

  // Keeping the first copy of every set moves only the set that is as the scan saw it.
  EXPECT_EQ(Esito(Chiedi("/api/keep_all")),
            "200 " + TestoJson(Json{{"ok", 1}, {"failed", 0}, {"tenuta_cambiata", {"~/Documents/a.bin"}}, {"trattenuti", bc}}));
  EXPECT_FALSE(prova::Esiste(y));
  for (const std::string& p : {a, b, c}) EXPECT_TRUE(prova::Esiste(p)) << p;
  const Json ops = Chiedi("/api/log").Corpo["ops"];
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0]["items"].size(), 1u);
  EXPECT_EQ(ops[0]["tot"], static_cast<std::int64_t>(altro.size()));
  EXPECT_EQ(Esito(Chiedi("/api/keep_all")), trattenuto(bc, false));
}

TEST_F(ApiPuliziaFinta, AnItemChangedSinceTheScanIsSkippedToldAndLeftListed) {
  const std::string a = File("t/a.txt", "aaa"), b = File("t/b.txt", "bbb"), c = File("t/c.txt", "c");
  auto temp = Trovato("temp");
  temp->Voci = {{a, 3, Visto(a).Modificato}, {b, 3, Visto(b).Modificato}, {c, 1, Visto(c).Modificato}};
  const std::vector<Voce> viste = temp->Voci;
  pulizia = {temp};
  Scansiona();
  prova::ScriviTutto(a, "aaaa");  // grown
  RiscriviInMezzo(b);        // same size, written later

  EXPECT_EQ(Esito(Chiedi("/api/trash_sel", R"({"sel":[{"id":"temp","path":"~/t/a.txt"}]})")),
            "400 " + TestoJson(Json{{"err", "niente da cestinare"}, {"saltati", Json::array()},
                                    {"cambiati", {"~/t/a.txt"}}, {"motivo", Cambiato}}));
  EXPECT_EQ(Esito(Chiedi("/api/trash_sel", R"({"sel":[{"id":"temp"}]})")),
            "200 " + TestoJson(Json{{"ok", 1}, {"failed", 0}, {"saltati", Json::array()},
                                    {"cambiati", {"~/t/a.txt", "~/t/b.txt"}}, {"motivo", Cambiato}}));
  EXPECT_FALSE(prova::Esiste(c));
  EXPECT_EQ(prova::LeggiTutto(a), "aaaa");
  EXPECT_EQ(prova::LeggiTutto(b)->size(), 3u);
  // Only what moved is journalled and leaves the list.
  const Json registro = Chiedi("/api/log").Corpo;
  const Json& ops = registro["ops"];
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0]["tot"], 1);
  EXPECT_EQ(registro["precedenti"], false);
  EXPECT_EQ(temp->Voci, (std::vector<Voce>{viste[0], viste[1]}));

  EXPECT_EQ(Esito(Chiedi("/api/trash", R"({"id":"temp"})")),
            "409 " + TestoJson(Json{{"err", Cambiato}, {"cambiati", {"~/t/a.txt", "~/t/b.txt"}}}));
  EXPECT_EQ(temp->Voci.size(), 2u);
  EXPECT_EQ(Chiedi("/api/log").Corpo["ops"].size(), 1u);
}

TEST_F(ApiPuliziaFinta, ANameThatIsNotValidUnicodeIsPickedByItsExactFormNeverByItsLookAlike) {
  // A lone high surrogate, as Windows names may hold it, and a sibling whose name really holds
  // U+FFFD: the page's text of the first is the second's real name.
  const std::string solo = File("temp/twin_\xED\xA0\x80.txt", "solo");
  const std::string vero = File("temp/twin_\xEF\xBF\xBD.txt", "vero");
  auto temp = Trovato("temp");
  temp->Voci = {{solo, 4}, {vero, 4}};
  pulizia = {temp};
  Scansiona();

  // As the page reads the reply.
  const Json voci = LeggiJson(TestoJson(Chiedi("/api/voci", R"({"id":"temp"})").Corpo))["items"];
  ASSERT_EQ(voci.size(), 2u);
  EXPECT_EQ(voci[0]["path"], voci[1]["path"]);
  EXPECT_EQ(voci[0]["path_esatto"], "~/temp/twin_%ED%A0%80.txt");
  EXPECT_FALSE(voci[1].contains("path_esatto"));

  // An exact form that does not decode names nothing, never the text beside it.
  EXPECT_EQ(Esito(Chiedi("/api/trash_sel", R"({"sel":[{"id":"temp","path":"~/temp/twin_\uFFFD.txt","path_esatto":"%E"}]})")),
            R"(400 {"err":"niente da cestinare","saltati":["%E"]})");
  // The row the user ticked, as the page sends it back.
  Json sel = {{"sel", {{{"id", "temp"}, {"path", voci[0]["path"]}, {"path_esatto", voci[0]["path_esatto"]}}}}};
  EXPECT_EQ(Esito(api->Gestisci("/api/trash_sel", sel)), R"(200 {"ok":1,"failed":0,"saltati":[]})");
  EXPECT_FALSE(prova::Esiste(solo));
  EXPECT_EQ(prova::LeggiTutto(vero), "vero");
  EXPECT_EQ(temp->Voci, (std::vector<Voce>{{vero, 4}}));
}

TEST_F(ApiPuliziaFinta, ACopyWhoseNameIsNotValidUnicodeIsChosenByItsExactForm) {
  const std::string solo = File("a/twin_\xED\xA0\x80.txt", "uguale");
  const std::string vero = File("a/twin_\xEF\xBF\xBD.txt", "uguale");
  const std::string terzo = File("b/terzo.txt", "uguale");
  auto dup = Trovato("duplicates");
  dup->Gruppi = {prova::Copie({solo, vero, terzo}, 6)};
  duplicati = {dup};
  Scansiona();

  const Json gruppo = api->Gestisci("/api/state", Json()).Corpo["sections"][5]["findings"][0]["groups"][0];
  EXPECT_EQ(TestoJson(gruppo["paths_esatti"]), R"(["~/a/twin_%ED%A0%80.txt",null,null])");
  EXPECT_EQ(gruppo["paths"][0], gruppo["paths"][1]);

  const Json corpo = {{"id", "duplicates"}, {"group", 0}, {"paths_esatti", {gruppo["paths_esatti"][0]}}};
  EXPECT_EQ(Esito(api->Gestisci("/api/dup_scarta", corpo)), R"(200 {"ok":1,"failed":0})");
  EXPECT_FALSE(prova::Esiste(solo));
  EXPECT_EQ(prova::LeggiTutto(vero), "uguale");
  EXPECT_EQ(dup->Gruppi.at(0)->Percorsi, (std::vector<std::string>{vero, terzo}));
}

}  // namespace
}  // namespace torvin
