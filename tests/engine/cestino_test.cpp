#include "engine/cestino.h"

#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace torvin {
namespace {

void Aggiungi64(std::string& b, std::int64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<char>((static_cast<std::uint64_t>(v) >> (8 * i)) & 0xFF));
}

void Aggiungi32(std::string& b, std::int32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF));
}

void AggiungiUtf16(std::string& b, std::u16string_view testo) {
  for (char16_t u : testo) {
    b.push_back(static_cast<char>(u & 0xFF));
    b.push_back(static_cast<char>(u >> 8));
  }
}

// Header of size and deletion time, which the reader skips.
std::string Testa(std::int64_t versione) {
  std::string b;
  Aggiungi64(b, versione);
  Aggiungi64(b, 12345);
  Aggiungi64(b, 133000000000000000LL);
  return b;
}

std::string Versione1(std::u16string_view percorso, std::size_t lunghezza = 544) {
  std::string b = Testa(1);
  AggiungiUtf16(b, percorso);
  b.resize(lunghezza, '\0');
  return b;
}

// `caratteri` as recorded; `percorso` holds what follows, terminating null included or not.
std::string Versione2(std::int32_t caratteri, std::u16string_view percorso) {
  std::string b = Testa(2);
  Aggiungi32(b, caratteri);
  AggiungiUtf16(b, percorso);
  return b;
}

TEST(CestinoScheda, ReadsVersionOneAndTwoRecordsAndIgnoresDamagedOnes) {
  using namespace std::string_literals;
  struct Caso {
    const char* nome;
    std::string byte;
    std::optional<std::string> atteso;
  };
  const Caso casi[] = {
      {"empty", "", std::nullopt},
      {"27 bytes", Versione2(9, u"C:\\a.txt\0"s).substr(0, 27), std::nullopt},
      {"version 1", Versione1(u"C:\\Users\\Anna\\a.txt"), "C:\\Users\\Anna\\a.txt"},
      {"version 1 of 260 characters without a null", Versione1(std::u16string(260, u'x')), std::string(260, 'x')},
      {"version 1 one byte short", Versione1(u"C:\\a.txt", 543), std::nullopt},
      {"version 2", Versione2(9, u"C:\\a.txt\0"s), "C:\\a.txt"},
      {"version 2 without its null", Versione2(8, u"C:\\a.txt"), "C:\\a.txt"},
      {"version 2 cut at the first null", Versione2(12, u"C:\\a\0junk.txt"s), "C:\\a"},
      {"version 2 non-ASCII", Versione2(10, u"D:\\perché\0"s), "D:\\perché"},
      {"version 2 length 0", Versione2(0, u"C:\\a.txt\0"s), std::nullopt},
      {"version 2 negative length", Versione2(-1, u"C:\\a.txt\0"s), std::nullopt},
      {"version 2 most negative length", Versione2(INT32_MIN, u"C:\\a.txt\0"s), std::nullopt},
      {"version 2 longer than the record", Versione2(10, u"C:\\a.txt\0"s), std::nullopt},
      {"version 2 huge length", Versione2(INT32_MAX, u"C:\\a.txt\0"s), std::nullopt},
      {"version 2 empty path", Versione2(1, u"\0"s), std::nullopt},
      {"version 2 header only", Testa(2) + "\x05\x00\x00\x00"s, std::nullopt},
      {"version 3", Testa(3) + Versione2(9, u"C:\\a.txt\0"s).substr(24), std::nullopt},
      {"version 0", Versione1(u"C:\\a.txt").replace(0, 1, 1, '\0'), std::nullopt},
      {"version 1 in the low word only", Versione1(u"C:\\a.txt").replace(4, 1, 1, '\x01'), std::nullopt},
  };
  for (const auto& c : casi) EXPECT_EQ(Cestino::LeggiSchedaDaByte(c.byte), c.atteso) << c.nome;
}

TEST(CestinoScheda, ReadsARecordFromItsFile) {
  using namespace std::string_literals;
  prova::CartellaProva c;
  const std::string percorso = c.File("$IABC123.txt", Versione2(9, u"C:\\a.txt\0"s));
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

}  // namespace
}  // namespace torvin
