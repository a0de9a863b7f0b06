#include "engine/registro.h"

#include "engine/base/file.h"
#include "engine/base/percorsi.h"
#include "supporto/ambiente_finto.h"
#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <regex>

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

  prova::CartellaProva scratch;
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

TEST_F(RegistroTest, OnlyTheLast200LinesAreReadNewestFirstAndAllAreCounted) {
  Prepara(std::string(File::Bom) + Righe(1, 250));
  const auto id = Id(Registro::Leggi());
  ASSERT_EQ(id.size(), 200u);
  EXPECT_EQ(id.front(), "e250");
  EXPECT_EQ(id.back(), "e51");

  // Empty lines are no entries; an unreadable older line still counts, since it is never parsed.
  Prepara(std::string(File::Bom) + "rotta\n\r\n" + Righe(1, 250));
  const Registro::Ultime ultime = Registro::LeggiUltime();
  EXPECT_EQ(ultime.Voci.size(), 200u);
  EXPECT_EQ(ultime.Totale, 251u);
  Prepara("");
  EXPECT_EQ(Registro::LeggiUltime().Totale, 0u);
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

TEST_F(RegistroTest, AFailedReplaceLeavesNoTemporaryFile) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows does not read a folder as a file, so the rewrite never gets that far";
#else
  // A folder where the journal belongs reads as an empty journal here, and no file replaces it.
  File::CreaCartelle(Percorso());
  Registro::Riscrivi({{"e1", Json::object()}});
  EXPECT_TRUE(File::EsisteCartella(Percorso()));
  EXPECT_FALSE(File::EsisteFile(Percorsi::Unisci(Registro::CartellaDati(), "registro.jsonl.tmp")));
#endif
}

TEST_F(RegistroTest, WithoutAFileThereIsNothingToReadOrRewrite) {
  EXPECT_EQ(Registro::Leggi(), Json::array());
  Registro::Riscrivi({{"e1", Json::object()}});
  EXPECT_FALSE(File::EsisteFile(Percorso()));
  EXPECT_FALSE(File::EsisteCartella(Registro::CartellaDati()));
}

}  // namespace
}  // namespace torvin
