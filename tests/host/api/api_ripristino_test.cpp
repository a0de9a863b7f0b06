// "/api/restore" and "/api/log" in both builds, over journals written by the test whose Recycle
// Bin entries are laid out in the scratch folder (restoring needs only the entry and its record).

#include "supporto/pulizia_prova.h"

#include "engine/base/file.h"

namespace torvin {
namespace {

class ApiRipristino : public prova::PuliziaTest {
 protected:
  // A "$R" entry and its "$I" record; the entry is a file, or a folder when `dentro` names a file in it.
  std::string Riciclato(const std::string& suffisso, const std::string& dati, const std::string& dentro = "") {
    const std::string r = scratch.Sotto("bin/$R" + suffisso);
    if (dentro.empty()) {
      scratch.File("bin/$R" + suffisso, dati);
    } else {
      scratch.File("bin/$R" + suffisso + "/" + dentro, dati);
    }
    scratch.File("bin/$I" + suffisso, "record");
    return r;
  }
  static Json Elemento(const std::string& orig, const Json& trash) {
    return Json{{"orig", orig}, {"trash", trash}, {"rip", false}};
  }
  static void Voce(const std::string& id, Json elementi) {
    Registro::Accoda(Json{{"id", id}, {"ts", 1}, {"azione", "Prova"}, {"tot", 0}, {"items", std::move(elementi)}});
  }
  std::string FileRegistro() { return Percorsi::Unisci(Registro::CartellaDati(), "registro.jsonl"); }
  static Json Rip(const Json& voce) {
    Json r = Json::array();
    for (const auto& e : voce["items"]) r.push_back(e["rip"]);
    return r;
  }
};

TEST_F(ApiRipristino, AFolderComesBackBeforeWhatLayInsideIt) {
  const std::string file = Riciclato("F1.txt", "f");
  const std::string cartella = Riciclato("D1", "g", "sub/g.txt");
  Voce("op1", Json::array({Elemento("~/proj/sub/f.txt", file), Elemento("~/proj", cartella)}));

  const int versione = api->Coordinatore().Versione();
  EXPECT_EQ(Esito(Chiedi("/api/restore", R"({"op":"op1"})")), R"(200 {"ok":2})");
  EXPECT_EQ(prova::LeggiTutto(InProfilo("proj/sub/f.txt")), "f");
  EXPECT_EQ(prova::LeggiTutto(InProfilo("proj/sub/g.txt")), "g");
  EXPECT_FALSE(prova::Esiste(scratch.Sotto("bin/$ID1")));
  EXPECT_GT(api->Coordinatore().Versione(), versione);

  const Risposta log = Chiedi("/api/log");
  ASSERT_EQ(log.Stato, 200);
  ASSERT_EQ(log.Corpo["ops"].size(), 1u);
  EXPECT_EQ(TestoJson(Rip(log.Corpo["ops"][0])), "[true,true]");
  EXPECT_EQ(Esito(Chiedi("/api/restore", R"({"op":"op1"})")), R"(200 {"ok":0})");
}

TEST_F(ApiRipristino, RefusalsAreReportedAndTheJournalIsLeftAlone) {
  const std::string vecchio = Riciclato("OCC.txt", "vecchio");
  File("a-occupato.txt", "nuovo");
  Json elementi = Json::array({Elemento("~/a-occupato.txt", vecchio),
                               Elemento("~/b-sparito.txt", scratch.Sotto("bin/$RVUOTO.txt"))});
  for (int i = 1; i <= 5; ++i) elementi.push_back(Elemento("~/c" + std::to_string(i) + ".txt", nullptr));
  Voce("op1", std::move(elementi));
  const std::string prima = File::Leggi(FileRegistro()).value();

  EXPECT_EQ(Esito(Chiedi("/api/restore", R"({"op":"op1"})")),
            R"(200 {"ok":0,"errs":["a-occupato.txt: il posto di partenza è di nuovo occupato",)"
            R"x("b-sparito.txt: non è più nel Cestino (svuotato o già ripristinato)",)x"
            R"("c1.txt: non so dove sia finito nel Cestino","c2.txt: non so dove sia finito nel Cestino",)"
            R"("c3.txt: non so dove sia finito nel Cestino"]})");
  EXPECT_EQ(prova::LeggiTutto(InProfilo("a-occupato.txt")), "nuovo");
  EXPECT_EQ(prova::LeggiTutto(vecchio), "vecchio");
  EXPECT_EQ(File::Leggi(FileRegistro()), prima);
}

TEST_F(ApiRipristino, OneItemOrAllOfAnEntryOfTheLast200) {
  Voce("vecchia", Json::array());
  Voce("op1", Json::array({Elemento("~/uno.txt", Riciclato("U.txt", "1")), Elemento("~/due.txt", Riciclato("D.txt", "2"))}));
  Voce("senza-elenco", Json::object());

  for (const char* corpo : {R"({"op":"op1","index":2})", R"({"op":"op1","index":-1})"}) {
    EXPECT_EQ(Esito(Chiedi("/api/restore", corpo)), R"(400 {"err":"indice non valido"})") << corpo;
  }
  for (const char* corpo : {R"({"op":"nessuna"})", "{}", R"({"op":"senza-elenco"})"}) {
    EXPECT_EQ(Esito(Chiedi("/api/restore", corpo)), R"(400 {"err":"operazione non trovata"})") << corpo;
  }

  EXPECT_EQ(Esito(Chiedi("/api/restore", R"({"op":"op1","index":1})")), R"(200 {"ok":1})");
  EXPECT_FALSE(prova::Esiste(InProfilo("uno.txt")));
  EXPECT_EQ(prova::LeggiTutto(InProfilo("due.txt")), "2");
  // An index that is not an integer means every item; the one already back is passed over.
  EXPECT_EQ(Esito(Chiedi("/api/restore", R"({"op":"op1","index":"0"})")), R"(200 {"ok":1})");
  EXPECT_EQ(prova::LeggiTutto(InProfilo("uno.txt")), "1");

  for (int i = 0; i < 199; ++i) Voce("riempitivo" + std::to_string(i), Json::array());
  EXPECT_EQ(Esito(Chiedi("/api/restore", R"({"op":"vecchia"})")), R"(400 {"err":"operazione non trovata"})");
}

TEST_F(ApiRipristino, DamagedLinesNeitherBlockARestoreNorSurviveIt) {
  File::CreaCartelle(Registro::CartellaDati());
  File::Scrivi(FileRegistro(), std::string(File::Bom) + R"({"id":5,"items":[]})" "\n" R"({"id":["op1"]})" "\n");
  Voce("op1", Json::array({Elemento("~/uno.txt", Riciclato("U.txt", "1"))}));
  Voce("op2", Json::array({Elemento("~/due.txt", Riciclato("D.txt", "2"))}));
  File::Accoda(FileRegistro(), R"({"id":"op3","ite)");

  EXPECT_EQ(Esito(Chiedi("/api/restore", R"({"op":"op1"})")), R"(200 {"ok":1})");
  const std::string dopo = File::Leggi(FileRegistro()).value();
  EXPECT_EQ(dopo.find("op3"), std::string::npos);
  EXPECT_EQ(dopo.rfind(File::Bom), 0u);
  EXPECT_NE(dopo.find(R"({"id":5,"items":[]})" "\n" R"({"id":["op1"]})" "\n"), std::string::npos);
  EXPECT_EQ(Esito(Chiedi("/api/restore", R"({"op":"op2"})")), R"(200 {"ok":1})");

  const Json ops = Chiedi("/api/log").Corpo["ops"];
  ASSERT_EQ(ops.size(), 4u);
  EXPECT_EQ(ops[0]["id"], "op2");
  EXPECT_EQ(TestoJson(Rip(ops[0])), "[true]");
  EXPECT_EQ(TestoJson(Rip(ops[1])), "[true]");
}

}  // namespace
}  // namespace torvin
