// "/api/restore" and "/api/log" in both builds, over journals written by the test whose Recycle
// Bin entries are laid out by hand in the user's Recycle Bin (the stand-in's, natively);
// then the road through the desktop trash that a program under wine recycles to, moved by the
// routes (natively the stand-in plays wine).

#include "supporto/pulizia_prova.h"

#include "engine/base/file.h"
#include "engine/base/file_nostri.h"
#include "engine/cestino.h"
#include "engine/cestino_desktop.h"
#include "engine/formato.h"
#include "engine/lingua.h"
#include "engine/base/unicode.h"
#include "supporto/cestino_prova.h"

namespace torvin {
namespace {

class ApiRipristino : public prova::PuliziaTest {
 protected:
  // A "$R" entry of the user's Recycle Bin and its "$I" record, which names the place that the
  // journal's "orig" expands to; the entry is a file, or a folder when `dentro` names a file in it.
  std::string Riciclato(const std::string& suffisso, const std::string& orig, const std::string& dati,
                        const std::string& dentro = "") {
    return cestino.Entrata(suffisso, Formato::Espandi(orig), dati, dentro);
  }
  static Json Elemento(const std::string& orig, const Json& trash) {
    return Json{{"orig", orig}, {"trash", trash}, {"rip", false}};
  }
  static void Voce(const std::string& id, Json elementi) {
    Registro::Accoda(Json{{"id", id}, {"ts", 1}, {"azione", "Prova"}, {"tot", 0}, {"items", std::move(elementi)}});
  }
  std::string FileRegistro() { return Percorsi::Unisci(Registro::CartellaDati(), "registro.jsonl"); }

