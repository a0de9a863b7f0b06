/*
 * Tests Zip::Estrai and Zip::Indice on archives that CreaZip builds in memory and the fixture
 * writes to a scratch folder. Each test turns an archive into an error text, with "" meaning
 * success, then reads back what landed under "aperto". The tests cover plain, nested and zip64
 * extraction, names that escape the folder or clash when case is ignored, headers damaged at fixed
 * offsets, and a target that already exists. Refusals over names must leave no target folder at
 * all.
 */
#include "host/aggiornamenti/zip.h"

#include "engine/base/lettura.h"
#include "supporto/byte_prova.h"
#include "supporto/cartella_prova.h"
#include "supporto/zip_prova.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

using prova::CreaZip;
using prova::VoceZip;

class ZipTest : public ::testing::Test {
 protected:
  // A counter gives each archive its own file name, so archives from one test never overwrite each
  // other.
  std::string Archivio(const std::string& byte) { return cartella.File("pacchetto-" + std::to_string(n++) + ".zip", byte); }
  // Unpacks into a new folder; the error text, or "" when it worked.
  std::string Estrai(const std::string& byte, const std::string& dove = "aperto") {
    try {
      Zip::Estrai(Archivio(byte), cartella.Sotto(dove));
      return "";
    } catch (const Zip::Errore& e) {
      return e.what();
    }
  }
  // A missing file reads as "<assente>", which no expected content equals, so an absent file and
  // an empty one are told apart.
  std::string Letto(const std::string& relativo) { return prova::LeggiTutto(cartella.Sotto("aperto/" + relativo)).value_or("<assente>"); }

  prova::CartellaProva cartella;
  int n = 0;
};

TEST_F(ZipTest, StoredDeflatedDescribedAndNestedEntriesComeOutExactly) {
  const std::string grande = prova::Byte(300000, 7);
  // The entries mix stored, deflated and descriptor-described data, a folder entry and a
  // backslash-separated name. The archive comment holds the end-record signature, so the reader
  // must not stop at the first signature it meets scanning back from the end.
  const std::string zip = CreaZip(
      {
          {"Installa.exe", "installatore", false},
          {"dentro/", ""},
          {"dentro/due/TorvinLustrex.exe", grande},
          {"dentro\\tre\\descritto.bin", grande.substr(0, 100000), true, true},
          {"vuoto.txt", "", true, true},
          {"\xC3\xA8 utf8.txt", "utf8"},
          {"\x82t\x82.txt", "cp437", false, false, false},
      },
      {.zip64 = false, .commento = "un commento con PK\x05\x06 dentro"});
  EXPECT_EQ(Estrai(zip), "");
  EXPECT_EQ(Letto("Installa.exe"), "installatore");
  EXPECT_EQ(Letto("dentro/due/TorvinLustrex.exe"), grande);
  // Backslashes in a stored name count as separators, so this entry lands under dentro/tre.
  EXPECT_EQ(Letto("dentro/tre/descritto.bin"), grande.substr(0, 100000));
  EXPECT_EQ(Letto("vuoto.txt"), "");
  EXPECT_EQ(Letto("\xC3\xA8 utf8.txt"), "utf8");
  // The written name differs from the stored bytes, so this entry's name is converted on the way
  // out rather than copied.
  EXPECT_EQ(Letto("\xC3\xA9t\xC3\xA9.txt"), "cp437");
}

TEST_F(ZipTest, Zip64RecordsAreRead) {
  const std::string dati = prova::Byte(70000, 3);
  const std::string zip = CreaZip({{"a/uno.bin", dati}, {"due.bin", "due", false, true}}, {.zip64 = true, .commento = ""});
  EXPECT_EQ(Estrai(zip), "");
  EXPECT_EQ(Letto("a/uno.bin"), dati);
  EXPECT_EQ(Letto("due.bin"), "due");

  FileInLettura file(Archivio(zip));
  const auto voci = Zip::Indice(file);
  ASSERT_EQ(voci.size(), 2u);
  EXPECT_EQ(voci[0].Dimensione, 70000u);
  // The second local header starts after the first one's 30 fixed bytes, its 9-byte name
  // "a/uno.bin", a 20-byte zip64 extra field and the first entry's compressed data.
  EXPECT_EQ(voci[1].Posizione, voci[0].Compressi + 30 + 9 + 20);
}

