// The plan's rules for a request as a whole, over real files in both builds (under wine through
// the real listing and shell): what is named twice is done once, a set of identical files keeps a
// copy whatever parts of the request reach it, each path is checked right before its own move,
// and nothing moves unless its journal line can be written.

#include "engine/piano/piano.h"

#include "engine/base/sostituibile.h"
#include "engine/sezioni/duplicati.h"
#include "supporto/byte_prova.h"
#include "supporto/date_prova.h"
#include "supporto/pulizia_prova.h"

#include <filesystem>
#include <functional>

namespace torvin {
namespace {

namespace fs = std::filesystem;
using Piano::Rotta;
using Piano::Scelta;

class PianoTest : public prova::PuliziaTest {
 protected:
  PianoTest() {
    Motore::Scanners s;
    s["pulizia"] = [this](Motore::Lavoro&) { return pulizia; };
    s["duplicati"] = [this](Motore::Lavoro& lavoro) {
      if (radici.empty()) return std::vector<RitrovamentoPtr>{};
      std::vector<std::string> cartelle;
      for (const auto& r : radici) cartelle.push_back(InProfilo(r));
      return std::vector<RitrovamentoPtr>{Scansione::Duplicati(lavoro.Cammino, cartelle, [](const std::string&) {}, lavoro.Flag)};
    };
    api = std::make_unique<Api>(std::make_unique<Motore>(s));
  }

  Piano::Esito Esegui(const Piano::Richiesta& richiesta) { return Piano::Esegui(api->Coordinatore(), richiesta); }
  static Scelta Tutto(const std::string& id) { return {id, Scelta::Cosa::Voci}; }
  static Scelta Voce(const std::string& id, const std::string& percorso) { return {id, Scelta::Cosa::Voce, 0, percorso, percorso}; }
  static Scelta Gruppo(const std::string& id, int g) { return {id, Scelta::Cosa::Gruppo, g}; }
  static Piano::Richiesta Selezione(std::vector<Scelta> scelte) {
    Piano::Richiesta r{Rotta::Selezione};
    r.Selezione = std::move(scelte);
    return r;
  }
  // A finding of these paths as a scan records them.
  RitrovamentoPtr Finding(const std::string& id, const std::vector<std::string>& percorsi) {
    auto r = prova::Trovato(id);
    for (const auto& p : percorsi) r->Voci.push_back(Visto(p));
    return r;
  }
  std::vector<std::string> Copie(std::size_t gruppo) {
    const RitrovamentoPtr r = api->Coordinatore().TrovaRitrovamento("duplicates");
    return r && gruppo < r->Gruppi.size() ? r->Gruppi[gruppo]->Percorsi : std::vector<std::string>{};
  }
  std::string Mostrato(const std::string& p) const { return Formato::Tilde(p, profilo); }