  prova::CestinoUtenteDiProva cestino;
  static Json Rip(const Json& voce) {
    Json r = Json::array();
    for (const auto& e : voce["items"]) r.push_back(e["rip"]);
    return r;
  }
};

TEST_F(ApiRipristino, AFolderComesBackBeforeWhatLayInsideIt) {
  const std::string file = Riciclato("F1.txt", "~/proj/sub/f.txt", "f");
  const std::string cartella = Riciclato("D1", "~/proj", "g", "sub/g.txt");
  Voce("op1", Json::array({Elemento("~/proj/sub/f.txt", file), Elemento("~/proj", cartella)}));

  const int versione = api->Coordinatore().Versione();
  EXPECT_EQ(Esito(Chiedi("/api/restore", R"({"op":"op1"})")), R"(200 {"ok":2})");
  EXPECT_EQ(prova::LeggiTutto(InProfilo("proj/sub/f.txt")), "f");
  EXPECT_EQ(prova::LeggiTutto(InProfilo("proj/sub/g.txt")), "g");
  EXPECT_FALSE(prova::Esiste(prova::CestinoUtenteDiProva::I(cartella)));
  EXPECT_GT(api->Coordinatore().Versione(), versione);

  const Risposta log = Chiedi("/api/log");
  ASSERT_EQ(log.Stato, 200);
  ASSERT_EQ(log.Corpo["ops"].size(), 1u);
  EXPECT_EQ(TestoJson(Rip(log.Corpo["ops"][0])), "[true,true]");
  EXPECT_EQ(Esito(Chiedi("/api/restore", R"({"op":"op1"})")), R"(200 {"ok":0})");
}

TEST_F(ApiRipristino, RefusalsAreReportedAndTheJournalIsLeftAlone) {
  const std::string vecchio = Riciclato("OCC.txt", "~/a-occupato.txt", "vecchio");
  File("a-occupato.txt", "nuovo");
  Json elementi = Json::array({Elemento("~/a-occupato.txt", vecchio),
                               Elemento("~/b-sparito.txt", Percorsi::Unisci(cestino.Cartella(), "$RVUOTO.txt"))});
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

// Files put back whose journal line cannot be updated (a folder where the new journal is written):
// the files stay back, and the reply says that the line still offers them.
TEST_F(ApiRipristino, AJournalThatCannotBeUpdatedIsReportedAndTheFilesStayBack) {
  Voce("op1", Json::array({Elemento("~/uno.txt", Riciclato("U.txt", "~/uno.txt", "1"))}));
  const std::string prima = File::Leggi(FileRegistro()).value();
  std::filesystem::create_directories(prova::Fs(FileRegistro() + ".tmp"));

  const Risposta r = Chiedi("/api/restore", R"({"op":"op1"})");
  ASSERT_EQ(r.Stato, 200);
  EXPECT_EQ(r.Corpo["ok"], 1);
  ASSERT_EQ(r.Corpo["errs"].size(), 1u);
  EXPECT_NE(r.Corpo["errs"][0].get<std::string>().find("registro.jsonl.tmp"), std::string::npos) << TestoJson(r.Corpo);
  // Its code beside it, with the file layer's reason as the value the page words it with.
  ASSERT_EQ(r.Corpo["errs_codici"].size(), 1u);
  EXPECT_EQ(r.Corpo["errs_codici"][0]["codice"], "ripristino.riscrittura");
  EXPECT_EQ(Lingua::Formatta("ripristino.riscrittura", r.Corpo["errs_codici"][0]["valori"].get<std::vector<std::string>>()),
            r.Corpo["errs"][0]);
  EXPECT_EQ(prova::LeggiTutto(InProfilo("uno.txt")), "1");
  EXPECT_EQ(File::Leggi(FileRegistro()), prima);
}

// Items that another window's restore of the same entry has claimed, its side file still held:
// that one puts them back and marks them; this reply says so per item by its code, and moves the
// rest.
TEST_F(ApiRipristino, ItemsAnotherWindowIsPuttingBackAreAnsweredByTheirCodeAndLeftToIt) {
  const std::string uno = Riciclato("U.txt", "~/uno.txt", "1"), due = Riciclato("D.txt", "~/due.txt", "2");
  const std::string tre = Riciclato("T.txt", "~/tre.txt", "3");
  Voce("op1", Json::array({Elemento("~/uno.txt", uno), Elemento("~/due.txt", due), Elemento("~/tre.txt", tre)}));
  File::Nostro esito;
  File::Tenuto altrove = File::Tenuto::CreaEsclusivo(Percorsi::Unisci(Registro::CartellaDati(), "registro-ripristino-0a1b2c3d4e5f.jsonl"), esito);
  ASSERT_TRUE(altrove) << esito.Errore;
  ASSERT_TRUE(altrove.Scrivi(R"({"id":"0a1b2c3d4e5f","op":"op1","ts":1})" "\n" R"({"prende":[0,2]})" "\n"));

  const Risposta r = Chiedi("/api/restore", R"({"op":"op1"})");
  EXPECT_EQ(Esito(r), R"(200 {"ok":1,"errs":["uno.txt: lo sta già rimettendo a posto un'altra finestra del programma",)"
                      R"("tre.txt: lo sta già rimettendo a posto un'altra finestra del programma"]})");
  for (const Json& codice : r.Corpo["errs_codici"]) EXPECT_EQ(codice["codice"], "ripristino.gia_ripristinato");
  EXPECT_EQ(r.Corpo["errs_codici"][0]["valori"], Json::array({"uno.txt"}));
  EXPECT_EQ(prova::LeggiTutto(InProfilo("due.txt")), "2");
  EXPECT_EQ(prova::LeggiTutto(uno), "1");
  EXPECT_EQ(prova::LeggiTutto(tre), "3");
  EXPECT_EQ(TestoJson(Rip(Chiedi("/api/log").Corpo["ops"][0])), "[false,true,false]");

  // Once that window is gone without putting them back (its side file left), they come back here.
  const std::string lato = altrove.Percorso();
  altrove.Rilascia();
  EXPECT_EQ(Esito(Chiedi("/api/restore", R"({"op":"op1"})")), R"(200 {"ok":2})");
  EXPECT_EQ(TestoJson(Rip(Chiedi("/api/log").Corpo["ops"][0])), "[true,true,true]");
  EXPECT_FALSE(prova::Esiste(lato));
}

TEST_F(ApiRipristino, OneItemOrAllOfAnEntryOfTheLast200) {
  Voce("vecchia", Json::array());
  Voce("op1", Json::array({Elemento("~/uno.txt", Riciclato("U.txt", "~/uno.txt", "1")),
                           Elemento("~/due.txt", Riciclato("D.txt", "~/due.txt", "2"))}));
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

// Every item is read before any comes back: a line that cannot name where one of its items goes
// puts none back, and stays as it was for a later restore of its other items one by one.
TEST_F(ApiRipristino, ALineWithAnItemItCannotNameRestoresNothing) {
  const char* const guasti[] = {
      R"({"orig":5,"trash":"x","rip":false})",
      R"({"orig":"~/g.txt","trash":5,"rip":false})",
      R"({"orig":"~/g.txt","trash":"x","trash_esatto":"%E","rip":false})",
      R"({"orig":"~/g.txt","orig_esatto":"~/g%ZZ.txt","trash":"x","rip":false})",
      R"({"orig":"~/g.txt","orig_esatto":7,"trash":"x","rip":false})",
  };
  int n = 0;
  for (const char* guasto : guasti) {
    const std::string uno = "~/uno" + std::to_string(n) + ".txt", due = "~/due" + std::to_string(n) + ".txt";
    const std::string op = "op" + std::to_string(n++);
    const std::string r1 = Riciclato("U" + op + ".txt", uno, "1"), r2 = Riciclato("D" + op + ".txt", due, "2");
    Voce(op, Json::array({Elemento(uno, r1), Elemento(due, r2), LeggiJson(guasto)}));
    const std::string prima = File::Leggi(FileRegistro()).value();

    EXPECT_EQ(Esito(Chiedi("/api/restore", R"({"op":")" + op + R"("})")),
              R"(400 {"err":"operazione illeggibile nel registro"})")
        << guasto;
    EXPECT_EQ(prova::LeggiTutto(r1), "1") << guasto;
    EXPECT_EQ(prova::LeggiTutto(r2), "2") << guasto;
    EXPECT_FALSE(prova::Esiste(Formato::Espandi(uno))) << guasto;
    EXPECT_EQ(File::Leggi(FileRegistro()), prima) << guasto;

    // One item asked for is the only one read.
    EXPECT_EQ(Esito(Chiedi("/api/restore", R"({"op":")" + op + R"(","index":1})")), R"(200 {"ok":1})") << guasto;
    EXPECT_EQ(prova::LeggiTutto(Formato::Espandi(due)), "2") << guasto;
  }

  // An item already back is not read again.
  const std::string r = Riciclato("T.txt", "~/tre.txt", "3");
  Voce("fatta", Json::array({Elemento("~/tre.txt", r), LeggiJson(R"({"orig":5,"trash":"x","rip":true})")}));
  EXPECT_EQ(Esito(Chiedi("/api/restore", R"({"op":"fatta"})")), R"(200 {"ok":1})");
  EXPECT_EQ(prova::LeggiTutto(InProfilo("tre.txt")), "3");
}

TEST_F(ApiRipristino, APartialRestoreMarksExactlyTheItemsBackAndTheRestComeBackLater) {
  const std::string a = Riciclato("A.txt", "~/a.txt", "a"), b = Riciclato("B.txt", "~/b.txt", "b vecchio");
  const std::string c = Riciclato("C.txt", "~/c.txt", "c");
  const std::string occupante = File("b.txt", "b nuovo");
  Voce("op1", Json::array({Elemento("~/a.txt", a), Elemento("~/b.txt", b), Elemento("~/c.txt", c)}));

  EXPECT_EQ(Esito(Chiedi("/api/restore", R"({"op":"op1"})")),
            R"(200 {"ok":2,"errs":["b.txt: il posto di partenza è di nuovo occupato"]})");
  EXPECT_EQ(TestoJson(Rip(Chiedi("/api/log").Corpo["ops"][0])), "[true,false,true]");
  EXPECT_EQ(prova::LeggiTutto(occupante), "b nuovo");

  std::filesystem::remove(prova::Fs(occupante));
  EXPECT_EQ(Esito(Chiedi("/api/restore", R"({"op":"op1"})")), R"(200 {"ok":1})");
  EXPECT_EQ(prova::LeggiTutto(InProfilo("b.txt")), "b vecchio");
  EXPECT_EQ(TestoJson(Rip(Chiedi("/api/log").Corpo["ops"][0])), "[true,true,true]");
  EXPECT_EQ(prova::LeggiTutto(InProfilo("a.txt")), "a");
  EXPECT_EQ(prova::LeggiTutto(InProfilo("c.txt")), "c");
}

// The journal is anyone's to edit: a restore marks the line it acted on, the newest of its id,
// never an older one that shares the id.
TEST_F(ApiRipristino, ARestoreMarksOnlyTheLineItActedOn) {
  const std::string vecchio = Riciclato("V.txt", "~/vecchio.txt", "v");
  const std::string nuovo = Riciclato("N.txt", "~/nuovo.txt", "n");
  Voce("op1", Json::array({Elemento("~/vecchio.txt", vecchio)}));
  const std::string rigaVecchia = File::Leggi(FileRegistro()).value().substr(File::Bom.size());
  Voce("op1", Json::array({Elemento("~/nuovo.txt", nuovo)}));

  EXPECT_EQ(Esito(Chiedi("/api/restore", R"({"op":"op1"})")), R"(200 {"ok":1})");
  EXPECT_EQ(prova::LeggiTutto(InProfilo("nuovo.txt")), "n");
  EXPECT_EQ(prova::LeggiTutto(vecchio), "v");
  const std::string dopo = File::Leggi(FileRegistro()).value();
  EXPECT_EQ(dopo.find(rigaVecchia), File::Bom.size());
  const Json ops = Chiedi("/api/log").Corpo["ops"];
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(TestoJson(Rip(ops[0])), "[true]");
  EXPECT_EQ(ops[0]["items"][0]["orig"], "~/nuovo.txt");
  EXPECT_EQ(TestoJson(Rip(ops[1])), "[false]");
  EXPECT_EQ(ops[1]["items"][0]["orig"], "~/vecchio.txt");
}

TEST_F(ApiRipristino, DamagedLinesNeitherBlockARestoreNorSurviveIt) {
  File::CreaCartelle(Registro::CartellaDati());
  File::Scrivi(FileRegistro(), std::string(File::Bom) + R"({"id":5,"items":[]})" "\n" R"({"id":["op1"]})" "\n");
  Voce("op1", Json::array({Elemento("~/uno.txt", Riciclato("U.txt", "~/uno.txt", "1"))}));
  Voce("op2", Json::array({Elemento("~/due.txt", Riciclato("D.txt", "~/due.txt", "2"))}));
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

TEST_F(ApiRipristino, ALineNestedTooDeepIsSkippedAndTheRoutesStillAnswer) {
  Voce("op1", Json::array({Elemento("~/uno.txt", Riciclato("U.txt", "~/uno.txt", "1"))}));
  // Read as a value, writing the reply or rewriting the journal would recurse 100,000 levels deep.
  File::Accoda(FileRegistro(), R"({"id":"op2","items":)" + std::string(100000, '[') + std::string(100000, ']') + "}\n");
  Voce("op3", Json::array());
  const auto ids = [this] {
    const Risposta log = Chiedi("/api/log");
    EXPECT_EQ(log.Stato, 200);
    std::vector<std::string> trovati;
    for (const Json& voce : log.Corpo["ops"]) trovati.push_back(voce.value("id", ""));
    return trovati;
  };
  EXPECT_EQ(ids(), (std::vector<std::string>{"op3", "op1"}));
  EXPECT_EQ(Esito(Chiedi("/api/restore", R"({"op":"op2"})")), R"(400 {"err":"operazione non trovata"})");
  EXPECT_EQ(Esito(Chiedi("/api/restore", R"({"op":"op1"})")), R"(200 {"ok":1})");
  EXPECT_EQ(prova::LeggiTutto(InProfilo("uno.txt")), "1");
  EXPECT_EQ(File::Leggi(FileRegistro()).value().find("[[["), std::string::npos);
  EXPECT_EQ(ids(), (std::vector<std::string>{"op3", "op1"}));
}

// Whatever stands at the journal's end (a line of another terminator, one past the bound of a
// line, up to tens of MiB), the entries around it stay listed and restorable; a line past the
// bound is never listed, never sent to the page, and carried over by the rewrite byte for byte.
TEST_F(ApiRipristino, EveryWholeEntryStaysListedAndRestorableWhateverLineStandsAtTheEnd) {
  constexpr std::uintmax_t MiB = std::uintmax_t{1} << 20;
  // A valid entry, only too long to be one the program wrote.
  const std::string lunga = R"({"id":"lunga","items":[],"azione":")" + std::string(2 * MiB, 'a') + "\"}";
  struct Caso {
    const char* nome;
    std::string coda;              // written after the first entry
    std::uintmax_t vuoti = 0;      // then this many zero bytes, sparse, closed by a line feed
    std::vector<std::string> ids;  // "/api/log" lists these, newest first
    std::uintmax_t terminatori = 0;  // bytes the rewrite saves by writing a line feed alone
  };
  const Caso casi[] = {
      {"CR LF", R"({"id":"crlf","items":[]})" "\r\n", 0, {"op2", "crlf", "op1"}, 1},
      // The next append's line feed makes it a CR LF line.
      {"CR alone", R"({"id":"cr","items":[]})" "\r", 0, {"op2", "cr", "op1"}, 1},
      {"2 MiB entry", lunga + "\n", 0, {"op2", "op1"}, 0},
      {"50 MiB of zeros", "", 50 * MiB, {"op2", "op1"}, 0},
  };
  int n = 0;
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.nome);
    std::error_code ec;
    std::filesystem::remove(prova::Fs(FileRegistro()), ec);
    const std::string suffisso = std::to_string(++n) + ".txt";
    Voce("op1", Json::array({Elemento("~/uno.txt", Riciclato("U" + suffisso, "~/uno.txt", "1"))}));
    File::Accoda(FileRegistro(), caso.coda);
    if (caso.vuoti > 0) {
      std::filesystem::resize_file(prova::Fs(FileRegistro()), std::filesystem::file_size(prova::Fs(FileRegistro())) + caso.vuoti);
      File::Accoda(FileRegistro(), "\n");
    }
    Voce("op2", Json::array({Elemento("~/due.txt", Riciclato("D" + suffisso, "~/due.txt", "2"))}));
    const auto ids = [this] {
      const Risposta log = Chiedi("/api/log");
      EXPECT_EQ(log.Stato, 200);
      EXPECT_LT(TestoJson(log.Corpo).size(), 4096u);
      std::vector<std::string> trovati;
      for (const Json& voce : log.Corpo["ops"]) trovati.push_back(voce.value("id", ""));
      return trovati;
    };
    EXPECT_EQ(ids(), caso.ids);
    const auto lunghezza = std::filesystem::file_size(prova::Fs(FileRegistro()));

    EXPECT_EQ(Esito(Chiedi("/api/restore", R"({"op":"op2"})")), R"(200 {"ok":1})");
    EXPECT_EQ(Esito(Chiedi("/api/restore", R"({"op":"op1"})")), R"(200 {"ok":1})");
    EXPECT_EQ(prova::LeggiTutto(InProfilo("uno.txt")), "1");
    EXPECT_EQ(prova::LeggiTutto(InProfilo("due.txt")), "2");
    EXPECT_EQ(ids(), caso.ids);
    EXPECT_EQ(Esito(Chiedi("/api/restore", R"({"op":"lunga"})")), R"(400 {"err":"operazione non trovata"})");
    // The long line is still there, whole: the rewrites only turned two "false" into "true" and
    // wrote every terminator as a line feed.
    EXPECT_EQ(std::filesystem::file_size(prova::Fs(FileRegistro())), lunghezza - 2 - caso.terminatori);
    if (caso.coda.size() > MiB) {
      EXPECT_NE(File::Leggi(FileRegistro()).value().find(lunga + "\n"), std::string::npos);
    }
    std::filesystem::remove(prova::Fs(InProfilo("uno.txt")));
    std::filesystem::remove(prova::Fs(InProfilo("due.txt")));
  }
}

// The journal is a file other programs can write: a line that names a user's file as the item
// moves nothing and deletes nothing, and says why.
TEST_F(ApiRipristino, AForgedJournalLineRestoresNothingAndLeavesTheNamedFileWhereItIs) {
  const std::string nota = File("Documents/nota.txt", "mia");
  const std::string finto = File("Documents/$RNOTA.txt", "mia");
  const std::string suoI = File("Documents/$INOTA.txt", prova::Scheda(2, Utf16(InProfilo("Desktop/nota.txt"))));
  const std::string vero = Riciclato("VERO.txt", "~/Desktop/vero.txt", "vero");
  Voce("op1", Json::array({Elemento("~/Desktop/nota.txt", nota), Elemento("~/Desktop/nota.txt", finto),
                           Elemento("vero.txt", vero)}));
  const std::string prima = File::Leggi(FileRegistro()).value();

  EXPECT_EQ(Esito(Chiedi("/api/restore", R"({"op":"op1"})")),
            R"(200 {"ok":0,"errs":["vero.txt: il posto di partenza non è un percorso completo su un disco locale",)"
            R"("nota.txt: non è un elemento del Cestino di questo utente",)"
            R"("nota.txt: non è un elemento del Cestino di questo utente"]})");
  EXPECT_EQ(prova::LeggiTutto(nota), "mia");
  EXPECT_EQ(prova::LeggiTutto(finto), "mia");
  EXPECT_TRUE(prova::Esiste(suoI));
  EXPECT_FALSE(prova::Esiste(InProfilo("Desktop/nota.txt")));
  EXPECT_EQ(prova::LeggiTutto(vero), "vero");
  EXPECT_TRUE(prova::Esiste(prova::CestinoUtenteDiProva::I(vero)));
  EXPECT_EQ(File::Leggi(FileRegistro()), prima);
}

// A restore puts an item back only into the folder it left: another folder or a link to one
// swapped in on the way receives nothing and the item stays in the Recycle Bin; a folder that is
// simply gone is made again.
TEST_F(ApiRipristino, AnItemComesBackOnlyIntoTheFolderItLeft) {
  const std::string video = File("Desktop/sub/video.bin", "video");
  const std::string sub = InProfilo("Desktop/sub"), prima = InProfilo("Desktop/sub-prima");
  const std::string altrove = scratch.Cartella("altrove");
  auto r = prova::Trovato("temp");
  r->Voci = {Visto(video)};
  pulizia = {r};
  Scansiona();
  ASSERT_EQ(Esito(Chiedi("/api/trash", R"({"id":"temp"})")), R"(200 {"ok":1,"failed":0})");
  const Json voce = Registro::Leggi().at(0);
  ASSERT_TRUE(voce["items"][0]["cartella"].is_string()) << TestoJson(voce);
  const std::string posto = voce["items"][0].value("trash", "");
  const std::string chiedi = R"({"op":")" + voce["id"].get<std::string>() + R"("})";
  const std::string rifiuto = R"(200 {"ok":0,"errs":["video.bin: la cartella di partenza non è più quella da cui è stato spostato"]})";

  std::filesystem::rename(prova::Fs(sub), prova::Fs(prima));
  std::filesystem::create_directory(prova::Fs(sub));
  EXPECT_EQ(Esito(Chiedi("/api/restore", chiedi)), rifiuto);
  EXPECT_FALSE(prova::Esiste(Percorsi::Unisci(sub, "video.bin")));
  EXPECT_EQ(prova::LeggiTutto(posto), "video");

  std::filesystem::remove(prova::Fs(sub));
  std::error_code ec;
  std::filesystem::create_directory_symlink(prova::Fs(altrove), prova::Fs(sub), ec);
  if (!ec) {
    EXPECT_EQ(Esito(Chiedi("/api/restore", chiedi)), rifiuto);
    EXPECT_FALSE(prova::Esiste(Percorsi::Unisci(altrove, "video.bin")));
    std::filesystem::remove(prova::Fs(sub));
  }

  // Its own folder back where it was: the item comes back.
  std::filesystem::rename(prova::Fs(prima), prova::Fs(sub));
  EXPECT_EQ(Esito(Chiedi("/api/restore", chiedi)), R"(200 {"ok":1})");
  EXPECT_EQ(prova::LeggiTutto(video), "video");

  // Moved again, then its folder removed: made again.
  r->Voci = {Visto(video)};
  Scansiona();
  ASSERT_EQ(Esito(Chiedi("/api/trash", R"({"id":"temp"})")), R"(200 {"ok":1,"failed":0})");
  std::filesystem::remove_all(prova::Fs(InProfilo("Desktop")));
  EXPECT_EQ(Esito(Chiedi("/api/restore", R"({"op":")" + Registro::Leggi().at(0)["id"].get<std::string>() + R"("})")),
            R"(200 {"ok":1})");
  EXPECT_EQ(prova::LeggiTutto(video), "video");
}

// Where the folder an item left is gone, each missing level is made inside the one above it, as
// held from the drive's root down: a link that took the place of a folder on the way (here the
// one above the item's folder) receives nothing, and the item stays in the Recycle Bin.
TEST_F(ApiRipristino, MissingFoldersAreMadeOnlyBeneathTheFoldersTheItemLeftThrough) {
  struct Caso {
    const char* nome;
    std::string relativo;  // where the item was, under the profile
    bool collegamento;     // "Documents" replaced by a link to a folder outside the profile
  };
  const Caso casi[] = {
      {"one level gone", "Documents/sub0/a.bin", false},
      {"two levels gone", "Documents/sub0/sub1/a.bin", false},
      {"one level gone, its parent a link", "Documents/sub0/a.bin", true},
      {"two levels gone, the first one's parent a link", "Documents/sub0/sub1/a.bin", true},
  };
  const std::string documenti = InProfilo("Documents"), prima = InProfilo("Documents-prima");
  int n = 0;
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.nome);
    const std::string file = File(caso.relativo, "dati");
    auto r = prova::Trovato("temp");
    r->Voci = {Visto(file)};
    pulizia = {r};
    Scansiona();
    ASSERT_EQ(Esito(Chiedi("/api/trash", R"({"id":"temp"})")), R"(200 {"ok":1,"failed":0})");
    const Json voce = Registro::Leggi().at(0);
    const std::string posto = voce["items"][0].value("trash", "");
    std::filesystem::remove_all(prova::Fs(InProfilo("Documents/sub0")));

    const std::string fuori = scratch.Cartella("fuori" + std::to_string(++n));
    if (caso.collegamento) {
      std::filesystem::rename(prova::Fs(documenti), prova::Fs(prima));
      std::error_code ec;
      std::filesystem::create_directory_symlink(prova::Fs(fuori), prova::Fs(documenti), ec);
      if (ec) {
        std::filesystem::rename(prova::Fs(prima), prova::Fs(documenti));
        continue;  // a system that makes no links here
      }
    }
    const std::string chiedi = R"({"op":")" + voce["id"].get<std::string>() + R"("})";
    if (caso.collegamento) {
      EXPECT_EQ(Esito(Chiedi("/api/restore", chiedi)),
                R"(200 {"ok":0,"errs":["a.bin: la cartella di partenza non è più quella da cui è stato spostato"]})");
      EXPECT_EQ(File::NomiInCartella(fuori), std::vector<std::string>{});
      EXPECT_EQ(prova::LeggiTutto(posto), "dati");
      std::filesystem::remove(prova::Fs(documenti));
      std::filesystem::rename(prova::Fs(prima), prova::Fs(documenti));
    }
    EXPECT_EQ(Esito(Chiedi("/api/restore", chiedi)), R"(200 {"ok":1})");
    EXPECT_EQ(prova::LeggiTutto(file), "dati");
    std::filesystem::remove_all(prova::Fs(InProfilo("Documents/sub0")));
  }
}

TEST_F(ApiRipristino, AFolderIdentityThatIsNoneMakesTheLineUnreadable) {
  const std::string r = Riciclato("X.txt", "~/x.txt", "x");
  for (const Json& cartella : {Json(5), Json("00:11"), Json("zz00000000000000:0000000000000000:0000000000000001")}) {
    Json elemento = Elemento("~/x.txt", r);
    elemento["cartella"] = cartella;
    Voce("op1", Json::array({elemento}));
    EXPECT_EQ(Esito(Chiedi("/api/restore", R"({"op":"op1"})")), R"(400 {"err":"operazione illeggibile nel registro"})")
        << TestoJson(cartella);
  }
  EXPECT_EQ(prova::LeggiTutto(r), "x");
}

class ApiRipristinoDesktop : public ApiRipristino {
 protected:
  // Moves the paths as one finding through "/api/trash"; the journal entry that it wrote.
  Json Cestina(const std::vector<std::string>& percorsi) {
    auto r = prova::Trovato("temp");
    for (const std::string& p : percorsi) r->Voci.push_back(Visto(p));
    pulizia = {r};
    Scansiona();
    EXPECT_EQ(Esito(Chiedi("/api/trash", R"({"id":"temp"})")),
              "200 {\"ok\":" + std::to_string(percorsi.size()) + ",\"failed\":0}");
    const Json voci = Registro::Leggi();
    return voci.empty() ? Json::object() : voci[0];
  }
  static std::string Ripristina(const Json& voce) {
    return "{\"op\":" + TestoJson(voce.value("id", Json())) + "}";
  }
  // Whether a record of the trash still names the place.
  static bool NelTrash(const std::string& origine) {
    const auto unix = Cestino::Sistema::PercorsoUnix(origine);
    for (const auto& [info, scheda] : Cestino::FotografiaDesktop()) {
      if (unix && scheda.Origine == *unix) return true;
    }
    return false;
  }

