#include "engine/cestino.h"
#include "engine/cestino_desktop.h"
#include "engine/cestino_sistema.h"
#include "engine/base/percorsi.h"
#include "engine/base/unicode.h"

#include "supporto/cartella_prova.h"
#include "supporto/cestino_prova.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <set>

namespace torvin {
namespace {

using prova::SchedaV1;
using prova::SchedaV2;
using prova::TestaScheda;

TEST(CestinoScheda, ReadsVersionOneAndTwoRecordsAndIgnoresDamagedOnes) {
  using namespace std::string_literals;
  struct Caso {
    const char* nome;
    std::string byte;
    std::optional<std::string> atteso;
  };
  const Caso casi[] = {
      {"empty", "", std::nullopt},
      {"27 bytes", SchedaV2(9, u"C:\\a.txt\0"s).substr(0, 27), std::nullopt},
      {"version 1", SchedaV1(u"C:\\Users\\Anna\\a.txt"), "C:\\Users\\Anna\\a.txt"},
      {"version 1 of 260 characters without a null", SchedaV1(std::u16string(260, u'x')), std::string(260, 'x')},
      {"version 1 one byte short", SchedaV1(u"C:\\a.txt", 543), std::nullopt},
      {"version 2", SchedaV2(9, u"C:\\a.txt\0"s), "C:\\a.txt"},
      {"version 2 without its null", SchedaV2(8, u"C:\\a.txt"), "C:\\a.txt"},
      {"version 2 cut at the first null", SchedaV2(12, u"C:\\a\0junk.txt"s), "C:\\a"},
      {"version 2 non-ASCII", SchedaV2(10, u"D:\\perché\0"s), "D:\\perché"},
      {"version 2 length 0", SchedaV2(0, u"C:\\a.txt\0"s), std::nullopt},
      {"version 2 negative length", SchedaV2(-1, u"C:\\a.txt\0"s), std::nullopt},
      {"version 2 most negative length", SchedaV2(INT32_MIN, u"C:\\a.txt\0"s), std::nullopt},
      {"version 2 longer than the record", SchedaV2(10, u"C:\\a.txt\0"s), std::nullopt},
      {"version 2 huge length", SchedaV2(INT32_MAX, u"C:\\a.txt\0"s), std::nullopt},
      {"version 2 empty path", SchedaV2(1, u"\0"s), std::nullopt},
      {"version 2 header only", TestaScheda(2) + "\x05\x00\x00\x00"s, std::nullopt},
      {"version 3", TestaScheda(3) + SchedaV2(9, u"C:\\a.txt\0"s).substr(24), std::nullopt},
      {"version 0", SchedaV1(u"C:\\a.txt").replace(0, 1, 1, '\0'), std::nullopt},
      {"version 1 in the low word only", SchedaV1(u"C:\\a.txt").replace(4, 1, 1, '\x01'), std::nullopt},
  };
  for (const auto& c : casi) EXPECT_EQ(Cestino::LeggiSchedaDaByte(c.byte), c.atteso) << c.nome;
}

TEST(CestinoScheda, ReadsARecordFromItsFile) {
  using namespace std::string_literals;
  prova::CartellaProva c;
  const std::string percorso = c.File("$IABC123.txt", SchedaV2(9, u"C:\\a.txt\0"s));
  EXPECT_EQ(Cestino::LeggiScheda(percorso), "C:\\a.txt");
  EXPECT_EQ(Cestino::LeggiScheda(c.Sotto("$Imancante.txt")), std::nullopt);
}

// What a move added to a Recycle Bin is told by the system as it comes, not found by listing the
// folder; a folder that is not there cannot be watched, and says so.
TEST(CestinoNomiNuovi, NamesAddedToAWatchedFolderAreToldAsTheyCome) {
  prova::CartellaProva c;
  c.File("vecchio.txt");
  Cestino::Sistema::NomiNuovi nuovi(c.Percorso());
  ASSERT_TRUE(nuovi.Intera());
  c.File("$IA.txt", "a");
  c.File("$RA.txt", "a");
  std::set<std::string> visti;
  for (int i = 0; i < 100 && visti.size() < 2; ++i) {
    for (std::string& nome : nuovi.Raccogli(20)) visti.insert(std::move(nome));
  }
  EXPECT_EQ(visti, (std::set<std::string>{"$IA.txt", "$RA.txt"}));
  EXPECT_TRUE(nuovi.Intera());
  EXPECT_FALSE(Cestino::Sistema::NomiNuovi(c.Sotto("manca")).Intera());
}

TEST(CestinoSposta, NothingToMoveMakesNoShellCall) {
  for (const auto& percorsi : {std::vector<std::string>{}, std::vector<std::string>{"", ""}}) {
    const Cestino::Esito esito = Cestino::Sposta(percorsi);
    EXPECT_TRUE(esito.Spostati.empty());
    EXPECT_TRUE(esito.Falliti.empty());
  }
}

// Entries of this user's Recycle Bin laid out by hand, as Windows would have left them; the
// scratch folder is the stand-in's drive natively.
class CestinoRipristina : public ::testing::Test {
 protected:
  prova::CartellaProva c;
  prova::DiscoDiProva disco{c.Percorso()};
  prova::CestinoUtenteDiProva cestino;
};

TEST_F(CestinoRipristina, RefusesWithoutARecycleBinPathOrWhenTheEntryIsGone) {
  const std::string origine = c.Sotto("a.txt");
  EXPECT_EQ(Cestino::Ripristina(origine, std::nullopt), "non so dove sia finito nel Cestino");
  EXPECT_EQ(Cestino::Ripristina(origine, std::string()), "non so dove sia finito nel Cestino");
  EXPECT_EQ(Cestino::Ripristina(origine, Percorsi::Unisci(cestino.Cartella(), "$RNONCE.txt")),
            "non è più nel Cestino (svuotato o già ripristinato)");
  EXPECT_FALSE(prova::Esiste(origine));
}

TEST_F(CestinoRipristina, NeverOverwritesWhatTookThePlace) {
  const std::string origine = c.File("a.txt", "nuovo");
  const std::string r = cestino.Entrata("X1Y2Z3.txt", origine, "vecchio");
  EXPECT_EQ(Cestino::Ripristina(origine, r), "il posto di partenza è di nuovo occupato");
  EXPECT_EQ(prova::LeggiTutto(origine), "nuovo");
  EXPECT_EQ(prova::LeggiTutto(r), "vecchio");
  EXPECT_TRUE(prova::Esiste(prova::CestinoUtenteDiProva::I(r)));

  // A folder in the place counts as well.
  const std::string cartella = c.Cartella("occupata");
  const std::string altra = cestino.Entrata("OCC.txt", cartella, "vecchio");
  EXPECT_EQ(Cestino::Ripristina(cartella, altra), "il posto di partenza è di nuovo occupato");
  EXPECT_EQ(prova::LeggiTutto(altra), "vecchio");
}

TEST_F(CestinoRipristina, RecreatesADeletedFolderAndDropsTheRecord) {
  const std::string origine = c.Sotto("sparita/sotto/a.txt");
  const std::string r = cestino.Entrata("X1Y2Z3.txt", origine, "dati");
  EXPECT_EQ(Cestino::Ripristina(origine, r), std::nullopt);
  EXPECT_EQ(prova::LeggiTutto(origine), "dati");
  EXPECT_FALSE(prova::Esiste(r));
  EXPECT_FALSE(prova::Esiste(prova::CestinoUtenteDiProva::I(r)));
}

TEST_F(CestinoRipristina, OneRestoreOfManyEntriesMakesAFolderOnceAndJudgesEachEntryOnItsOwn) {
  // Entries of one removed folder, one whose place was taken meanwhile and one already gone,
  // through a single restore: each gets its own answer.
  const std::string a = c.Sotto("sparita/a.txt");
  const std::string b = c.Sotto("sparita/b.txt");
  const std::string ra = cestino.Entrata("AAAAAA.txt", a, "a");
  const std::string rb = cestino.Entrata("BBBBBB.txt", b, "b");
  const std::string occupata = c.File("altrove/o.txt", "nuovo");
  const std::string ro = cestino.Entrata("OOOOOO.txt", occupata, "vecchio");
  Cestino::Ripristino ripristino;
  EXPECT_EQ(ripristino.Rimetti(a, ra), std::nullopt);
  const auto occupato = ripristino.Rimetti(occupata, ro);
  ASSERT_TRUE(occupato);
  EXPECT_EQ(occupato->Testo, "il posto di partenza è di nuovo occupato");
  EXPECT_EQ(occupato->Id, "ripristino.occupato");
  EXPECT_EQ(ripristino.Rimetti(b, rb), std::nullopt);
  const auto svuotato = ripristino.Rimetti(a, ra);
  ASSERT_TRUE(svuotato);
  EXPECT_EQ(svuotato->Testo, "non è più nel Cestino (svuotato o già ripristinato)");
  EXPECT_EQ(svuotato->Id, "ripristino.svuotato");
  EXPECT_EQ(prova::LeggiTutto(a), "a");
  EXPECT_EQ(prova::LeggiTutto(b), "b");
  EXPECT_EQ(prova::LeggiTutto(occupata), "nuovo");
  EXPECT_EQ(prova::LeggiTutto(ro), "vecchio");

  // A folder made for an earlier entry and removed before the next: that entry stays in the
  // Recycle Bin, with the system's reason, and nothing else is touched.
  const std::string c1 = c.Sotto("nuova/c1.txt");
  const std::string c2 = c.Sotto("nuova/c2.txt");
  const std::string r1 = cestino.Entrata("CCCCC1.txt", c1, "c1");
  const std::string r2 = cestino.Entrata("CCCCC2.txt", c2, "c2");
  EXPECT_EQ(ripristino.Rimetti(c1, r1), std::nullopt);
  std::filesystem::remove_all(prova::Fs(c.Sotto("nuova")));
  EXPECT_NE(ripristino.Rimetti(c2, r2), std::nullopt);
  EXPECT_EQ(prova::LeggiTutto(r2), "c2");
  EXPECT_TRUE(prova::Esiste(prova::CestinoUtenteDiProva::I(r2)));
}

TEST_F(CestinoRipristina, PutsAFolderBackWithItsContents) {
  const std::string origine = c.Sotto("progetto");
  const std::string r = cestino.Entrata("QWERTY", origine, "b", "dentro/b.txt");
  EXPECT_EQ(Cestino::Ripristina(origine, r), std::nullopt);
  EXPECT_EQ(prova::LeggiTutto(c.Sotto("progetto/dentro/b.txt")), "b");
  EXPECT_FALSE(prova::Esiste(prova::CestinoUtenteDiProva::I(r)));
}

// The journal is a file other programs can write: a line that names anything but an entry of
// this user's Recycle Bin going back to a full local place moves nothing and deletes nothing.
TEST_F(CestinoRipristina, AForgedJournalLineRestoresNothingAndLeavesTheNamedFileWhereItIs) {
  using namespace std::string_literals;
  const std::string nota = c.File("Documents/nota.txt", "mia");
  const std::string origine = c.Sotto("Desktop/nota.txt");
  prova::CartellaProva fuori;  // on no drive of the stand-in
  const std::string altrui = c.File("$Recycle.Bin/S-1-5-21-9-9-9-9/$RALTRUI.txt", "altrui");
  c.File("$Recycle.Bin/S-1-5-21-9-9-9-9/$IALTRUI.txt", prova::Scheda(2, Utf16(origine)));
  // A "$R" name with its "$I" twin beside it, in a user's folder: the twin is the user's file too.
  const std::string finto = c.File("Documents/$RNOTA.txt", "mia");
  const std::string suoI = c.File("Documents/$INOTA.txt", prova::Scheda(2, Utf16(origine)));
  const std::string esterno = fuori.File("$RFUORI.txt", "fuori");
  fuori.File("$IFUORI.txt", prova::Scheda(2, Utf16(origine)));
  const std::string vero = cestino.Entrata("VERO.txt", origine, "dal cestino");
  const std::string cartella = cestino.Entrata("CART", origine, "d", "dentro.txt");
  const std::string nonMio = "non è un elemento del Cestino di questo utente";
  const std::string nonLocale = "il posto di partenza non è un percorso completo su un disco locale";
  const std::string svuotato = "non è più nel Cestino (svuotato o già ripristinato)";
#ifdef _WIN32
  const std::string fuoriDaiDischi = svuotato;  // under wine every scratch folder is on C:
#else
  const std::string fuoriDaiDischi = nonLocale;
#endif
  struct Caso {
    const char* nome;
    std::string origine;
    std::string cestino;
    std::string errore;
  };
  const Caso casi[] = {
      {"a user's file", origine, nota, nonMio},
      {"a $R name in a user's folder", origine, finto, nonMio},
      {"a $R name with its twin in another folder", origine, esterno, nonMio},
      {"another user's Recycle Bin", origine, altrui, nonMio},
      {"the record itself", origine, prova::CestinoUtenteDiProva::I(vero), nonMio},
      {"a file inside a recycled folder", origine, Percorsi::Unisci(cartella, "dentro.txt"), nonMio},
      {"steps back out of the Recycle Bin", origine, Percorsi::Unisci(cestino.Cartella(), "..\\..\\Documents\\nota.txt"), nonMio},
      {"a stream of an entry", origine, vero + ":flusso", nonMio},
      {"a relative place", "Desktop\\nota.txt", vero, nonLocale},
      {"an empty place", "", vero, nonLocale},
      {"a place that steps out", c.Sotto("Desktop") + "\\..\\..\\nota.txt", vero, nonLocale},
      {"a place off the drives", fuori.Sotto("nota.txt"), vero, fuoriDaiDischi},
      {"a network place", "\\\\server\\share\\nota.txt", vero, nonLocale},
      {"a place with a NUL", origine + "\0.txt"s, vero, nonLocale},
      // A sound entry, but its record names another place.
      {"an entry of another place", c.Sotto("Desktop/altra.txt"), vero, svuotato},
  };
  for (const Caso& caso : casi) {
    EXPECT_EQ(Cestino::Ripristina(caso.origine, caso.cestino), caso.errore) << caso.nome;
    EXPECT_FALSE(prova::Esiste(origine)) << caso.nome;
  }
  EXPECT_FALSE(prova::Esiste(c.Sotto("Desktop/altra.txt")));
  EXPECT_EQ(prova::LeggiTutto(nota), "mia");
  EXPECT_EQ(prova::LeggiTutto(finto), "mia");
  EXPECT_TRUE(prova::Esiste(suoI));
  EXPECT_EQ(prova::LeggiTutto(esterno), "fuori");
  EXPECT_TRUE(prova::Esiste(fuori.Sotto("$IFUORI.txt")));
  EXPECT_EQ(prova::LeggiTutto(altrui), "altrui");
  EXPECT_EQ(prova::LeggiTutto(vero), "dal cestino");
  EXPECT_TRUE(prova::Esiste(prova::CestinoUtenteDiProva::I(vero)));
  EXPECT_TRUE(prova::Esiste(prova::CestinoUtenteDiProva::I(cartella)));

  // The sound line still comes back, record and all.
  EXPECT_EQ(Cestino::Ripristina(origine, vero), std::nullopt);
  EXPECT_EQ(prova::LeggiTutto(origine), "dal cestino");
  EXPECT_FALSE(prova::Esiste(prova::CestinoUtenteDiProva::I(vero)));
}

// Items of the user's desktop trash laid out by hand: natively the stand-in plays wine with its
// trash in the scratch folder; under wine it is the scratch prefix's own, where the names carry
// a token of the run and go at the end.
class CestinoRipristinaDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!prova::DiscoDiProva::CestinoSicuro()) GTEST_SKIP() << "the desktop trash here is not a scratch one";
    trash = prova::CestinoDesktopDiProva::Cartella();
    ASSERT_FALSE(trash.empty());
    token = std::to_string(std::random_device{}() % 1000000) + "-";
  }
  void TearDown() override {
    std::error_code ec;
    for (const std::string& p : creati) std::filesystem::remove_all(prova::Fs(p), ec);
  }

  struct NelTrash {
    std::string Elemento;
    std::string Info;
  };
  // An item holding `dati` (a folder when `dentro` names a file in it), with the record that wine
  // would write for `origine` (or `record` as given).
  NelTrash Cestinato(const std::string& nome, const std::string& origine, const std::string& dati = "dati",
                     std::optional<std::string> record = std::nullopt, const std::string& dentro = "") {
    const std::string proprio = token + nome;
    NelTrash t{Percorsi::Unisci(Percorsi::Unisci(trash, "files"), proprio),
               Percorsi::Unisci(Percorsi::Unisci(trash, "info"), proprio + ".trashinfo")};
    prova::ScriviTutto(dentro.empty() ? t.Elemento : Percorsi::Unisci(t.Elemento, dentro), dati);
    prova::ScriviTutto(t.Info, record.value_or(prova::CestinoDesktopDiProva::Info(origine)));
    creati.push_back(t.Elemento);
    creati.push_back(t.Info);
    return t;
  }

  prova::CartellaProva c;
  prova::DiscoDiProva disco{c.Percorso()};
  prova::CestinoDesktopDiProva desktop{c.Percorso()};
  std::string trash;
  std::string token;
  std::vector<std::string> creati;
};

