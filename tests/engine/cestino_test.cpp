#include "engine/cestino.h"
#include "engine/cestino_desktop.h"
#include "engine/cestino_sistema.h"

#include "supporto/cartella_prova.h"
#include "supporto/cestino_prova.h"

#include <gtest/gtest.h>

#include <cstdint>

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

TEST(CestinoSposta, NothingToMoveMakesNoShellCall) {
  for (const auto& percorsi : {std::vector<std::string>{}, std::vector<std::string>{"", ""}}) {
    const Cestino::Esito esito = Cestino::Sposta(percorsi);
    EXPECT_TRUE(esito.Spostati.empty());
    EXPECT_TRUE(esito.Falliti.empty());
  }
}

// A Recycle Bin pair laid out by hand, anywhere: restoring needs only the two files.
struct Coppia {
  std::string R;
  std::string I;
};

Coppia Riciclato(const prova::CartellaProva& c, const std::string& dati) {
  return {c.File("bin/$RX1Y2Z3.txt", dati), c.File("bin/$IX1Y2Z3.txt", "record")};
}

TEST(CestinoRipristina, RefusesWithoutARecycleBinPathOrWhenTheEntryIsGone) {
  prova::CartellaProva c;
  const std::string origine = c.Sotto("a.txt");
  EXPECT_EQ(Cestino::Ripristina(origine, std::nullopt), "non so dove sia finito nel Cestino");
  EXPECT_EQ(Cestino::Ripristina(origine, std::string()), "non so dove sia finito nel Cestino");
  EXPECT_EQ(Cestino::Ripristina(origine, c.Sotto("bin/$RNONCE.txt")),
            "non è più nel Cestino (svuotato o già ripristinato)");
  EXPECT_FALSE(prova::Esiste(origine));
}

TEST(CestinoRipristina, NeverOverwritesWhatTookThePlace) {
  prova::CartellaProva c;
  const Coppia coppia = Riciclato(c, "vecchio");
  const std::string origine = c.File("a.txt", "nuovo");
  EXPECT_EQ(Cestino::Ripristina(origine, coppia.R), "il posto di partenza è di nuovo occupato");
  EXPECT_EQ(prova::LeggiTutto(origine), "nuovo");
  EXPECT_EQ(prova::LeggiTutto(coppia.R), "vecchio");
  EXPECT_TRUE(prova::Esiste(coppia.I));

  // A folder in the place counts as well.
  const std::string cartella = c.Cartella("occupata");
  EXPECT_EQ(Cestino::Ripristina(cartella, coppia.R), "il posto di partenza è di nuovo occupato");
  EXPECT_EQ(prova::LeggiTutto(coppia.R), "vecchio");
}

TEST(CestinoRipristina, RecreatesADeletedFolderAndDropsTheRecord) {
  prova::CartellaProva c;
  const Coppia coppia = Riciclato(c, "dati");
  const std::string origine = c.Sotto("sparita/sotto/a.txt");
  EXPECT_EQ(Cestino::Ripristina(origine, coppia.R), std::nullopt);
  EXPECT_EQ(prova::LeggiTutto(origine), "dati");
  EXPECT_FALSE(prova::Esiste(coppia.R));
  EXPECT_FALSE(prova::Esiste(coppia.I));
}

TEST(CestinoRipristina, PutsAFolderBackWithItsContents) {
  prova::CartellaProva c;
  c.File("bin/$RQWERTY/dentro/b.txt", "b");
  const std::string record = c.File("bin/$IQWERTY", "record");
  const std::string origine = c.Sotto("progetto");
  EXPECT_EQ(Cestino::Ripristina(origine, c.Sotto("bin/$RQWERTY")), std::nullopt);
  EXPECT_EQ(prova::LeggiTutto(c.Sotto("progetto/dentro/b.txt")), "b");
  EXPECT_FALSE(prova::Esiste(record));
}

// An item of a desktop trash laid out by hand in the scratch folder, with the record that wine
// would write for `origine` (or `record` as given).
struct NelTrash {
  std::string Elemento;
  std::string Info;
};

