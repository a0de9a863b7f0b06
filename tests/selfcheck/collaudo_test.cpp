/*
 * Checks the self-test runner's report, exit code, run folder and leftover sweep, plus a few of
 * its shared helpers. The fixture points the fake temp, local-data and profile folders into a
 * scratch folder and creates temp and profilo, but not Local. Each test hands
 * `Collaudo::EseguiAree` a list of named areas. It gives them a run folder under temp, writes the
 * report to `rapporto` and returns an exit code. The test then compares the report byte for byte
 * and counts what is left in temp.
 */
#include "selfcheck/collaudo.h"

#include "engine/base/file.h"
#include "supporto/ambiente_finto.h"
#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace torvin {
namespace {

// Only temp and profilo are created here, because the sweep and the run folder need them to exist,
// while the data folder under Local is left for the code under test to make.
class CollaudoTest : public ::testing::Test {
 protected:
  CollaudoTest() {
    ambiente.finto.cartelle[CartellaNota::Temp] = radice.Sotto("temp");
    ambiente.finto.cartelle[CartellaNota::DatiLocali] = radice.Sotto("Local");
    ambiente.finto.cartelle[CartellaNota::Profilo] = radice.Sotto("profilo");
    File::CreaCartelle(radice.Sotto("temp"));
    File::CreaCartelle(radice.Sotto("profilo"));
  }

  std::string LeggiRapporto() { return File::Leggi(rapporto).value_or("<nessun file>"); }
  // Counts the entries in temp whose names start with the run-folder prefix; the `rfind(..., 0) ==
  // 0` form is a starts-with test, so 0 after a run means its folder was removed.
  int CartelleDiProva() {
    int n = 0;
    for (const auto& nome : File::NomiInCartella(radice.Sotto("temp"))) n += nome.rfind("torvin-collaudo-", 0) == 0;
    return n;
  }