TEST_F(CestinoRipristinaDesktop, AnItemComesBackUnderItsOwnNameAndItsRecordGoes) {
  const std::string origine = c.Sotto("docs/a b%c è.txt");
  c.Cartella("docs");
  const NelTrash t = Cestinato("a b%c è.txt", origine, "vecchi dati");
  EXPECT_EQ(Cestino::Ripristina(origine, t.Elemento), std::nullopt);
  EXPECT_EQ(prova::LeggiTutto(origine), "vecchi dati");
  EXPECT_FALSE(prova::Esiste(t.Elemento));
  EXPECT_FALSE(prova::Esiste(t.Info));
  EXPECT_EQ(Cestino::Ripristina(origine, t.Elemento), "non è più nel Cestino (svuotato o già ripristinato)");
}

TEST_F(CestinoRipristinaDesktop, AFolderComesBackIntoAFolderMadeAgain) {
  // Its folder is gone, so the place has no Unix form yet: the record's is that of the scratch
  // folder followed by the missing steps.
  const std::string origine = c.Sotto("sparita/progetto 1");
  const std::string unix = Cestino::Sistema::PercorsoUnix(c.Percorso()).value() + "/sparita/progetto 1";
  const NelTrash t = Cestinato("progetto 1-2", origine, "b",
                               "[Trash Info]\nPath=" + Cestino::Desktop::Codifica(unix) + "\nDeletionDate=2024-05-01T10:00:00\n",
                               "dentro/b.txt");
  EXPECT_EQ(Cestino::Ripristina(origine, t.Elemento), std::nullopt);
  EXPECT_EQ(prova::LeggiTutto(c.Sotto("sparita/progetto 1/dentro/b.txt")), "b");
  EXPECT_FALSE(prova::Esiste(t.Elemento));
  EXPECT_FALSE(prova::Esiste(t.Info));
}

