// Reading and changing the tweaks over the native stand-in registry: defaults for missing values,
// what each change writes, the refusals, and the Windows 11 tweak that only Windows 11 offers.

#include "tools/regolazioni/regolazioni.h"

#include "engine/lingua.h"
#include "supporto/cartella_prova.h"
#include "supporto/registro_finto.h"

#include <gtest/gtest.h>

#include <optional>

namespace torvin {
namespace {

using namespace Regolazioni;

// Registry key under HKCU holding the Explorer switches used below.
const std::string Adv = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
const std::string Tema = "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Forgets the current language before and after each test, so texts come from the Italian system
// that dati sets up.
class Stand : public ::testing::Test {
 protected:
  Stand() { Lingua::DimenticaCorrente(); }
  ~Stand() override { Lingua::DimenticaCorrente(); }

  // The DWORD as the stand-in keeps it, hexadecimal little-endian; "" when missing.
  std::string Dword(const std::string& chiave, const std::string& nome) {
    const Json v = registro->Dato("HKCU", chiave, nome);
    if (v.is_null()) return "";
    EXPECT_EQ(v["tipo"], 4) << nome;
    return v["dati"].get<std::string>();
  }
  Json Applica(const std::string& id, const std::optional<Json>& valore) {
    // An absent value is passed as a null pointer, unlike a JSON null.
    return Regolazioni::Applica(id, valore ? &*valore : nullptr);
  }

