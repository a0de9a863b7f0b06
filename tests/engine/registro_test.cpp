#include "engine/registro.h"
#include "engine/registro_righe.h"

#include "engine/base/file.h"
#include "engine/base/percorsi.h"
#include "engine/base/sostituibile.h"
#include "supporto/ambiente_finto.h"
#include "supporto/cartella_prova.h"
#include "supporto/cestino_prova.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <regex>
#include <set>

namespace torvin {
namespace {

class RegistroTest : public ::testing::Test {
 protected:
  RegistroTest() {
    ambiente.finto.cartelle[CartellaNota::Profilo] = profilo;
    ambiente.finto.cartelle[CartellaNota::DatiLocali] = scratch.Sotto("home/AppData/Local");
  }

  std::string Percorso() const { return Percorsi::Unisci(Registro::CartellaDati(), "registro.jsonl"); }
  std::string Contenuto() const { return File::Leggi(Percorso()).value_or("<nessun file>"); }
  void Prepara(std::string_view testo) const {
    File::CreaCartelle(Registro::CartellaDati());
    File::Scrivi(Percorso(), testo);
  }
  static std::string Righe(int da, int a) {
    std::string testo;
    for (int i = da; i <= a; ++i) testo += R"({"id":"e)" + std::to_string(i) + R"(","items":[]})" + "\n";
    return testo;
  }
  static std::vector<std::string> Id(const Json& voci) {
    std::vector<std::string> id;
    for (const auto& v : voci) id.push_back(v.value("id", std::string("?")));
    return id;
  }

  // Files of the profile in the Recycle Bin, as a request's moves left them.
  void NelCestino(const std::vector<std::string>& percorsi) const {
    for (const std::string& p : percorsi) scratch.File(p.substr(scratch.Percorso().size() + 1));
    ASSERT_EQ(Cestino::Sposta(percorsi).Spostati.size(), percorsi.size());
  }

