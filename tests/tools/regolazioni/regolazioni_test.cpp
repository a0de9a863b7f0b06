// The tweak table (keys, value names, on/off/default values, which is a choice) and the
// conversion of stored registry data to the integer a tweak reads.

#include "tools/regolazioni/regolazioni.h"

#include "engine/lingua.h"
#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

#include <string>

namespace torvin {
namespace {

using namespace Regolazioni;

TEST(Regolazioni, TheSevenTweaksWithTheirKeysValuesAndTexts) {
  // Every expected Nome and Nota below is looked up through Lingua, so the comparisons hold for
  // whatever language this setup makes current.
  prova::DatiDiProva dati;  // an Italian system with no saved choice
  Lingua::DimenticaCorrente();
  const std::string adv = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
  struct Riga {
    const char *id, *chiave, *valore;
    int acceso, spento, predefinito;
    bool soloWindows11;
  };
  // Rows are compared by index, so this table must stay in the order Tutte() returns. barra_centro
  // is the only row marked as Windows 11 only.
  const Riga tabella[] = {
      {"file_nascosti", adv.c_str(), "Hidden", 1, 2, 2, false},
      {"estensioni", adv.c_str(), "HideFileExt", 0, 1, 1, false},
      {"percorso_completo", "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\CabinetState", "FullPath", 1, 0, 0, false},
      {"file_recenti", adv.c_str(), "Start_TrackDocs", 1, 0, 1, false},
      {"barra_centro", adv.c_str(), "TaskbarAl", 1, 0, 1, true},
      {"tema_scuro", "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", "AppsUseLightTheme", 0, 1, 1, false},
      {"apri_esplora", adv.c_str(), "LaunchTo", 1, 1, 2, false},
  };
  const std::vector<Regola> tutte = Tutte();
  // Asserted rather than expected, so the loop never indexes past the end of either array.
  ASSERT_EQ(tutte.size(), std::size(tabella));
  for (std::size_t i = 0; i < tutte.size(); ++i) {
    const Riga& r = tabella[i];
    const Regola& t = tutte[i];
    EXPECT_EQ(t.Id, r.id);
    // Name and description come from the language keys "rg.<id>" and "rg.<id>.d".
    EXPECT_EQ(t.Nome, Lingua::Testo(std::string("rg.") + r.id));
    EXPECT_EQ(t.Nota, Lingua::Testo(std::string("rg.") + r.id + ".d"));
    // Rules out a Nota that is just its own key text, which would let the check above pass with
    // both sides equal to the key.
    EXPECT_NE(t.Nota, std::string("rg.") + r.id + ".d");
    EXPECT_EQ(t.Chiave, r.chiave) << r.id;
    EXPECT_EQ(t.Valore, r.valore) << r.id;
    EXPECT_EQ(t.Acceso, r.acceso) << r.id;
    EXPECT_EQ(t.Spento, r.spento) << r.id;
    EXPECT_EQ(t.Predefinito, r.predefinito) << r.id;
    EXPECT_EQ(t.SoloWindows11, r.soloWindows11) << r.id;
    // Only apri_esplora carries a list of choices. Every other tweak is a plain on/off switch.
    EXPECT_EQ(t.Scelte != nullptr, std::string(r.id) == "apri_esplora") << r.id;
  }
  // back() is apri_esplora, the last row of the table. Its three choices use stored values 1, 2
  // and 3.
  const auto& scelte = *tutte.back().Scelte;
  ASSERT_EQ(scelte.size(), 3u);
  EXPECT_EQ(scelte[0].Valore, 1);
  EXPECT_EQ(scelte[0].Nome, "Questo PC");
  EXPECT_EQ(scelte[1].Valore, 2);
  EXPECT_EQ(scelte[1].Nome, "Accesso rapido");
  EXPECT_EQ(scelte[2].Valore, 3);
  EXPECT_EQ(scelte[2].Nome, "Download");

  // The centred taskbar exists only on Windows 11.
  EXPECT_EQ(Disponibili(true).size(), 7u);
  // Without Windows 11, exactly the one Windows 11 only tweak is dropped: 7 - 1 = 6.
  const std::vector<Regola> dieci = Disponibili(false);
  ASSERT_EQ(dieci.size(), 6u);
  for (const Regola& r : dieci) EXPECT_NE(r.Id, "barra_centro");
}

TEST(Regolazioni, StoredDataReadsAsAnIntegerOnlyWhenItIsOne) {
  // Builds the 4 bytes of v in little-endian order. For example, dword(2) gives the bytes 02 00 00
  // 00.
  const auto dword = [](unsigned v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
  };
  // The same for 8 bytes. qword(-7) is the two's-complement pattern, which should read back as -7.
  const auto qword = [](unsigned long long v) {
    std::string b;
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
    return b;
  };
  struct Caso {
    const char* nome;
    std::uint32_t tipo;
    std::string dati;
    std::optional<std::int32_t> valore;
  };
  // Types follow the Windows numbers: 4 DWORD, 11 QWORD, 1 string, 3 binary, 5 big-endian DWORD, 7
  // multi-string. A QWORD is read only while it fits in int32, so 0x7FFFFFFF passes and
  // 0x100000000 does not. "dword corta" reaches std::string through a C string, so it holds only
  // the byte 01.
  const Caso casi[] = {
      {"dword", 4, dword(2), 2},
      {"dword con tutti i bit", 4, dword(0xFFFFFFFF), -1},
      {"dword corta", 4, "\x01\x00", std::nullopt},
      {"qword piccola", 11, qword(3), 3},
      {"qword negativa", 11, qword(static_cast<unsigned long long>(-7LL)), -7},
      {"qword troppo grande", 11, qword(0x100000000ULL), std::nullopt},
      {"qword al limite", 11, qword(0x7FFFFFFFULL), 2147483647},
      {"testo", 1, " 3 ", 3},
      {"testo con segno", 1, "-1", -1},
      {"testo non numerico", 1, "tre", std::nullopt},
      {"testo troppo grande", 1, "4294967296", std::nullopt},
      {"testo vuoto", 1, "", std::nullopt},
      {"binario", 3, dword(1), std::nullopt},
      {"dword big endian", 5, dword(1), std::nullopt},
      {"multi testo", 7, "1", std::nullopt},
  };
  for (const Caso& c : casi) EXPECT_EQ(DaRegistro(c.tipo, c.dati), c.valore) << c.nome;
}

}  // namespace
}  // namespace torvin