NelTrash Cestinato(const prova::CartellaProva& c, const std::string& nome, const std::string& origine,
                   const std::string& dati = "dati", std::optional<std::string> record = std::nullopt) {
  NelTrash t{c.File("Trash/files/" + nome, dati), c.Sotto("Trash/info/" + nome + ".trashinfo")};
  prova::ScriviTutto(t.Info, record.value_or(prova::CestinoDesktopDiProva::Info(origine)));
  return t;
}

TEST(CestinoRipristinaDesktop, AnItemComesBackUnderItsOwnNameAndItsRecordGoes) {
  prova::CartellaProva c;
  const std::string origine = c.Sotto("docs/a b%c è.txt");
  c.Cartella("docs");
  const NelTrash t = Cestinato(c, "a b%c è.txt", origine, "vecchi dati");
  EXPECT_EQ(Cestino::Ripristina(origine, t.Elemento), std::nullopt);
  EXPECT_EQ(prova::LeggiTutto(origine), "vecchi dati");
  EXPECT_FALSE(prova::Esiste(t.Elemento));
  EXPECT_FALSE(prova::Esiste(t.Info));
  EXPECT_EQ(Cestino::Ripristina(origine, t.Elemento), "non è più nel Cestino (svuotato o già ripristinato)");
}

TEST(CestinoRipristinaDesktop, AFolderComesBackIntoAFolderMadeAgain) {
  prova::CartellaProva c;
  // Its folder is gone, so the place has no Unix form yet: the record's is that of the scratch
  // folder followed by the missing steps.
  const std::string origine = c.Sotto("sparita/progetto 1");
  const std::string unix = Cestino::Sistema::PercorsoUnix(c.Percorso()).value() + "/sparita/progetto 1";
  c.File("Trash/files/progetto 1-2/dentro/b.txt", "b");
  const std::string info = c.File("Trash/info/progetto 1-2.trashinfo",
                                  "[Trash Info]\nPath=" + Cestino::Desktop::Codifica(unix) + "\nDeletionDate=2024-05-01T10:00:00\n");
  EXPECT_EQ(Cestino::Ripristina(origine, c.Sotto("Trash/files/progetto 1-2")), std::nullopt);
  EXPECT_EQ(prova::LeggiTutto(c.Sotto("sparita/progetto 1/dentro/b.txt")), "b");
  EXPECT_FALSE(prova::Esiste(c.Sotto("Trash/files/progetto 1-2")));
  EXPECT_FALSE(prova::Esiste(info));
}

TEST(CestinoRipristinaDesktop, AnItemWithoutARecordThatNamesThePlaceStaysInTheTrash) {
  prova::CartellaProva c;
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
    const NelTrash t = Cestinato(c, "a.txt", origine, "dati", caso.record.value_or(""));
    if (!caso.record) std::filesystem::remove(prova::Fs(t.Info));
    EXPECT_EQ(Cestino::Ripristina(origine, t.Elemento), "non è più nel Cestino (svuotato o già ripristinato)") << caso.nome;
    EXPECT_FALSE(prova::Esiste(origine)) << caso.nome;
    EXPECT_EQ(prova::LeggiTutto(t.Elemento), "dati") << caso.nome;
    EXPECT_EQ(prova::Esiste(t.Info), caso.record.has_value()) << caso.nome;
  }
}

TEST(CestinoRipristinaDesktop, NeverOverwritesWhatTookThePlace) {
  prova::CartellaProva c;
  const std::string origine = c.File("a.txt", "nuovo");
  const NelTrash t = Cestinato(c, "a.txt", origine, "vecchio");
  EXPECT_EQ(Cestino::Ripristina(origine, t.Elemento), "il posto di partenza è di nuovo occupato");
  EXPECT_EQ(prova::LeggiTutto(origine), "nuovo");
  EXPECT_EQ(prova::LeggiTutto(t.Elemento), "vecchio");
  EXPECT_TRUE(prova::Esiste(t.Info));
}

}  // namespace
}  // namespace torvin