  std::vector<std::string> radici;
  const std::string copia = prova::Byte((5u << 20) + 1, 21);  // above the duplicate scan's floor
};

// A finding named whole 500 times, and each of its items named again three times, is checked,
// moved and counted once: one check per path, one journal item per path, its bytes once; the
// journal's words count each part the request named once (the finding and its three items).
TEST_F(PianoTest, WhatIsNamedManyTimesIsCheckedMovedAndCountedOnce) {
  const std::string a = File("t/a.tmp", "aaa"), b = File("t/b.tmp", "bbbbb");
  File("t/cartella/dentro.tmp", "dd");
  const std::string cartella = InProfilo("t/cartella");
  pulizia = {Finding("temp", {a, b, cartella})};
  Scansiona();

  std::vector<Scelta> scelte(500, Tutto("temp"));
  for (std::size_t i = 0; i < 3; ++i) {
    std::size_t j = 0;
    for (const auto& p : {a, b, cartella}) scelte[100 * i + 10 * ++j] = Voce("temp", Mostrato(p));
  }
  std::map<std::string, int> controlli;
  Piano::Osservatore osserva{[&](const std::string& p) { ++controlli[p]; }, nullptr};
  const Sostituzione<Piano::Osservatore> sostituito(osserva);
  const Piano::Esito esito = Esegui(Selezione(scelte));

  EXPECT_EQ(esito.Stato, 200);
  EXPECT_EQ(esito.Spostati, 3);
  // Every other naming is told as a repeat: the picks add up.
  EXPECT_EQ(esito.Doppi.Totale, 490 * 3 + 9);
  EXPECT_EQ(esito.Doppi.Voci.size(), 8u);
  EXPECT_EQ(controlli, (std::map<std::string, int>{{a, 1}, {b, 1}, {cartella, 1}}));
  const Json voce = Registro::Leggi().at(0);
  EXPECT_EQ(voce["items"].size(), 3u);
  EXPECT_EQ(voce["tot"], 10);
  EXPECT_EQ(voce["azione"], "Selezione multipla (4 voci)");
}

// An item inside a folder the request also moves goes with that folder: it is neither moved again
// nor reported gone, and leaves the list with it.
TEST_F(PianoTest, APathInsideAMovedFolderGoesWithIt) {
  File("c/Cache/dentro/x.bin", "xx");
  const std::string esterna = InProfilo("c/Cache"), interna = InProfilo("c/Cache/dentro");
  pulizia = {Finding("cache", {esterna, interna})};
  Scansiona();

  const Piano::Esito esito = Esegui({Rotta::Categoria, "cache"});
  EXPECT_EQ(esito.Stato, 200);
  EXPECT_EQ(esito.Spostati, 1);
  EXPECT_TRUE(esito.Spariti.empty());
  EXPECT_FALSE(prova::Esiste(esterna));
  EXPECT_EQ(Registro::Leggi().at(0)["items"].size(), 1u);
  EXPECT_TRUE(pulizia[0]->Voci.empty());
}

// An old installer in Downloads that is the kept copy of a set of identical files, and the set
// itself, named in one selection: the set would lose its last copy, so nothing of it moves; what
// else the selection names still does.
TEST_F(PianoTest, ASetKeepsACopyWhateverPartsOfTheRequestReachIt) {
  const std::string scaricato = File("Downloads/setup-editor.exe", copia);
  const std::string video = File("Videos/setup-editor.exe", copia);
  const std::string altro = File("Temp/altro.tmp", "tmp");
  radici = {"Downloads", "Videos"};
  pulizia = {Finding("installer-vecchi", {scaricato}), Finding("temp", {altro})};
  Scansiona();
  ASSERT_EQ(Copie(0), (std::vector<std::string>{scaricato, video}));

  Piano::Esito esito = Esegui(Selezione({Voce("installer-vecchi", Mostrato(scaricato)), Gruppo("duplicates", 0)}));
  EXPECT_EQ(esito.Stato, 409);
  EXPECT_EQ(esito.Errore, "sarebbe l'ultima copia: non la cestino");
  EXPECT_EQ(esito.UltimaCopia, (std::vector<std::string>{Mostrato(scaricato), Mostrato(video)}));
  EXPECT_EQ(prova::LeggiTutto(scaricato), copia);
  EXPECT_EQ(prova::LeggiTutto(video), copia);
  EXPECT_EQ(Registro::Leggi(), Json::array());

  esito = Esegui(Selezione({Voce("installer-vecchi", Mostrato(scaricato)), Gruppo("duplicates", 0), Tutto("temp")}));
  EXPECT_EQ(esito.Stato, 200);
  EXPECT_EQ(esito.Spostati, 1);
  EXPECT_EQ(esito.UltimaCopia, (std::vector<std::string>{Mostrato(scaricato), Mostrato(video)}));
  EXPECT_TRUE(prova::Esiste(scaricato) && prova::Esiste(video));
  EXPECT_FALSE(prova::Esiste(altro));

  // The installer alone may go: the copy in Videos stays, as the scan saw it; the set is gone.
  esito = Esegui(Selezione({Voce("installer-vecchi", Mostrato(scaricato))}));
  EXPECT_EQ(esito.Spostati, 1);
  EXPECT_FALSE(prova::Esiste(scaricato));
  EXPECT_EQ(prova::LeggiTutto(video), copia);
  EXPECT_TRUE(Copie(0).empty());
}

// The copy that would stay changed since the scan: the set stays whole, and the reply names that
// copy as the one to keep, not as a pick that changed.
TEST_F(PianoTest, ASetWhoseCopyToKeepChangedStaysWholeAndSaysSo) {
  const std::string scaricato = File("Downloads/setup-editor.exe", copia);
  const std::string video = File("Videos/setup-editor.exe", copia);
  radici = {"Downloads", "Videos"};
  pulizia = {Finding("installer-vecchi", {scaricato})};
  Scansiona();
  prova::ScriviTutto(video, prova::Byte(copia.size(), 22));

  const Piano::Esito esito = Esegui(Selezione({Voce("installer-vecchi", Mostrato(scaricato))}));
  EXPECT_EQ(esito.Stato, 409);
  ASSERT_TRUE(esito.Perche); EXPECT_EQ(esito.Perche->Id, "piano.tenuta_cambiata");
  EXPECT_EQ(esito.TenutaCambiata.Voci, std::vector<std::string>{Mostrato(video)});
  EXPECT_EQ(esito.Trattenuti.Voci, std::vector<std::string>{Mostrato(scaricato)});
  EXPECT_TRUE(esito.Cambiati.empty());
  EXPECT_EQ(prova::LeggiTutto(scaricato), copia);
}

// The copy to keep is looked at right before each move of its set: rewritten after the set's
// first move, the rest of the set stays, and the reply says why.
TEST_F(PianoTest, TheCopyToKeepIsLookedAtBeforeEachMoveOfItsSet) {
  const std::string a = File("Documents/a.bin", copia);
  const std::string b = File("Documents/b.bin", copia);
  const std::string c = File("Documents/c.bin", copia);
  radici = {"Documents"};
  Scansiona();
  ASSERT_EQ(Copie(0), (std::vector<std::string>{a, b, c}));

  Piano::Osservatore osserva{nullptr, [&](const std::string& p) {
                               if (p == b) prova::ScriviTutto(a, prova::Byte(copia.size(), 23));
                             }};
  const Sostituzione<Piano::Osservatore> sostituito(osserva);
  Piano::Richiesta tieni{Rotta::Tieni};
  tieni.Gruppo = 0;
  tieni.Tenuta = 0;
  const Piano::Esito esito = Esegui(tieni);
  EXPECT_EQ(esito.Stato, 200);
  EXPECT_EQ(esito.Spostati, 1);
  EXPECT_EQ(esito.TenutaCambiata.Voci, std::vector<std::string>{Mostrato(a)});
  EXPECT_EQ(esito.Trattenuti.Voci, std::vector<std::string>{Mostrato(c)});
  EXPECT_FALSE(prova::Esiste(b));
  EXPECT_EQ(prova::LeggiTutto(c), copia);
  EXPECT_EQ(Copie(0), (std::vector<std::string>{a, c}));
}

// The same file reached under another path (a linked folder) is no copy that stays.
TEST_F(PianoTest, TheKeptCopyUnderAnotherPathIsNoCopyThatStays) {
  const std::string scaricato = File("Downloads/setup-editor.exe", copia);
  const std::string video = File("Videos/setup-editor.exe", copia);
  std::error_code ec;
  fs::create_directory_symlink(prova::Fs(InProfilo("Downloads")), prova::Fs(InProfilo("Download")), ec);
  if (ec || !prova::Esiste(InProfilo("Download/setup-editor.exe"))) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  const std::string viaLink = InProfilo("Download/setup-editor.exe");
  radici = {"Downloads", "Videos"};
  pulizia = {Finding("installer-vecchi", {viaLink})};
  Scansiona();
  ASSERT_EQ(Copie(0), (std::vector<std::string>{scaricato, video}));

  const Piano::Esito esito = Esegui(Selezione({Voce("installer-vecchi", Mostrato(viaLink)), Gruppo("duplicates", 0)}));
  EXPECT_EQ(esito.Stato, 409);
  EXPECT_EQ(prova::LeggiTutto(scaricato), copia);
  EXPECT_EQ(prova::LeggiTutto(video), copia);
}

// Each path is checked right before its own move: a folder written while the request moves the
// ones before it is left where it is.
TEST_F(PianoTest, EachPathIsCheckedRightBeforeItsOwnMove) {
  File("t/prima/a.tmp", "aaaa");
  const std::string tardi = File("t/dopo/sotto/b.tmp", "bbbb");
  const std::string prima = InProfilo("t/prima"), dopo = InProfilo("t/dopo");
  pulizia = {Finding("temp", {prima, dopo})};
  Scansiona();

  Piano::Osservatore osserva{nullptr, [&](const std::string& p) {
                               if (p != prima) return;
                               const std::uint64_t quando = prova::ScritturaDi(tardi);
                               prova::ScriviTutto(tardi, "BBBB");
                               prova::Ridata(tardi, quando + 10'000'000);
                             }};
  const Sostituzione<Piano::Osservatore> sostituito(osserva);
  const Piano::Esito esito = Esegui({Rotta::Categoria, "temp"});
  EXPECT_EQ(esito.Spostati, 1);
  EXPECT_EQ(esito.Cambiati, std::vector<std::string>{Mostrato(dopo)});
  EXPECT_TRUE(esito.CartellaCambiata);
  EXPECT_FALSE(prova::Esiste(prima));
  EXPECT_EQ(prova::LeggiTutto(tardi), "BBBB");
  EXPECT_EQ(pulizia[0]->Voci.size(), 1u);
}

// A data folder that cannot hold the journal (a plain file stands there) stops the move before
// anything moves, and says why.
TEST_F(PianoTest, NothingMovesWhenTheJournalCannotBeOpened) {
  const std::string a = File("t/a.tmp", "aaa");
  pulizia = {Finding("temp", {a})};
  Scansiona();
  prova::ScriviTutto(Registro::CartellaDati(), "non una cartella");

  const Piano::Esito esito = Esegui({Rotta::Categoria, "temp"});
  EXPECT_EQ(esito.Stato, 500);
  EXPECT_NE(esito.Errore.find(Registro::CartellaDati()), std::string::npos) << esito.Errore;
  ASSERT_TRUE(esito.Perche);
  EXPECT_EQ(esito.Perche->Id, "registro.non_scritto");
  EXPECT_EQ(esito.NonSpostati.Voci, std::vector<std::string>{Mostrato(a)});
  EXPECT_EQ(esito.Spostati, 0);
  EXPECT_EQ(prova::LeggiTutto(a), "aaa");
  EXPECT_EQ(pulizia[0]->Voci.size(), 1u);
}

// Every pick is accounted for once, whatever became of it: moved, failed, or in one of the
// reply's lists, held picks too (a copy of a set that stayed whole for another copy that changed,
// or of a group that goes whole or not at all). The copy a set keeps is no pick.
TEST_F(PianoTest, EveryPickIsAccountedFor) {
  // Three copies of one file under a folder of the case's own; the set is the only one found.
  const auto treCopie = [&](const std::string& cartella) {
    std::vector<std::string> copie;
    for (const char* nome : {"a.bin", "b.bin", "c.bin"}) copie.push_back(File(cartella + "/" + nome, copia));
    radici = {cartella};
    pulizia.clear();
    Scansiona();
    return copie;
  };
  const auto cambia = [&](const std::string& p) { prova::ScriviTutto(p, prova::Byte(copia.size(), 24)); };
  const auto copie = [](std::vector<std::string> percorsi) {
    Piano::Richiesta r{Rotta::Copie, "duplicates"};
    r.Gruppo = 0;
    r.Copie = std::move(percorsi);
    return r;
  };
  std::string inUso;
  struct Caso {
    const char* nome;
    std::function<Piano::Richiesta()> prepara;  // the files, the scan, what changed since: the request
    std::int64_t scelte;                        // the picks the request names
    int stato;
    std::vector<std::string> trattenuti;        // in display form
  };
  const Caso casi[] = {
      {"a set with a spare copy changed: the other spare copy is held",
       [&] {
         const auto c = treCopie("k0");
         cambia(c[1]);
         return Selezione({Gruppo("duplicates", 0)});
       },
       2, 400, {"~/k0/c.bin"}},
      {"a set whose copy to keep changed: both spare copies are held",
       [&] {
         const auto c = treCopie("k1");
         cambia(c[0]);
         Piano::Richiesta r{Rotta::Tieni};
         r.Gruppo = 0;
         r.Tenuta = 0;
         return r;
       },
       2, 409, {"~/k1/b.bin", "~/k1/c.bin"}},
      {"copies that go whole or not at all, one changed",
       [&] {
         const auto c = treCopie("k2");
         cambia(c[1]);
         return copie({c[1], c[2]});
       },
       2, 409, {"~/k2/c.bin"}},
      {"a selection where each pick ends another way",
       [&] {
         radici.clear();
         const std::string mosso = File("k3/t/mosso.tmp", "m"), sparito = File("k3/t/sparito.tmp", "s");
         inUso = File("k3/t/in-uso.tmp", "u");
         const std::string dentro = File("k3/t/cartella/dentro.tmp", "d");
         pulizia = {Finding("temp", {InProfilo("k3/t/cartella"), dentro, mosso, sparito, inUso})};
         Scansiona();
         fs::remove(prova::Fs(sparito));
         return Selezione({Tutto("temp"), Voce("temp", Mostrato(mosso)), Scelta{std::string("nessuna")}});
       },
       7, 200, {}},
      {"a set's last copy, named twice over",
       [&] {
         const std::string scaricato = File("k4/Downloads/setup.exe", copia);
         File("k4/Videos/setup.exe", copia);
         radici = {"k4"};
         pulizia = {Finding("installer-vecchi", {scaricato})};
         Scansiona();
         return Selezione({Voce("installer-vecchi", Mostrato(scaricato)), Gruppo("duplicates", 0)});
       },
       2, 409, {}},
      {"a whole finding with a changed item and both copies of a set",
       [&] {
         const std::string x = File("k5/t/x.tmp", "x");
         const std::string a = File("k5/a/dup.bin", copia), b = File("k5/b/dup.bin", copia);
         radici = {"k5/a", "k5/b"};
         pulizia = {Finding("temp", {x, a, b})};
         Scansiona();
         prova::ScriviTutto(x, "xx");
         return Piano::Richiesta{Rotta::Categoria, "temp"};
       },
       3, 409, {}},
  };
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.nome);
    inUso.clear();
    const Piano::Richiesta richiesta = caso.prepara();
    Piano::Esito esito;
    {
      std::optional<prova::FileInUso> tenuto;
      if (!inUso.empty()) tenuto.emplace(inUso);
      esito = Esegui(richiesta);
    }
    EXPECT_EQ(esito.Stato, caso.stato) << esito.Errore;
    const auto lunghe = [](const auto&... liste) { return (static_cast<std::int64_t>(liste.size()) + ...); };
    const auto contate = [](const auto&... liste) { return (liste.Totale + ...); };
    EXPECT_EQ(esito.Spostati + esito.Falliti + lunghe(esito.Saltati, esito.Cambiati, esito.Spariti, esito.UltimaCopia) +
                  contate(esito.ConLaCartella, esito.Doppi, esito.Trattenuti, esito.NonSpostati),
              caso.scelte);
    EXPECT_EQ(esito.Trattenuti.Voci, caso.trattenuti);
  }
}

