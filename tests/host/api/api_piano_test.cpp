// The routes that move, as a hostile or careless page and user would try them, over real files in
// both builds (under wine through the real listing, shell and desktop trash): what the replies
// say, and that no copy of a set's last content and nothing the scan did not list leaves its place.

#include "supporto/pulizia_prova.h"

#include "engine/base/percorsi.h"
#include "engine/lingua.h"
#include "engine/sezioni/duplicati.h"
#include "supporto/byte_prova.h"
#include "supporto/date_prova.h"
#include "supporto/nome_corto.h"

#include <algorithm>
#include <filesystem>

namespace torvin {
namespace {

namespace fs = std::filesystem;

class ApiPiano : public prova::PuliziaTest {
 protected:
  ApiPiano() {
    Motore::Scanners s;
    s["pulizia"] = [this](Motore::Lavoro&) { return pulizia; };
    s["duplicati"] = [this](Motore::Lavoro& lavoro) {
      std::vector<std::string> cartelle;
      for (const auto& r : radici) cartelle.push_back(InProfilo(r));
      return std::vector<RitrovamentoPtr>{Scansione::Duplicati(lavoro.Cammino, cartelle, [](const std::string&) {}, lavoro.Flag)};
    };
    api = std::make_unique<Api>(std::make_unique<Motore>(s));
  }
  RitrovamentoPtr Finding(const std::string& id, const std::vector<std::string>& percorsi) {
    auto r = prova::Trovato(id);
    for (const auto& p : percorsi) r->Voci.push_back(Visto(p));
    return r;
  }
  std::string Mostrato(const std::string& p) const { return Formato::Tilde(p, profilo); }
  // The index of the set of identical files that holds the path.
  int SetDi(const std::string& percorso) {
    const RitrovamentoPtr r = api->Coordinatore().TrovaRitrovamento("duplicates");
    for (std::size_t g = 0; r && g < r->Gruppi.size(); ++g) {
      const auto& p = r->Gruppi[g]->Percorsi;
      if (std::find(p.begin(), p.end(), percorso) != p.end()) return static_cast<int>(g);
    }
    return -1;
  }
  Json Mostrati(int gruppo) {
    Json visti = Json::array();
    for (const std::string& p : api->Coordinatore().TrovaRitrovamento("duplicates")->Gruppi.at(static_cast<std::size_t>(gruppo))->Percorsi) {
      visti.push_back(Mostrato(p));
    }
    return visti;
  }
  // Ways to reach a folder besides its own path: a doubled separator, "." and "..", and a link
  // where this system lets the test make one.
  std::vector<std::pair<std::string, std::string>> Grafie(const std::string& cartella) {
    const char sep = cartella.find('\\') != std::string::npos ? '\\' : '/';
    const std::string madre = Percorsi::Madre(cartella);
    const std::string nome(Percorsi::Nome(cartella));
    std::vector<std::pair<std::string, std::string>> grafie{
        {"come elencata", cartella},
        {"separatore doppio", madre + sep + sep + nome},
        {"punti", madre + sep + "." + sep + ".." + sep + std::string(Percorsi::Nome(madre)) + sep + nome},
    };
    const std::string link = madre + sep + nome + "Link";
    std::error_code ec;
    fs::create_directory_symlink(prova::Fs(cartella), prova::Fs(link), ec);
    if (!ec && prova::Esiste(link + sep + "F")) grafie.emplace_back("collegamento", link);
    // The temp folder as TEMP names it when the user's name is long: through its 8.3 name.
    if (const auto corto = prova::NomeCorto(cartella); corto && prova::Esiste(*corto + sep + "F")) {
      grafie.emplace_back("nome corto", *corto);
    }
    return grafie;
  }