// Every name that could land outside the folder or that Windows would not keep as written stops
// the unpacking before anything is written.
TEST_F(ZipTest, UnsafeNamesStopTheUnpackingBeforeAnythingIsWritten) {
  const char* nomi[] = {
      "../fuori.txt", "a/../../fuori.txt", "a\\..\\..\\fuori.txt", "..", "/assoluto.txt", "\\assoluto.txt",
      "\\\\server\\share\\x.txt", "C:/x.txt", "C:x.txt", "x.txt:flusso", "CON", "sub/nul.txt", "Com1.log", "LPT\xC2\xB9",
      "a/./b.txt", "a//b.txt", "finale./x.txt", "finale /x.txt", "x.txt ", "a<b.txt", "a|b", "tab\t.txt", "", "/",
  };
  for (const char* nome : nomi) {
    // A good entry comes first, so the check proves every name is vetted before the first file is
    // written, not just before the bad one.
    const std::string zip = CreaZip({{"buono.txt", "prima"}, {nome, "dati"}});
    const std::string errore = Estrai(zip);
    EXPECT_EQ(errore, "il pacchetto contiene un nome non valido: " + std::string(nome)) << nome;
    EXPECT_FALSE(prova::Esiste(cartella.Sotto("aperto"))) << nome;
  }
  EXPECT_NE(Estrai(CreaZip({{"\xC3(", "utf8 rotto"}})).find("nome non valido"), std::string::npos);
  EXPECT_FALSE(prova::Esiste(cartella.Sotto("aperto")));
}

TEST_F(ZipTest, NamesThatMeetIgnoringCaseOrAsFileAndFolderAreRefused) {
  struct Caso {
    std::vector<VoceZip> voci;
    const char* errore;
  };
  // The case clashes name the later entry as it is written, while folder clashes name the folder
  // as it was first written.
  const Caso casi[] = {
      {{{"Leggimi.txt", "1"}, {"LEGGIMI.TXT", "2"}}, "il pacchetto contiene due volte LEGGIMI.TXT"},
      {{{"a/b.txt", "1"}, {"A\\B.txt", "2"}}, "il pacchetto contiene due volte A\\B.txt"},
      {{{"\xC3\xA8.txt", "1"}, {"\xC3\x88.TXT", "2"}}, "il pacchetto contiene due volte \xC3\x88.TXT"},
      {{{"a", "file"}, {"A/b.txt", "2"}}, "il pacchetto usa a sia come file sia come cartella"},
      {{{"x/", ""}, {"X/", ""}}, "il pacchetto contiene due volte X/"},
      {{{"dentro/", ""}, {"dentRo/due.txt", "2"}}, "il pacchetto scrive in due modi la cartella dentro"},
      {{{"a/b/uno.txt", "1"}, {"a/B/due.txt", "2"}}, "il pacchetto scrive in due modi la cartella a/b"},
      {{{"\xC3\xA8/uno.txt", "1"}, {"\xC3\x88/due.txt", "2"}}, "il pacchetto scrive in due modi la cartella \xC3\xA8"},
  };
  for (const Caso& c : casi) {
    EXPECT_EQ(Estrai(CreaZip(c.voci)), c.errore);
    EXPECT_FALSE(prova::Esiste(cartella.Sotto("aperto")));
  }
}