TEST_F(CestinoRipristinaDesktop, AnItemWithoutARecordThatNamesThePlaceStaysInTheTrash) {
  const std::string origine = c.Sotto("a.txt");
  const std::string altrove = c.File("altrove/a.txt", "altro");
  struct Caso {
    const char* nome;
    std::optional<std::string> record;  // none: the record is missing
  };
  const Caso casi[] = {
      // The trash gave the name to another item once ours left it.
      {"a record of another place", prova::CestinoDesktopDiProva::Info(altrove)},
      {"a record that does not parse", "[Trash Info]\nPath=/a%zz\nDeletionDate=2024-05-01T10:00:00\n"},
      {"no record", std::nullopt},
  };
  for (const auto& caso : casi) {
    const NelTrash t = Cestinato("a.txt", origine, "dati", caso.record.value_or(""));
    if (!caso.record) std::filesystem::remove(prova::Fs(t.Info));
    EXPECT_EQ(Cestino::Ripristina(origine, t.Elemento), "non è più nel Cestino (svuotato o già ripristinato)") << caso.nome;
    EXPECT_FALSE(prova::Esiste(origine)) << caso.nome;
    EXPECT_EQ(prova::LeggiTutto(t.Elemento), "dati") << caso.nome;
    EXPECT_EQ(prova::Esiste(t.Info), caso.record.has_value()) << caso.nome;
  }
}