// One file held open so that its move fails: the journal names and counts what moved (a file
// that stayed frees nothing), and a selection's words count the parts it named, each once.
TEST_F(PianoTest, TheJournalNamesAndCountsWhatMovedWhenOneMoveFails) {
  struct Caso {
    const char* nome;
    std::function<Piano::Richiesta(const std::vector<std::string>& copie, const std::vector<std::string>& voci)> richiesta;
    std::string azione;
    bool diCopie;  // the failing and the moved file are copies of one set, else loose items
  };
  const Caso casi[] = {
      {"/api/trash", [](const auto&, const auto&) { return Piano::Richiesta{Rotta::Categoria, "temp"}; }, "Categoria: Nome temp", false},
      {"/api/trash_sel",
       [&](const auto&, const auto& v) { return Selezione({Voce("temp", v[0]), Voce("temp", Mostrato(v[1])), Voce("temp", v[1])}); },
       "Selezione multipla (2 voci)", false},
      {"/api/keep",
       [](const auto&, const auto&) {
         Piano::Richiesta r{Rotta::Tieni};
         r.Gruppo = 0;
         r.Tenuta = 2;
         return r;
       },
       "Duplicati: d.bin", true},
      {"/api/dup_scarta",
       [](const auto& c, const auto&) {
         Piano::Richiesta r{Rotta::Copie, "duplicates"};
         r.Gruppo = 0;
         r.Copie = {c[0], c[1]};
         return r;
       },
       "Duplicati: d.bin", true},
  };
  int n = 0;
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.nome);
    // By append: a literal + std::string there draws GCC 12's false -Wrestrict.
    std::string cartella = "j";
    cartella += std::to_string(n++);
    cartella += '/';
    std::vector<std::string> copie, voci;
    for (const char* nome : {"c.bin", "d.bin", "e.bin"}) copie.push_back(File(cartella + "Documents/" + nome, copia));
    voci = {File(cartella + "t/x.tmp", "xxx"), File(cartella + "t/y.tmp", "yyyyy")};
    radici = {cartella + "Documents"};
    pulizia = {Finding("temp", voci)};
    Scansiona();
    ASSERT_EQ(Copie(0), copie);

    Piano::Esito esito;
    {
      const prova::FileInUso tenuto(caso.diCopie ? copie[0] : voci[0]);
      esito = Esegui(caso.richiesta(copie, voci));
    }
    EXPECT_EQ(esito.Spostati, 1);
    EXPECT_EQ(esito.Falliti, 1);
    const Json voce = Registro::Leggi().at(0);
    EXPECT_EQ(voce["azione"], caso.azione);
    EXPECT_EQ(voce["tot"], caso.diCopie ? static_cast<std::int64_t>(copia.size()) : 5);
    EXPECT_EQ(voce["items"].size(), 1u);
  }
}

}  // namespace
}  // namespace torvin