TEST_F(ZipTest, TruncatedAndCorruptedArchivesAreRefused) {
  const std::string dati = prova::Byte(50000, 9);
  const std::string buono = CreaZip({{"uno.bin", dati}, {"due.txt", "testo in chiaro", false}});
  ASSERT_EQ(Estrai(buono, "controllo"), "");

  struct Caso {
    std::string nome;
    std::string zip;
    std::string errore;  // the beginning of the message
  };
  std::vector<Caso> casi;
  casi.push_back({"vuoto", "", "non e' un archivio ZIP"});
  casi.push_back({"senza fine", buono.substr(0, buono.size() - 10), "non e' un archivio ZIP"});
  casi.push_back({"solo la meta'", buono.substr(0, buono.size() / 2), "non e' un archivio ZIP"});
  // The end record kept, the data before it cut short: the index points outside the file.
  const std::size_t fine = buono.rfind("PK\x05\x06");
  // Keeping the end record after only 1000 leading bytes leaves its index offset pointing past the
  // shortened file.
  casi.push_back({"indice fuori dal file", buono.substr(0, 1000) + buono.substr(fine), "archivio danneggiato"});

  std::string datiRotti = buono;
  // Flips a byte 200 bytes into uno.bin's data, past the 30-byte local header and the 7-byte name.
  datiRotti[30 + 7 + 200] ^= 0x55;
  casi.push_back({"dati compressi rotti", datiRotti, "archivio danneggiato"});
  std::string crc = buono;
  const std::size_t indice = buono.find("PK\x01\x02");
  // Offsets from the central header's signature follow the ZIP layout: 16 is the CRC-32, 8 holds
  // the flag bits whose lowest marks encryption, 10 is the method and 24 the uncompressed size.
  crc[indice + 16] ^= 0x01;
  casi.push_back({"CRC sbagliato", crc, "archivio danneggiato: CRC errato per uno.bin"});
  std::string nomeLocale = buono;
  // Byte 30 is the first letter of the first local name, so it no longer matches "uno.bin" in the
  // central index.
  nomeLocale[30] = 'U';
  casi.push_back({"nome locale diverso", nomeLocale, "archivio danneggiato: nomi discordi per uno.bin"});
  std::string cifrato = buono;
  cifrato[indice + 8] |= 0x01;
  casi.push_back({"cifrato", cifrato, "voce cifrata, non supportata: uno.bin"});
  std::string metodo = buono;
  metodo[indice + 10] = 12;
  casi.push_back({"bzip2", metodo, "metodo di compressione 12 non supportato: uno.bin"});
  std::string piuLungo = buono;
  piuLungo[indice + 24] ^= 0x01;  // the declared size one off
  casi.push_back({"dimensione sbagliata", piuLungo, "archivio danneggiato: uno.bin"});
  std::string conteggio = buono;
  // Offset 10 in the end record is the total entry count, raised here to 3 while the index holds
  // 2.
  conteggio[fine + 10] = 3;
  casi.push_back({"voci dichiarate", conteggio, "archivio danneggiato: l'indice non ha le voci dichiarate"});
  std::string firmaIndice = buono;
  firmaIndice[indice + 1] = 'X';
  casi.push_back({"indice illeggibile", firmaIndice, "archivio danneggiato: indice illeggibile"});

  for (const Caso& c : casi) {
    const std::string errore = Estrai(c.zip, "aperto-" + c.nome);
    EXPECT_TRUE(errore.starts_with(c.errore)) << c.nome << ": " << errore;
  }
}

TEST_F(ZipTest, NothingIsWrittenOverAnExistingFolderOrFile) {
  const std::string zip = CreaZip({{"a.txt", "nuovo"}});
  // The user's file already sits at the target, so extraction must fail and leave its content
  // alone.
  cartella.File("aperto/a.txt", "dell'utente");
  EXPECT_NE(Estrai(zip), "");
  EXPECT_EQ(Letto("a.txt"), "dell'utente");
}

}  // namespace
}  // namespace torvin