TEST_F(CestinoRipristinaDesktop, NeverOverwritesWhatTookThePlace) {
  const std::string origine = c.File("a.txt", "nuovo");
  const NelTrash t = Cestinato("a.txt", origine, "vecchio");
  EXPECT_EQ(Cestino::Ripristina(origine, t.Elemento), "il posto di partenza è di nuovo occupato");
  EXPECT_EQ(prova::LeggiTutto(origine), "nuovo");
  EXPECT_EQ(prova::LeggiTutto(t.Elemento), "vecchio");
  EXPECT_TRUE(prova::Esiste(t.Info));
}

// Only the trash's own "files" holds its items: a folder of that name elsewhere, with a record
// beside it that names the place, is a user's folder.
TEST_F(CestinoRipristinaDesktop, AnItemOutsideTheTrashStaysWhereItIs) {
  const std::string origine = c.Sotto("a.txt");
  const std::string mio = c.File("progetti/files/a.txt", "mio");
  const std::string info = c.File("progetti/info/a.txt.trashinfo", prova::CestinoDesktopDiProva::Info(origine));
  const NelTrash t = Cestinato("sotto", origine, "d", std::nullopt, "a.txt");
  for (const std::string& cestino : {mio, Percorsi::Unisci(t.Elemento, "a.txt"), t.Info}) {
    EXPECT_EQ(Cestino::Ripristina(origine, cestino), "non è un elemento del Cestino di questo utente") << cestino;
  }
  EXPECT_FALSE(prova::Esiste(origine));
  EXPECT_EQ(prova::LeggiTutto(mio), "mio");
  EXPECT_TRUE(prova::Esiste(info));
  EXPECT_TRUE(prova::Esiste(t.Info));
}

}  // namespace
}  // namespace torvin