  prova::CartellaProva scratch;
  prova::DiscoDiProva disco{scratch.Percorso()};
  const std::string profilo = scratch.Cartella("home");
  prova::AmbienteDiProva ambiente;
};

TEST_F(RegistroTest, TheFirstMoveCreatesTheFolderAndAJournalWithByteOrderMark) {
  ASSERT_FALSE(File::EsisteCartella(Registro::CartellaDati()));
  const std::string a = Percorsi::Unisci(Percorsi::Unisci(profilo, "docs"), "a.txt");
  const std::int64_t oltre53Bit = 9007199254740993LL;  // 2^53 + 1: a double would lose the 1
  Registro::Scrivi("Categoria: File temporanei",
                   {{a, std::string("C:\\$Recycle.Bin\\S-1-5-21-1\\$RABC123.txt")}, {"D:\\b.txt", std::nullopt}},
                   oltre53Bit);

  const std::string testo = Contenuto();
  ASSERT_EQ(testo.substr(0, 3), File::Bom);
  ASSERT_EQ(testo.back(), '\n');
  EXPECT_EQ(std::count(testo.begin(), testo.end(), '\n'), 1);
  EXPECT_EQ(testo.find('\r'), std::string::npos);
  const std::string riga = testo.substr(3, testo.size() - 4);
  EXPECT_TRUE(std::regex_match(riga, std::regex(R"(\{"id":"[0-9a-f]{12}","ts":1700000000,.*)"))) << riga;
  EXPECT_EQ(riga.substr(riga.find(",\"azione\"")),
            R"(,"azione":"Categoria: File temporanei","tot":9007199254740993,"items":[)"
            R"({"orig":"~/docs/a.txt","trash":"C:\\$Recycle.Bin\\S-1-5-21-1\\$RABC123.txt","rip":false},)"
            R"({"orig":"D:/b.txt","trash":null,"rip":false}]})");

  // An append adds a line and no second mark.
  Registro::Scrivi("Categoria: Altro", {{"D:\\c.txt", std::nullopt}}, 1);
  const std::string dopo = Contenuto();
  EXPECT_EQ(dopo.rfind(File::Bom), 0u);
  EXPECT_EQ(std::count(dopo.begin(), dopo.end(), '\n'), 2);

  const Json voci = Registro::Leggi();
  ASSERT_EQ(voci.size(), 2u);
  EXPECT_EQ(voci[0]["azione"], "Categoria: Altro");
  EXPECT_EQ(voci[1]["tot"].get<std::int64_t>(), oltre53Bit);
  EXPECT_NE(voci[0]["id"], voci[1]["id"]);
}

// The journal is opened before anything its line records is done: one that cannot be opened says
// why, and nothing is written anywhere; each item keeps the identity of the folder it left.
TEST_F(RegistroTest, TheJournalIsOpenedFirstAndKeepsTheFolderEachItemLeft) {
  prova::ScriviTutto(Registro::CartellaDati(), "un file al posto della cartella");
  const Registro::Aperto chiuso = Registro::Aperto::Apri();
  EXPECT_FALSE(chiuso);
  EXPECT_NE(chiuso.Errore().find(Registro::CartellaDati()), std::string::npos) << chiuso.Errore();
  std::filesystem::remove(prova::Fs(Registro::CartellaDati()));

  Registro::Aperto aperto = Registro::Aperto::Apri();
  ASSERT_TRUE(aperto) << aperto.Errore();
  const Elenco::Identita cartella{0x1234, {0xABCDEF, 0x1}};
  EXPECT_EQ(aperto.Scrivi("Prova", {{"D:\\a.txt", std::nullopt, cartella}, {"D:\\b.txt", std::nullopt}}, 3), std::nullopt);
  const std::string testo = Contenuto();
  EXPECT_EQ(testo.rfind(File::Bom), 0u);
  EXPECT_NE(testo.find(R"({"orig":"D:/a.txt","trash":null,"rip":false,"cartella":"0000000000001234:0000000000000001:0000000000abcdef"},)"
                       R"({"orig":"D:/b.txt","trash":null,"rip":false}]})"),
            std::string::npos)
      << testo;
  const Json elementi = Registro::Leggi().at(0)["items"];
  EXPECT_EQ(Registro::CartellaDi(elementi[0]), cartella);
  EXPECT_EQ(Registro::CartellaDi(elementi[1]), std::nullopt);
  for (const Json& guasto : {Json(1), Json("0000000000001234:0000000000000001"), Json("0000000000001234:0000000000000000:0000000000000000")}) {
    EXPECT_THROW(Registro::CartellaDi(Json{{"orig", "x"}, {"cartella", guasto}}), std::runtime_error) << TestoJson(guasto);
  }
}

TEST_F(RegistroTest, ANoteJournalsNoBytesAndNoRecycleBinEntries) {
  Registro::Annota("Disinstallazione: Prova", {"Avviato il programma di disinstallazione", "~/x"});
  const Json voci = Registro::Leggi();
  ASSERT_EQ(voci.size(), 1u);
  const std::string testo = TestoJson(voci[0]);
  EXPECT_EQ(testo.substr(testo.find(",\"azione\"")),
            R"(,"azione":"Disinstallazione: Prova","tot":0,"nota":true,"items":[)"
            R"({"orig":"Avviato il programma di disinstallazione","trash":null,"rip":false},)"
            R"({"orig":"~/x","trash":null,"rip":false}]})");
}

TEST_F(RegistroTest, AnExistingFileGetsNoMarkAnEmptyOneDoes) {
  Prepara(Righe(1, 1));
  Registro::Accoda(Json{{"id", "e2"}});
  EXPECT_EQ(Contenuto(), Righe(1, 1) + R"({"id":"e2"})" + "\n");

  Prepara("");
  Registro::Accoda(Json{{"id", "e3"}});
  EXPECT_EQ(Contenuto(), std::string(File::Bom) + R"({"id":"e3"})" + "\n");
}

TEST_F(RegistroTest, OnlyTheLast200LinesAreReadNewestFirstAndOlderOnesAreOnlyNoted) {
  Prepara(std::string(File::Bom) + Righe(1, 250));
  const Registro::Ultime ultime = Registro::LeggiUltime();
  const auto id = Id(ultime.Voci);
  ASSERT_EQ(id.size(), 200u);
  EXPECT_EQ(id.front(), "e250");
  EXPECT_EQ(id.back(), "e51");
  EXPECT_TRUE(ultime.Precedenti);
  EXPECT_FALSE(ultime.Rifiuto);
  EXPECT_EQ(Registro::Trova("e51").Voce, (Json{{"id", "e51"}, {"items", Json::array()}}));
  EXPECT_FALSE(Registro::Trova("e50").Voce);

  // Empty and unreadable lines count among the 200 lines; nothing older stands before them.
  Prepara(std::string(File::Bom) + "rotta\n\r\n" + Righe(3, 200));
  EXPECT_EQ(Registro::LeggiUltime().Voci.size(), 198u);
  EXPECT_FALSE(Registro::LeggiUltime().Precedenti);
  Prepara("\n" + Righe(1, 200));
  EXPECT_TRUE(Registro::LeggiUltime().Precedenti);
  Prepara("");
  EXPECT_FALSE(Registro::LeggiUltime().Precedenti);
}

TEST_F(RegistroTest, ARewriteKeepsEveryOtherLineByteForByte) {
  // Lines as another program might leave them: blanks, other key orders, escapes, a mark in the
  // middle, CR LF and CR ends, a last line without one; an entry in two lines of the same id.
  const std::vector<std::string> tenute = {
      R"({"id":"a", "items" : [ ] })", R"({"items":[],"id":"b","x":"\u00e8\/"})", R"(   {"id":"c"}	)",
      R"({"id":"doppia","v":1})", std::string(File::Bom) + R"({"id":"segno"})", R"({"id":"ultima"})"};
  const std::string rotte[] = {"rotta {", "", "[1]", R"({"id":"z","n":1e400})", R"({"id":"z"} {})", R"("testo")"};
  for (const bool segno : {true, false}) {
    SCOPED_TRACE(segno ? "with a byte-order mark" : "without one");
    Prepara((segno ? std::string(File::Bom) : "") + tenute[0] + "\r\n" + rotte[0] + "\n" + tenute[1] + "\r" + rotte[1] +
            "\n" + tenute[2] + "\n" + rotte[2] + "\n" + tenute[3] + "\r\n" + rotte[3] + "\n" + tenute[4] + "\n" +
            rotte[4] + "\n" + R"({"id":"doppia","v":2})" + "\n" + rotte[5] + "\n" + tenute[5]);
    const Json prima = Registro::Leggi();

    EXPECT_TRUE(Registro::Riscrivi({{"doppia", Json{{"id", "doppia"}, {"rip", true}}}}));
    EXPECT_EQ(Contenuto(), std::string(File::Bom) + tenute[0] + "\n" + tenute[1] + "\n" + tenute[2] + "\n" + tenute[3] +
                               "\n" + tenute[4] + "\n" + R"({"id":"doppia","rip":true})" + "\n" + tenute[5] + "\n");
    // What a reader found is still there, the replaced entry aside.
    Json atteso = prima;
    atteso[1] = Json{{"id", "doppia"}, {"rip", true}};
    EXPECT_EQ(Registro::Leggi(), atteso);
  }
}

TEST_F(RegistroTest, ALongJournalIsRewrittenWhereTheEntryIsAndNowhereElse) {
  // Lines longer than the reading buffer, an entry older than the last 200 that shares the id of
  // a newer one, and one older than the last 200 alone: neither is found or replaced.
  const std::string lunga = R"({"id":"lunga","pad":")" + std::string(200000, 'p') + R"("})";
  std::string testo = std::string(File::Bom) + R"({"id":"e60","v":"vecchia"})" + "\n" + R"({"id":"sola"})" + "\n" + lunga +
                      "\r\n" + Righe(1, 250) + lunga + "\n";
  Prepara(testo);
  EXPECT_FALSE(Registro::Trova("sola").Voce);
  EXPECT_TRUE(Registro::Riscrivi({{"e60", Json{{"id", "e60"}, {"rip", true}}}, {"sola", Json{{"id", "sola"}, {"rip", true}}}}));
  const std::string e60 = R"({"id":"e60","items":[]})";
  testo.replace(testo.find(e60), e60.size(), R"({"id":"e60","rip":true})");
  testo.erase(testo.find("\r\n"), 1);
  EXPECT_EQ(Contenuto(), testo);
}

TEST_F(RegistroTest, UnreadableLinesAreSkippedThenDroppedByTheNextRewrite) {
  // Every kind of line end, an empty line, values that are not objects and a cut last line.
  Prepara(std::string(File::Bom) + R"({"id":"e1","items":[]})" + "\r\n" + R"({"id":"e2","items":[]})" + "\r" +
          "\n" + "[1,2]\n42\n" + R"({"id":"e3","items":[]})" + "\n" + R"({"id":"e4","ite)");
  EXPECT_EQ(Id(Registro::Leggi()), (std::vector<std::string>{"e3", "e2", "e1"}));

  Registro::Riscrivi({{"e2", Json{{"id", "e2"}, {"rip", true}}}});
  EXPECT_EQ(Contenuto(), std::string(File::Bom) + R"({"id":"e1","items":[]})" + "\n" + R"({"id":"e2","rip":true})" +
                             "\n" + R"({"id":"e3","items":[]})" + "\n");
  EXPECT_FALSE(File::EsisteFile(Percorsi::Unisci(Registro::CartellaDati(), "registro.jsonl.tmp")));

  // An id on no line changes no entry but still rewrites.
  Prepara(Righe(1, 2) + "rotta\n");
  Registro::Riscrivi({{"nessuna", Json::object()}});
  EXPECT_EQ(Contenuto(), std::string(File::Bom) + Righe(1, 2));
}

TEST_F(RegistroTest, ALineNestedTooDeepIsSkippedAndReadingAndRewritingGoOn) {
  // 100,000 levels in 1.3 MB: read as a value, every later read and rewrite would recurse that deep.
  std::string profonda = R"({"id":"e2","items":)";
  for (int i = 0; i < 100000; ++i) profonda += "[";
  for (int i = 0; i < 100000; ++i) profonda += "]";
  profonda += "}\n";
  Prepara(Righe(1, 1) + profonda + Righe(3, 3));
  EXPECT_EQ(Id(Registro::Leggi()), (std::vector<std::string>{"e3", "e1"}));
  Registro::Riscrivi({{"e3", Json{{"id", "e3"}, {"rip", true}}}});
  EXPECT_EQ(Contenuto(), std::string(File::Bom) + Righe(1, 1) + R"({"id":"e3","rip":true})" + "\n");
  Registro::Scrivi("Dopo", {}, 0);
  EXPECT_EQ(Registro::Leggi().size(), 3u);
}

TEST_F(RegistroTest, AnIdThatIsNotTextNamesNoEntryAndBlocksNoRewrite) {
  const std::string danneggiate = R"({"id":5})" "\n" R"({"id":true})" "\n" R"({"id":["e1"]})" "\n"
                                  R"({"id":{"e1":1}})" "\n" R"({"id":null})" "\n" R"({"x":1})" "\n";
  Prepara(danneggiate + Righe(1, 1));
  EXPECT_EQ(Registro::Leggi().size(), 7u);
  Registro::Riscrivi({{"e1", Json{{"id", "e1"}, {"rip", true}}}});
  EXPECT_EQ(Contenuto(), std::string(File::Bom) + danneggiate + R"({"id":"e1","rip":true})" + "\n");
}

TEST_F(RegistroTest, AFolderWhereTheJournalBelongsIsRefusedAndLeftAlone) {
  File::CreaCartelle(Percorso());
  const Registro::Ultime ultime = Registro::LeggiUltime();
  EXPECT_EQ(ultime.Voci, Json::array());
  ASSERT_TRUE(ultime.Rifiuto);
  EXPECT_NE(ultime.Rifiuto->Testo.find("registro.jsonl"), std::string::npos) << ultime.Rifiuto->Testo;
  EXPECT_EQ(ultime.Rifiuto->Id, "file.estraneo");
  EXPECT_TRUE(Registro::Trova("e1").Rifiuto);
  EXPECT_EQ(Registro::Riscrivi({{"e1", Json::object()}}).Come, File::Esito::Estraneo);
  EXPECT_TRUE(File::EsisteCartella(Percorso()));
  EXPECT_FALSE(File::EsisteFile(Percorsi::Unisci(Registro::CartellaDati(), "registro.jsonl.tmp")));
}

TEST_F(RegistroTest, WithoutAFileThereIsNothingToReadOrRewrite) {
  EXPECT_EQ(Registro::Leggi(), Json::array());
  EXPECT_FALSE(Registro::LeggiUltime().Rifiuto);
  EXPECT_EQ(Registro::Riscrivi({{"e1", Json::object()}}).Come, File::Esito::Assente);
  EXPECT_FALSE(File::EsisteFile(Percorso()));
  EXPECT_FALSE(File::EsisteCartella(Registro::CartellaDati()));
}

// Whatever the journal's last line holds (cut without its line feed by a failed write or a crash,
// CR LF from an editor, the mark alone), the next entry starts a line of its own: only the torn
// line is damaged, and the rewrite after a restore keeps the new entry.
TEST_F(RegistroTest, AnAppendStartsALineOfItsOwnWhateverTheTailHolds) {
  struct Caso {
    const char* nome;
    std::string prima;
    std::vector<std::string> attesi;  // newest first
  };
  const std::string bom(File::Bom);
  const std::vector<Caso> casi = {
      {"torn line", bom + Righe(1, 1) + R"({"id":"e2","items":[{"orig")", {"nuova", "e1"}},
      {"whole entry without line feed", bom + R"({"id":"e1","items":[]})", {"nuova", "e1"}},
      {"CR LF", bom + "{\"id\":\"e1\",\"items\":[]}\r\n", {"nuova", "e1"}},
      {"mark alone", bom, {"nuova"}},
      {"torn first line, no mark", R"({"id":"e)", {"nuova"}},
  };
  for (const Caso& caso : casi) {
    Prepara(caso.prima);
    Registro::Accoda(Json{{"id", "nuova"}, {"items", Json::array()}});
    EXPECT_EQ(Id(Registro::Leggi()), caso.attesi) << caso.nome << ": " << Contenuto();
    EXPECT_EQ(Contenuto().back(), '\n') << caso.nome;
    EXPECT_TRUE(Registro::Riscrivi({{"nuova", Json{{"id", "nuova"}, {"items", Json::array()}, {"x", 1}}}})) << caso.nome;
    EXPECT_EQ(Id(Registro::Leggi()), caso.attesi) << caso.nome << " after a rewrite: " << Contenuto();
  }
}

// A rewrite stopped right before its swap (a crash there) leaves the journal as it was.
TEST_F(RegistroTest, ARewriteStoppedBeforeItsSwapLeavesTheJournalWhole) {
  Prepara(std::string(File::Bom) + Righe(1, 3));
  const std::string prima = Contenuto();
  const File::PrimaDelloScambio crollo{[](const std::string&) { return false; }};
  {
    const Sostituzione<File::PrimaDelloScambio> sostituita(crollo);
    EXPECT_FALSE(Registro::Riscrivi({{"e2", Json{{"id", "e2"}, {"rip", true}}}}));
  }
  EXPECT_EQ(Contenuto(), prima);
}

// A request's moves are in a side file, each line written before its move. One whose process
// ended midway (killed, here a side file as such a process leaves it, its last line cut short) is
// folded in by the next reader as one entry marked as interrupted, once, with the lines whose file
// reached the Recycle Bin; one still running is left to its request.
TEST_F(RegistroTest, ARequestThatNeverEndedIsFoldedInByTheNextReader) {
  if (!prova::DiscoDiProva::CestinoSicuro()) GTEST_SKIP() << "the desktop trash here is not a scratch one";
  Prepara(std::string(File::Bom) + Righe(1, 1));
  const std::string a = Percorsi::Unisci(profilo, "a.txt");
  const std::string b = Percorsi::Unisci(profilo, "sub/b.txt");
  const std::string d = Percorsi::Unisci(profilo, "d.txt");
  // The process died between the line of "mai.txt" and its move.
  const std::string mai = scratch.File("home/mai.txt");
  NelCestino({a, b, d});
  const std::string corso = Percorsi::Unisci(Registro::CartellaDati(), "registro-in-corso-0123456789ab.jsonl");
  File::Scrivi(corso, R"({"id":"0123456789ab","ts":1700000000.5})" "\n"
                      R"({"percorso":)" + TestoJson(Json(a)) + R"(,"byte":3})" "\n"
                      R"({"percorso":)" + TestoJson(Json(b)) + R"(,"cartella":"0000000000001234:0000000000000001:0000000000abcdef","byte":4})" "\n"
                      R"({"percorso":)" + TestoJson(Json(mai)) + R"(,"byte":5})" "\n"
                      R"({"percorso":"~/c.t)");

  {
    // A request under way holds its own side file: readers leave it alone.
    Registro::Aperto aperto = Registro::Aperto::Apri();
    ASSERT_TRUE(aperto) << aperto.Errore();
    ASSERT_TRUE(aperto.Aggiungi(d, {}, 1));
    const Json voci = Registro::Leggi();
    ASSERT_EQ(Id(voci), (std::vector<std::string>{"0123456789ab", "e1"}));
    EXPECT_FALSE(File::EsisteFile(corso));
    const Json& interrotta = voci[0];
    EXPECT_EQ(interrotta["azione"], "Operazione interrotta");
    EXPECT_EQ(interrotta["tot"], 7);
    EXPECT_EQ(interrotta["ts"], 1700000000.5);
    EXPECT_EQ(interrotta["interrotta"], true);
    ASSERT_EQ(interrotta["items"].size(), 2u);
    EXPECT_EQ(interrotta["items"][0]["orig"], "~/a.txt");
    EXPECT_EQ(interrotta["items"][1]["orig"], "~/sub/b.txt");
    EXPECT_EQ(Registro::CartellaDi(interrotta["items"][1]), (Elenco::Identita{0x1234, {0xABCDEF, 0x1}}));
    const std::string testo = TestoJson(interrotta);
    EXPECT_LT(testo.find("\"items\""), testo.find("\"interrotta\"")) << testo;
    EXPECT_EQ(Id(Registro::Leggi()).size(), 2u) << "folded once";
    // It ends without its entry (an exception): what it moved is folded in at once.
  }
  const Json voci = Registro::Leggi();
  ASSERT_EQ(voci.size(), 3u);
  EXPECT_EQ(voci[0]["interrotta"], true);
  EXPECT_EQ(voci[0]["items"][0]["orig"], "~/d.txt");
  for (const auto& voce : std::filesystem::directory_iterator(prova::Fs(Registro::CartellaDati()))) {
    EXPECT_EQ(voce.path().filename().string().find("registro-in-corso-"), std::string::npos) << voce.path();
  }
}

// A request that ends writes its entry under its side file's id and deletes the side file; one
// whose entry cannot be written keeps it for the next start and says why, with a code.
TEST_F(RegistroTest, ARequestThatEndsLeavesOneEntryAndNoSideFile) {
  Registro::Aperto aperto = Registro::Aperto::Apri();
  ASSERT_TRUE(aperto) << aperto.Errore();
  const std::string a = Percorsi::Unisci(profilo, "a.txt");
  ASSERT_TRUE(aperto.Aggiungi(a, {}, 3));
  EXPECT_EQ(aperto.Scrivi("Prova", {{a, std::nullopt}}, 3), std::nullopt);
  const Json voci = Registro::Leggi();
  ASSERT_EQ(voci.size(), 1u);
  EXPECT_EQ(voci[0]["azione"], "Prova");
  EXPECT_FALSE(voci[0].contains("interrotta"));
  std::size_t laterali = 0;
  for (const auto& voce : std::filesystem::directory_iterator(prova::Fs(Registro::CartellaDati()))) {
    laterali += voce.path().filename().string().starts_with("registro-in-corso-");
  }
  EXPECT_EQ(laterali, 0u);
}

// A request of many items writes entries that the readers' bound lets through: each line within
// it, every item listed once, the first entry keeping the request's id and bytes.
TEST_F(RegistroTest, AnEntryPastTheLineBoundIsWrittenAsSeveralWholeEntries) {
  std::vector<Cestino::Spostato> spostati;
  const std::string lungo(400, 'x');
  for (int i = 0; i < 6000; ++i) spostati.push_back({"D:\\" + lungo + std::to_string(i), std::nullopt});
  Registro::Aperto aperto = Registro::Aperto::Apri();
  ASSERT_TRUE(aperto) << aperto.Errore();
  EXPECT_EQ(aperto.Scrivi("Categoria: Molti", spostati, 42), std::nullopt);

  const std::string testo = Contenuto();
  std::size_t righe = 0;
  for (std::size_t inizio = 0; inizio < testo.size(); ++righe) {
    const std::size_t fine = testo.find('\n', inizio);
    ASSERT_NE(fine, std::string::npos);
    EXPECT_LT(static_cast<std::int64_t>(fine - inizio), Registro::LimiteRiga);
    inizio = fine + 1;
  }
  EXPECT_GT(righe, 1u);
  const Json voci = Registro::Leggi();
  ASSERT_EQ(voci.size(), righe);
  std::size_t elementi = 0;
  std::int64_t byte = 0;
  for (const Json& v : voci) {
    EXPECT_EQ(v["azione"], "Categoria: Molti");
    elementi += v["items"].size();
    byte += v["tot"].get<std::int64_t>();
  }
  EXPECT_EQ(elementi, spostati.size());
  EXPECT_EQ(byte, 42);
  EXPECT_EQ(voci.back()["parte"], Json::array({1, righe}));
  const std::vector<std::string> id = Id(voci);
  EXPECT_EQ(std::set<std::string>(id.begin(), id.end()).size(), id.size());
}

}  // namespace
}  // namespace torvin