  std::vector<std::string> radici;
  const std::string copia = prova::Byte((5u << 20) + 1, 31);
};

TEST_F(ApiPiano, TheLastCopyOfASetNeverLeavesThroughOneSelection) {
  const std::string scaricato = File("Downloads/setup-editor.exe", copia);
  const std::string video = File("Videos/setup-editor.exe", copia);
  const std::string altro = File("AppData/Local/Temp/altro.tmp", "tmp");
  radici = {"Downloads", "Videos"};
  pulizia = {Finding("installer-vecchi", {scaricato}), Finding("temp-utente", {altro})};
  Scansiona();

  const std::string insieme = R"({"id":"installer-vecchi","path":"~/Downloads/setup-editor.exe"},{"id":"duplicates","group":0})";
  EXPECT_EQ(Esito(Chiedi("/api/trash_sel", R"({"sel":[)" + insieme + "]}")),
            R"(409 {"err":"sarebbe l'ultima copia: non la cestino","saltati":[],"ultima_copia":["~/Downloads/setup-editor.exe","~/Videos/setup-editor.exe"]})");
  EXPECT_EQ(Esito(Chiedi("/api/trash_sel", R"({"sel":[)" + insieme + R"(,{"id":"temp-utente"}]})")),
            R"(200 {"ok":1,"failed":0,"saltati":[],"ultima_copia":["~/Downloads/setup-editor.exe","~/Videos/setup-editor.exe"]})");
  EXPECT_EQ(prova::LeggiTutto(scaricato), copia);
  EXPECT_EQ(prova::LeggiTutto(video), copia);
  EXPECT_FALSE(prova::Esiste(altro));
  // The set and the installer are still offered.
  EXPECT_EQ(pulizia[0]->Voci.size(), 1u);
  EXPECT_EQ(api->Coordinatore().TrovaRitrovamento("duplicates")->Gruppi.size(), 1u);
}

TEST_F(ApiPiano, OnePathNamedThreeTimesIsMovedAndCountedOnce) {
  const std::string a = File("AppData/Local/Temp/a.tmp", "aaaa");
  pulizia = {Finding("temp-utente", {a})};
  Scansiona();
  const std::string voce = R"({"id":"temp-utente","path":"~/AppData/Local/Temp/a.tmp"})";
  EXPECT_EQ(Esito(Chiedi("/api/trash_sel", R"({"sel":[)" + voce + "," + voce + "," + voce + "]}")),
            R"(200 {"ok":1,"failed":0,"saltati":[],"doppi":["~/AppData/Local/Temp/a.tmp","~/AppData/Local/Temp/a.tmp"]})");
  const Json ops = Chiedi("/api/log").Corpo["ops"];
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0]["tot"], 4);
  EXPECT_EQ(ops[0]["items"].size(), 1u);
}

// The journal is written before anything moves; a data folder that cannot hold it stops the move
// and the reply says why.
TEST_F(ApiPiano, AJournalThatCannotBeWrittenMovesNothingAndSaysWhy) {
  const std::string a = File("AppData/Local/Temp/a.tmp", "aaaa");
  pulizia = {Finding("temp-utente", {a})};
  Scansiona();
  prova::ScriviTutto(Registro::CartellaDati(), "un file al posto della cartella");

  const Risposta risposta = Chiedi("/api/trash", R"({"id":"temp-utente"})");
  EXPECT_EQ(risposta.Stato, 500);
  const std::string err = risposta.Corpo.value("err", "");
  EXPECT_TRUE(err.starts_with(Lingua::Formatta("registro.non_scritto", {""}))) << err;
  EXPECT_EQ(risposta.Corpo["codice"], "registro.non_scritto");
  EXPECT_EQ(risposta.Corpo["non_spostati"], Json::array({"~/AppData/Local/Temp/a.tmp"}));
  EXPECT_EQ(prova::LeggiTutto(a), "aaaa");
  EXPECT_EQ(pulizia[0]->Voci.size(), 1u);
}

// Another file put at a copy's name with the copy's size and time (renamed onto it) is not the
// copy the scan found identical: its identity tells.
TEST_F(ApiPiano, AnotherFileOfTheSameSizeAndTimeAtACopysNameIsChanged) {
  const std::string a = File("Documents/a.bin", copia);
  const std::string b = File("Documents/b.bin", copia);
  radici = {"Documents"};
  Scansiona();
  const std::uint64_t quando = prova::ScritturaDi(b);
  const std::string intrusa = File("altrove/b.bin", prova::Byte(copia.size(), 32));
  ASSERT_TRUE(prova::Ridata(intrusa, quando));
  fs::rename(prova::Fs(intrusa), prova::Fs(b));
  ASSERT_EQ(prova::ScritturaDi(b), quando);

  EXPECT_EQ(Esito(Chiedi("/api/keep", R"({"group":0,"keep":0})")),
            "409 " + TestoJson(Json{{"err", Lingua::Testo("rit.cambiato")}, {"cambiati", {"~/Documents/b.bin"}}}));
  EXPECT_EQ(prova::LeggiTutto(a), copia);
  EXPECT_EQ(prova::LeggiTutto(b), prova::Byte(copia.size(), 32));
}

// A folder that changed says so, with the hint that a program may be using it; the reply counts
// what it cut.
TEST_F(ApiPiano, AChangedFolderSaysAProgramMayBeUsingItAndLongListsGiveTheirCounts) {
  std::vector<std::string> cartelle;
  for (int i = 0; i < 10; ++i) {
    File("AppData/Local/Temp/c" + std::to_string(i) + "/dentro.tmp", "dd");
    cartelle.push_back(InProfilo("AppData/Local/Temp/c" + std::to_string(i)));
  }
  const std::string resta = File("AppData/Local/Temp/resta.tmp", "r");
  cartelle.push_back(resta);
  pulizia = {Finding("temp-utente", cartelle)};
  Scansiona();
  for (int i = 0; i < 10; ++i) File("AppData/Local/Temp/c" + std::to_string(i) + "/nuovo.tmp", "n");

  const Risposta risposta = Chiedi("/api/trash", R"({"id":"temp-utente"})");
  EXPECT_EQ(risposta.Stato, 200);
  EXPECT_EQ(risposta.Corpo["ok"], 1);
  EXPECT_EQ(risposta.Corpo["cambiati"].size(), 8u);
  EXPECT_EQ(risposta.Corpo["cambiati_n"], 10);
  EXPECT_EQ(risposta.Corpo["motivo"], Lingua::Testo("rit.cambiato.cartella"));
  EXPECT_EQ(pulizia[0]->Voci.size(), 10u);

  // Gone since the scan: said so, and no longer listed.
  fs::remove_all(prova::Fs(cartelle[0]));
  EXPECT_EQ(Esito(Chiedi("/api/trash_sel", R"({"sel":[{"id":"temp-utente","path":"~/AppData/Local/Temp/c0"}]})")),
            R"(200 {"ok":0,"failed":0,"saltati":[],"spariti":["~/AppData/Local/Temp/c0"]})");
  EXPECT_EQ(pulizia[0]->Voci.size(), 9u);
}

// A set's last copy stays whatever spelling of a temp folder reaches it: a copy inside a temp
// folder while the set's other copy goes by another entry (in either order), and both copies in
// two temp folders moved whole. Each is refused, and every copy stays.
TEST_F(ApiPiano, ASetKeepsItsLastCopyWhateverSpellingOfAFolderReachesIt) {
  const std::string temp = InProfilo("AppData/Local/Temp");
  const std::string inF = File("AppData/Local/Temp/F/big.iso", copia);
  const std::string video = File("Videos/big.iso", copia);
  const std::string altra = prova::Byte(copia.size(), 33);
  const std::string inG = File("AppData/Local/Temp/G/x.iso", altra);
  const std::string inH = File("AppData/Local/Temp/H/x.iso", altra);
  radici = {"AppData/Local/Temp", "Videos"};
  for (const auto& [grafia, cartella] : Grafie(temp)) {
    SCOPED_TRACE(grafia);
    const auto sotto = [&](const char* nome) { return Percorsi::Unisci(cartella, nome); };
    pulizia = {Finding("temp-f", {sotto("F")}), Finding("temp-utente", {sotto("G"), sotto("H")})};
    Scansiona();
    ASSERT_GE(SetDi(video), 0);
    ASSERT_GE(SetDi(inG), 0);
    const std::string gruppo = R"({"id":"duplicates","group":)" + std::to_string(SetDi(video)) + "}";
    for (const std::string& sel : {gruppo + R"(,{"id":"temp-f"})", R"({"id":"temp-f"},)" + gruppo}) {
      const Risposta r = Chiedi("/api/trash_sel", R"({"sel":[)" + sel + "]}");
      EXPECT_EQ(r.Stato, 409) << sel << " " << Esito(r);
      EXPECT_EQ(r.Corpo.value("err", ""), "sarebbe l'ultima copia: non la cestino") << Esito(r);
    }
    const Risposta r = Chiedi("/api/trash", R"({"id":"temp-utente"})");
    EXPECT_EQ(r.Stato, 409) << Esito(r);
    EXPECT_EQ(r.Corpo.value("err", ""), "sarebbe l'ultima copia: non la cestino") << Esito(r);
    for (const std::string& p : {inF, video}) EXPECT_EQ(prova::LeggiTutto(p), copia) << p;
    for (const std::string& p : {inG, inH}) EXPECT_EQ(prova::LeggiTutto(p), altra) << p;
  }
}

// A file named before its folder, or after it, goes with the folder and is told as such; a path
// named twice (under another spelling too) is told once as a repeat: the counts add up to the picks.
TEST_F(ApiPiano, EveryPickIsAccountedForWhateverOrderNamesIt) {
  const std::string cartella = InProfilo("AppData/Local/Temp/F");
  const std::string grande = File("AppData/Local/Temp/F/big.iso", "grande");
  pulizia = {Finding("grandi", {grande}), Finding("temp-utente", {cartella})};
  const std::string file = R"({"id":"grandi","path":"~/AppData/Local/Temp/F/big.iso"})";
  const std::string temp = R"({"id":"temp-utente","path":"~/AppData/Local/Temp/F"})";
  for (const std::string& sel : {file + "," + temp, temp + "," + file}) {
    File("AppData/Local/Temp/F/big.iso", "grande");
    pulizia = {Finding("grandi", {grande}), Finding("temp-utente", {cartella})};
    Scansiona();
    EXPECT_EQ(Esito(Chiedi("/api/trash_sel", R"({"sel":[)" + sel + "]}")),
              R"(200 {"ok":1,"failed":0,"saltati":[],"con_cartella":["~/AppData/Local/Temp/F/big.iso"]})");
    EXPECT_FALSE(prova::Esiste(cartella));
    EXPECT_TRUE(pulizia[0]->Voci.empty() && pulizia[1]->Voci.empty());
  }

  // An old installer that is also a large file, ticked in both, once as the scan spelled it and
  // once through a doubled separator.
  const std::string installer = File("Downloads/setup.exe", "setup");
  const std::string doppio = InProfilo("Downloads") + (installer.find('\\') != std::string::npos ? "\\\\" : "//") + "setup.exe";
  pulizia = {Finding("installer-vecchi", {installer}), Finding("grandi", {doppio})};
  Scansiona();
  EXPECT_EQ(Esito(Chiedi("/api/trash_sel", R"({"sel":[{"id":"installer-vecchi"},{"id":"grandi"}]})")),
            R"(200 {"ok":1,"failed":0,"saltati":[],"doppi":[)" + TestoJson(Mostrato(doppio)) + R"(]})");
  EXPECT_FALSE(prova::Esiste(installer));
  EXPECT_TRUE(pulizia[0]->Voci.empty() && pulizia[1]->Voci.empty());
}

// "Keep the first copy" with the copy to keep rewritten since the scan: nothing of the set moves,
// and the reply says that the copy to keep changed, naming it and the picks it held.
TEST_F(ApiPiano, ASetHeldBackForItsChangedCopyToKeepSaysSo) {
  const std::string a = File("Documents/a.bin", copia);
  File("Documents/b.bin", copia);
  File("Documents/c.bin", copia);
  radici = {"Documents"};
  Scansiona();
  prova::ScriviTutto(a, prova::Byte(copia.size(), 34));

  const Risposta r = Chiedi("/api/keep", R"({"group":0,"keep":0})");
  EXPECT_EQ(Esito(r), "409 " + TestoJson(Json{{"err", Lingua::Testo("spost.tenuta_cambiata")},
                                              {"tenuta_cambiata", {"~/Documents/a.bin"}},
                                              {"trattenuti", {"~/Documents/b.bin", "~/Documents/c.bin"}}}));
  EXPECT_EQ(prova::LeggiTutto(InProfilo("Documents/b.bin")), copia);
  EXPECT_EQ(prova::LeggiTutto(InProfilo("Documents/c.bin")), copia);
}

// A group named by its place in a list is acted on only while it holds what the page showed
// there: after a scan that re-sorted the list, every route that names a group refuses, and
// nothing moves; without what the page showed, the route works as before.
TEST_F(ApiPiano, AGroupNamedByItsPlaceIsActedOnOnlyWhileItHoldsWhatThePageShowed) {
  const std::string grande = prova::Byte((6u << 20), 35);
  File("Documents/x1.bin", grande);
  File("Documents/x2.bin", grande);
  File("Documents/y1.bin", copia);
  File("Documents/y2.bin", copia);
  radici = {"Documents"};
  auto residui = prova::Trovato("residui-app");
  residui->Tipo = "leftovers";
  const std::string r1 = File("AppData/Roaming/Vecchio/a.dat", "a"), r2 = File("AppData/Roaming/Altro/b.dat", "b");
  residui->Gruppi = {prova::Copie({r1}, 1, "Vecchio"), prova::Copie({r2}, 1, "Altro")};
  pulizia = {residui};
  Scansiona();
  ASSERT_EQ(SetDi(InProfilo("Documents/x1.bin")), 0);
  const Json visteDup = Mostrati(0);
  const Json visteResidui = Json::array({Mostrato(r1)});

  // A third copy of y makes its set waste more: it comes first now; the leftovers come in another order.
  File("Documents/y3.bin", copia);
  std::swap(residui->Gruppi[0], residui->Gruppi[1]);
  Scansiona();
  ASSERT_EQ(SetDi(InProfilo("Documents/y1.bin")), 0);


  const std::vector<std::pair<std::string, Json>> richieste{
      {"/api/keep", {{"group", 0}, {"keep", 0}, {"visti", visteDup}}},
      {"/api/dup_scarta", {{"id", "duplicates"}, {"group", 0}, {"paths", Json::array({visteDup[1]})}, {"visti", visteDup}}},
      {"/api/trash_sel", {{"sel", Json::array({Json{{"id", "duplicates"}, {"group", 0}, {"visti", visteDup}}})}}},
      {"/api/trash_group", {{"id", "residui-app"}, {"group", 0}, {"visti", visteResidui}}},
  };
  for (const auto& [rotta, corpo] : richieste) {
    const Risposta r = api->Gestisci(rotta, corpo);
    EXPECT_EQ(r.Stato, 409) << rotta;
    EXPECT_EQ(r.Corpo.value("err", ""), "l'elenco e' cambiato: aggiorna la pagina") << rotta;
    EXPECT_EQ(r.Corpo.value("codice", ""), "piano.elenco_cambiato") << rotta;
  }
  for (const char* p : {"x1", "x2", "y1", "y2", "y3"}) EXPECT_TRUE(prova::Esiste(InProfilo(std::string("Documents/") + p + ".bin"))) << p;
  EXPECT_TRUE(prova::Esiste(r1) && prova::Esiste(r2));
  EXPECT_EQ(Chiedi("/api/log").Corpo["ops"], Json::array());

  // What the page shows now is acted on.
  const Risposta r = api->Gestisci("/api/keep", {{"group", 0}, {"keep", 0}, {"visti", Mostrati(0)}});
  EXPECT_EQ(Esito(r), R"(200 {"ok":2,"failed":0})");
  EXPECT_EQ(Esito(api->Gestisci("/api/keep", {{"group", 0}, {"keep", 0}, {"visti", "x"}})), R"(400 {"err":"elenco non valido: visti"})");
}

}  // namespace
}  // namespace torvin