  prova::DatiDiProva dati;  // an Italian system with no saved choice
  std::optional<prova::RegistroFinto> registro{std::in_place};
};

TEST_F(Stand, WithNothingStoredEveryTweakReadsItsDefault) {
  // Missing values read as each tweak's default.
  const Json stato = Stato();
  EXPECT_EQ(TestoJson(stato["valori"]),
            R"({"file_nascosti":false,"estensioni":false,"percorso_completo":false,"file_recenti":true,"tema_scuro":false,"apri_esplora":2})");
  // Without Windows 11 six tweaks are offered.
  ASSERT_EQ(stato["regole"].size(), 6u);
  EXPECT_EQ(TestoJson(stato["regole"][0]),
            TestoJson(Json{{"id", "file_nascosti"}, {"nome", "Mostra i file nascosti"}, {"nota", Lingua::Testo("rg.file_nascosti.d")}, {"tipo", "bool"}}));
  EXPECT_EQ(TestoJson(stato["regole"][5]["opzioni"]),
            R"([{"valore":1,"nome":"Questo PC"},{"valore":2,"nome":"Accesso rapido"},{"valore":3,"nome":"Download"}])");
  EXPECT_EQ(stato["regole"][5]["tipo"], "scelta");
}

TEST_F(Stand, AChangeWritesTheDwordAndReadsBack) {
  const Json ok = {{"ok", true}, {"nota", "Se la modifica non è immediata, riavviare Esplora file dalla pagina Manutenzione."}};
  // Switching file extensions on stores 0: the value hides them.
  EXPECT_EQ(Applica("estensioni", true), ok);
  // HideFileExt 0 means extensions are shown, so the stored value is inverted from the switch.
  EXPECT_EQ(Dword(Adv, "HideFileExt"), "00000000");
  EXPECT_EQ(Stato()["valori"]["estensioni"], true);

  // Dark theme writes 0 to both light-theme values; switching it off writes 1 to both.
  EXPECT_EQ(Applica("tema_scuro", true), ok);
  EXPECT_EQ(Dword(Tema, "AppsUseLightTheme"), "00000000");
  EXPECT_EQ(Dword(Tema, "SystemUsesLightTheme"), "00000000");
  EXPECT_EQ(Applica("tema_scuro", false), ok);
  EXPECT_EQ(Dword(Tema, "AppsUseLightTheme"), "01000000");
  EXPECT_EQ(Dword(Tema, "SystemUsesLightTheme"), "01000000");

  // What counts as on for a switch: true, "true", 1, "1"; anything else, none included, is off.
  struct Caso {
    std::optional<Json> valore;
    const char* dati;
  };
  // For Hidden, off is stored as 2, not 0. Only the exact forms true, "true", 1 and "1" count as
  // on; fractions, exponents, "True", null and a missing value are all off.
  const Caso casi[] = {{Json(true), "01000000"},   {Json(false), "02000000"},  {Json("true"), "01000000"},
                       {Json(1), "01000000"},      {Json("1"), "01000000"},    {Json("True"), "02000000"},
                       {Json(2), "02000000"},      {Json("si"), "02000000"},   {std::nullopt, "02000000"},
                       {Json(nullptr), "02000000"}, {LeggiJson("1.0"), "02000000"}, {LeggiJson("1e0"), "02000000"},
                       {Json(1.0), "02000000"},     {Json("1.0"), "02000000"}};
  for (const Caso& c : casi) {
    EXPECT_EQ(Applica("file_nascosti", c.valore), ok);
    EXPECT_EQ(Dword(Adv, "Hidden"), c.dati) << (c.valore ? TestoJson(*c.valore) : "nessuno");
  }

  EXPECT_EQ(Applica("apri_esplora", Json(3)), ok);
  EXPECT_EQ(Dword(Adv, "LaunchTo"), "03000000");
  // An integer in a string with a leading space is accepted: " 1" is read back as 1.
  EXPECT_EQ(Applica("apri_esplora", Json(" 1")), ok);
  EXPECT_EQ(Stato()["valori"]["apri_esplora"], 1);
}

TEST_F(Stand, RefusalsChangeNothing) {
  const Json sconosciuta = {{"err", "regolazione non riconosciuta"}, {"codice", "regolazioni.sconosciuta"}};
  const Json valore = {{"err", "valore non previsto per questa regolazione"}, {"codice", "regolazioni.valore"}};
  EXPECT_EQ(Applica("non-esiste", true), sconosciuta);
  EXPECT_EQ(Applica("Software\\Microsoft\\Windows\\CurrentVersion\\Run", true), sconosciuta);
  EXPECT_EQ(Applica("Estensioni", true), sconosciuta);
  // Windows 10 has no centred taskbar.
  EXPECT_EQ(Applica("barra_centro", true), sconosciuta);
  for (const std::optional<Json>& v : {std::optional<Json>(4), std::optional<Json>("tre"), std::optional<Json>(std::nullopt),
                                       std::optional<Json>(9999), std::optional<Json>(2.5), std::optional<Json>(true),
                                       // Only the integers a tweak names: never their value written as a fraction.
                                       std::optional<Json>(LeggiJson("2.0")), std::optional<Json>(LeggiJson("2e0")),
                                       std::optional<Json>(2.0), std::optional<Json>("2.0")}) {
    EXPECT_EQ(Applica("apri_esplora", v), valore) << (v ? TestoJson(*v) : "nessuno");
  }
  // The integer string "2" is accepted and answers with the same restart note.
  EXPECT_EQ(Applica("apri_esplora", Json("2")), (Json{{"ok", true}, {"nota", Lingua::Testo("rg.nota")}}));
  // Refused requests wrote nothing, so TaskbarAl is still missing.
  EXPECT_EQ(Dword(Adv, "TaskbarAl"), "");
}

TEST_F(Stand, AValueThatIsNotAnIntegerReadsAsNullAndLeavesTheOthers) {
  // Hidden stored as type 3 is not an integer and reads null. LaunchTo as type 1 text "3" reads 3,
  // and HideFileExt as type 11 with value 0 reads as extensions shown.
  registro->Valore("HKCU", Adv, "Hidden", 3, "01000000");
  registro->Valore("HKCU", Adv, "LaunchTo", 1, "3");
  registro->Valore("HKCU", Adv, "HideFileExt", 11, "0000000000000000");
  const Json valori = Stato()["valori"];
  EXPECT_TRUE(valori["file_nascosti"].is_null());
  EXPECT_EQ(valori["apri_esplora"], 3);
  EXPECT_EQ(valori["estensioni"], true);
  // One unreadable value leaves the other keys in place; all six are still there.
  EXPECT_EQ(valori.size(), 6u);
}

TEST_F(Stand, OnWindows11TheCentredTaskbarIsOffered) {
  // A build number of 22000 makes Windows11 true.
  registro->Valore("HKLM", "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentBuildNumber", 1, "22000");
  EXPECT_TRUE(Windows11());
  const Json stato = Stato();
  EXPECT_EQ(stato["regole"].size(), 7u);
  // The centred taskbar is placed at index 4, before the later tweaks.
  EXPECT_EQ(stato["regole"][4]["id"], "barra_centro");
  // With nothing stored it reads as on.
  EXPECT_EQ(stato["valori"]["barra_centro"], true);
  EXPECT_EQ(Applica("barra_centro", false)["ok"], true);
  // Switching it off writes 0.
  EXPECT_EQ(Dword(Adv, "TaskbarAl"), "00000000");
}

TEST_F(Stand, ARegistryThatCannotBeWrittenIsTheErrorAndNothingIsClaimed) {
  // Without a registry the write fails. The reply then carries only an error and never reports
  // success.
  registro.reset();
  const Json esito = Applica("percorso_completo", true);
  ASSERT_TRUE(esito.contains("err"));
  EXPECT_FALSE(esito.contains("ok"));
}

}  // namespace
}  // namespace torvin