  prova::CartellaProva radice;
  prova::AmbienteDiProva ambiente;
  std::string rapporto = radice.Sotto("collaudo.txt");
};

TEST_F(CollaudoTest, ReportBytesForEveryKindOfLine) {
  std::string cartellaVista;
  // Covers every line kind: a pass, a failure with its detail, a note, a failure whose detail goes
  // on its own lines, and an area with no body, which is reported as not yet available and counts
  // neither way.
  const std::vector<Collaudo::Area> aree = {
      {"prima",
       [&](const std::string& cartella) {
         cartellaVista = cartella;
         // A passing check's detail is dropped, while a failing one's is appended in parentheses
         // after two spaces.
         Collaudo::Verifica("prima: passa", true, "dettaglio mai scritto");
         Collaudo::Verifica("prima: fallisce", false, "voci = 0");
         Collaudo::Informa("icona: 32x32, 812 byte");
       }},
      {"seconda", [](const std::string&) { Collaudo::Fallisci("seconda: cavia", "percorso_completo\nseconda riga"); }},
      {"futura", nullptr},
  };
  // Two checks fail but the result is 1, so the exit code only says whether anything failed.
  EXPECT_EQ(Collaudo::EseguiAree(rapporto, aree), 1);
  EXPECT_EQ(LeggiRapporto(),
            "\xEF\xBB\xBF"
            "  ok   prima: passa\r\n"
            "  NO   prima: fallisce  (voci = 0)\r\n"
            "       (icona: 32x32, 812 byte)\r\n"
            "  NO   seconda: cavia\r\n"
            "percorso_completo\nseconda riga\r\n"
            "       (area futura: non ancora disponibile in questa versione)\r\n"
            "\r\n"
            "RISULTATO: 1 passati, 2 falliti\r\n");
  // The run folder is accepted with either path separator after temp, since the joining code may
  // use either.
  EXPECT_EQ(cartellaVista.rfind(radice.Sotto("temp") + "\\torvin-collaudo-", 0) == 0 ||
                cartellaVista.rfind(radice.Sotto("temp") + "/torvin-collaudo-", 0) == 0,
            true)
      << cartellaVista;
  // Temp path plus 1 separator, 16 for "torvin-collaudo-" and 8 for the suffix.
  EXPECT_EQ(cartellaVista.size(), (radice.Sotto("temp")).size() + 1 + 16 + 8);
  EXPECT_EQ(CartelleDiProva(), 0);
}

TEST_F(CollaudoTest, AllPassedGivesExitCodeZero) {
  const std::vector<Collaudo::Area> aree = {{"a", [](const std::string&) { Collaudo::Verifica("a: uno", true, ""); }}};
  EXPECT_EQ(Collaudo::EseguiAree(rapporto, aree), 0);
  EXPECT_EQ(LeggiRapporto(), "\xEF\xBB\xBF  ok   a: uno\r\n\r\nRISULTATO: 1 passati, 0 falliti\r\n");
}

// An exception ends the run: the areas after it do not run, a "collaudo interrotto" failure names
// the exception type and message, and the run folder still goes.
TEST_F(CollaudoTest, AnAreaThatThrowsEndsTheRunAndTheRunFolderStillGoes) {
  bool terzaEseguita = false;
  const std::vector<Collaudo::Area> aree = {
      {"a", [](const std::string&) { Collaudo::Verifica("a: uno", true, ""); }},
      {"b",
       [](const std::string& cartella) {
         // A file is left in the run folder so the removal is shown to work on a folder that is
         // not empty.
         File::Scrivi(cartella + "/resto.bin", "x");
         throw std::runtime_error("manca spazio-sistema");
       }},
      {"c", [&](const std::string&) { terzaEseguita = true; }},
  };
  EXPECT_EQ(Collaudo::EseguiAree(rapporto, aree), 1);
  EXPECT_FALSE(terzaEseguita);
  EXPECT_EQ(LeggiRapporto(),
            "\xEF\xBB\xBF  ok   a: uno\r\n"
            "  NO   collaudo interrotto\r\n"
            "std::runtime_error: manca spazio-sistema\r\n"
            "\r\nRISULTATO: 1 passati, 1 falliti\r\n");
  EXPECT_EQ(CartelleDiProva(), 0);
}

TEST_F(CollaudoTest, AReportThatCannotBeWrittenKeepsTheExitCode) {
  const std::vector<Collaudo::Area> aree = {{"a", [](const std::string&) { Collaudo::Verifica("a", false, "x"); }}};
  // The report's folder does not exist: the exit code still reflects the failed check, and the
  // runner does not create that folder to write the report.
  EXPECT_EQ(Collaudo::EseguiAree(radice.Sotto("manca") + "/collaudo.txt", aree), 1);
  EXPECT_FALSE(File::EsisteCartella(radice.Sotto("manca")));
}

// Only leftovers the self-test can recognise as its own are removed: marked folders, or empty
// folders at its exact names.
TEST_F(CollaudoTest, LeftoversOfAKilledRunAreSweptOnlyWhenOurs) {
  // An earlier run, killed: its run folder and the Recycle Bin folder, both marked.
  const std::string vecchia = radice.Sotto("temp") + "/torvin-collaudo-0badc0de";
  ASSERT_TRUE(Collaudo::CreaCartellaNostra(vecchia, ""));
  File::Scrivi(vecchia + "/dati.bin", "123");
  const std::string cestino = radice.Sotto("profilo") + "/torvin-collaudo-cestino";
  ASSERT_TRUE(Collaudo::CreaCartellaNostra(cestino, ""));
  // Runs killed between making a folder and marking it, with no record left: empty folders at
  // the exact names.
  const std::vector<std::string> vuote = {radice.Sotto("temp") + "/torvin-collaudo-1234abcd",
                                          radice.Sotto("profilo") + "/.npm/_cacache/torvin-collaudo"};
  for (const std::string& v : vuote) File::CreaCartelle(v);
  // A user's own folders that merely have similar names, or ours with something of theirs in it
  // and no mark.
  const std::vector<std::string> altrui = {radice.Sotto("temp") + "/torvin-collaudo-mio",
                                           radice.Sotto("temp") + "/torvin-collaudo-0123456789",
                                           radice.Sotto("temp") + "/torvin-collaudo-5678abcd"};
  // This one is empty but has a 10-digit suffix rather than 8 characters, so it is not at an exact
  // run-folder name and stays; the other two stay because they hold a file and carry no mark.
  File::CreaCartelle(altrui[1]);
  for (const std::string& a : {altrui[0], altrui[2]}) {
    File::CreaCartelle(a);
    File::Scrivi(a + "/importante.txt", "non toccare");
  }

  Collaudo::EseguiAree(rapporto, {});
  EXPECT_FALSE(File::EsisteCartella(vecchia));
  EXPECT_FALSE(File::EsisteCartella(cestino));
  for (const std::string& v : vuote) EXPECT_FALSE(File::EsisteCartella(v)) << v;
  EXPECT_TRUE(File::EsisteCartella(radice.Sotto("profilo") + "/.npm/_cacache"));  // the cache itself is the user's
  EXPECT_TRUE(File::EsisteCartella(altrui[1]));
  for (const std::string& a : {altrui[0], altrui[2]}) EXPECT_EQ(File::Leggi(a + "/importante.txt"), "non toccare");
  EXPECT_FALSE(Collaudo::CreaCartellaNostra(altrui[0], ""));  // something already stands there
  EXPECT_EQ(LeggiRapporto().find("  NO   "), std::string::npos) << LeggiRapporto();
}

TEST(CollaudoAiuti, SharedHelpers) {
  // The same seed gives the same bytes, and different seeds give different bytes.
  EXPECT_EQ(Collaudo::ByteCasuali(64, 1), Collaudo::ByteCasuali(64, 1));
  EXPECT_NE(Collaudo::ByteCasuali(64, 1), Collaudo::ByteCasuali(64, 2));
  EXPECT_NE(Collaudo::ByteCasuali(64, 2), Collaudo::ByteCasuali(64, 3));
  // With four items only the first three are joined unless the second argument is true; an empty
  // list gives an empty string.
  EXPECT_EQ(Collaudo::Elenco({"a", "b", "c", "d"}), "a | b | c");
  EXPECT_EQ(Collaudo::Elenco({"a", "b", "c", "d"}, true), "a | b | c | d");
  EXPECT_EQ(Collaudo::Elenco({}), "");
  EXPECT_TRUE(Collaudo::SenzaInglese().empty());
}

TEST(CollaudoAiuti, SizedFileReadsAsZeros) {
  prova::CartellaProva cartella;
  const std::string file = cartella.Sotto("misura.bin");
  // The file must come back as exactly 5000 zero bytes.
  Collaudo::FileDiMisura(file, 5000);
  const auto dati = File::Leggi(file);
  ASSERT_TRUE(dati.has_value());
  EXPECT_EQ(*dati, std::string(5000, '\0'));
}

}  // namespace
}  // namespace torvin