  prova::CestinoDesktopDiProva trash{scratch.Sotto("dati")};
};

TEST_F(ApiRipristinoDesktop, AFileAndAFolderGoToTheTrashAndComeBackThroughTheJournal) {
  ASSERT_FALSE(prova::CestinoDesktopDiProva::Cartella().empty());
  struct Caso {
    const char* file;
    const char* cartella;
  };
  // Names that the trash's records hold percent-encoded, as well as plain ones.
  for (const Caso& caso : {Caso{"a.txt", "cartella"}, Caso{"a b%c è.txt", "cartella 100% è"}}) {
    const std::string file = File(std::string("d/") + caso.file, std::string("byte di ") + caso.file);
    File(std::string("d/") + caso.cartella + "/dentro/b.txt", "b");
    const std::string cartella = InProfilo(std::string("d/") + caso.cartella);

    const Json voce = Cestina({file, cartella});
    ASSERT_EQ(voce["items"].size(), 2u) << caso.file;
    std::vector<std::string> posti;
    for (const Json& elemento : voce["items"]) {
      ASSERT_TRUE(elemento["trash"].is_string()) << TestoJson(elemento);
      posti.push_back(elemento["trash"].get<std::string>());
      // The item under the trash's "files", its record beside it in "info".
      EXPECT_TRUE(Percorsi::Dentro(posti.back(), prova::CestinoDesktopDiProva::Cartella())) << posti.back();
      EXPECT_TRUE(prova::Esiste(Cestino::Desktop::InfoDi(posti.back()).value_or("?"))) << posti.back();
    }
    EXPECT_EQ(voce["items"][0]["orig"], Formato::Tilde(file));
    EXPECT_EQ(prova::LeggiTutto(posti[0]), std::string("byte di ") + caso.file);
    EXPECT_EQ(prova::LeggiTutto(Percorsi::Unisci(Percorsi::Unisci(posti[1], "dentro"), "b.txt")), "b");
    EXPECT_TRUE(NelTrash(file));

    EXPECT_EQ(Esito(Chiedi("/api/restore", Ripristina(voce))), R"(200 {"ok":2})") << caso.file;
    EXPECT_EQ(prova::LeggiTutto(file), std::string("byte di ") + caso.file);
    EXPECT_EQ(prova::LeggiTutto(InProfilo(std::string("d/") + caso.cartella + "/dentro/b.txt")), "b");
    for (const std::string& posto : posti) {
      EXPECT_FALSE(prova::Esiste(posto)) << posto;
      EXPECT_FALSE(prova::Esiste(Cestino::Desktop::InfoDi(posto).value_or(posto))) << posto;
    }
    EXPECT_FALSE(NelTrash(file));
    EXPECT_FALSE(NelTrash(cartella));
    EXPECT_EQ(TestoJson(Rip(Registro::Leggi()[0])), "[true,true]");
  }
}

// Only the trash's own "files" holds its items: a user's folder of that name, with a record in
// an "info" beside it that names the place, is still the user's.
TEST_F(ApiRipristinoDesktop, AForgedLineWithARecordBesideItMovesNothing) {
  scratch.Cartella("home/Desktop");
  const std::string nota = File("Documents/files/nota.txt", "mia");
  const std::string info = File("Documents/info/nota.txt.trashinfo", prova::CestinoDesktopDiProva::Info(InProfilo("Desktop/nota.txt")));
  Voce("op1", Json::array({Elemento("~/Desktop/nota.txt", nota)}));

  EXPECT_EQ(Esito(Chiedi("/api/restore", R"({"op":"op1"})")),
            R"(200 {"ok":0,"errs":["nota.txt: non è un elemento del Cestino di questo utente"]})");
  EXPECT_EQ(prova::LeggiTutto(nota), "mia");
  EXPECT_TRUE(prova::Esiste(info));
  EXPECT_FALSE(prova::Esiste(InProfilo("Desktop/nota.txt")));
}

TEST_F(ApiRipristinoDesktop, ARestoreIsRefusedWhileThePlaceIsTakenAgain) {
  const std::string file = File("a.txt", "vecchio");
  const Json voce = Cestina({file});
  ASSERT_EQ(voce["items"].size(), 1u);
  const std::string posto = voce["items"][0].value("trash", "");
  File("a.txt", "nuovo");

  EXPECT_EQ(Esito(Chiedi("/api/restore", Ripristina(voce))),
            R"(200 {"ok":0,"errs":["a.txt: il posto di partenza è di nuovo occupato"]})");
  EXPECT_EQ(prova::LeggiTutto(file), "nuovo");
  EXPECT_EQ(prova::LeggiTutto(posto), "vecchio");
  EXPECT_TRUE(NelTrash(file));

  // Once the place is free again, the item comes back.
  std::filesystem::remove(prova::Fs(file));
  EXPECT_EQ(Esito(Chiedi("/api/restore", Ripristina(voce))), R"(200 {"ok":1})");
  EXPECT_EQ(prova::LeggiTutto(file), "vecchio");
  EXPECT_FALSE(NelTrash(file));
}

TEST_F(ApiRipristinoDesktop, AnEarlierItemOfTheSameNameAndPlaceIsNotTakenForTheNewOne) {
  const std::string file = File("a.txt", "primo");
  const Cestino::Esito prima = Cestino::Sposta({file});
  ASSERT_EQ(prima.Spostati.size(), 1u);
  ASSERT_TRUE(prima.Spostati[0].Cestino);
  File("a.txt", "secondo");

  const Json voce = Cestina({file});
  const std::string posto = voce["items"][0].value("trash", "");
  EXPECT_NE(posto, *prima.Spostati[0].Cestino);
  EXPECT_EQ(prova::LeggiTutto(posto), "secondo");
  EXPECT_EQ(Esito(Chiedi("/api/restore", Ripristina(voce))), R"(200 {"ok":1})");
  EXPECT_EQ(prova::LeggiTutto(file), "secondo");
  // The earlier one is still in the trash with its record, and still comes back on its own.
  EXPECT_EQ(prova::LeggiTutto(*prima.Spostati[0].Cestino), "primo");
  std::filesystem::remove(prova::Fs(file));
  EXPECT_EQ(Cestino::Ripristina(file, prima.Spostati[0].Cestino), std::nullopt);
  EXPECT_EQ(prova::LeggiTutto(file), "primo");
}

}  // namespace
}  // namespace torvin
