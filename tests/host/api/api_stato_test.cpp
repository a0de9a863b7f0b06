/*
 * Checks the settings and language routes through Api::Gestisci against a real settings store and
 * language catalogue. Each request is judged by its reply body and by the coordinator's version
 * counter, which must step by exactly the count each case expects. The fixture clears the settings
 * cache and sets Italian before each test, then clears the cache and the current language
 * afterwards, so no test sees another's choices.
 */
#include "engine/impostazioni.h"
#include "engine/lingua.h"
#include "host/api/api.h"
#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

// Gathers the keys in the order the object yields them, so a test can assert both which members a
// reply has and their order.
std::vector<std::string> Chiavi(const Json& oggetto) {
  std::vector<std::string> chiavi;
  for (const auto& [k, v] : oggetto.items()) chiavi.push_back(k);
  return chiavi;
}

class ApiStatoTest : public ::testing::Test {
 protected:
  ApiStatoTest() {
    Impostazioni::DimenticaCache();
    Lingua::Imposta("it");
  }
  ~ApiStatoTest() override {
    Impostazioni::DimenticaCache();
    Lingua::DimenticaCorrente();
  }

  int Versione() { return api.Coordinatore().Versione(); }

  // Declared before api, so it is constructed first and destroyed last, around the Api that uses
  // it.
  prova::DatiDiProva dati;
  Api api{std::make_unique<Motore>(Motore::Scanners{})};
};

TEST_F(ApiStatoTest, SettingsSaveOrResetOnlyWithMembersAndTellTheCoordinator) {
  const std::string predefiniti = TestoJson(Impostazioni::Descrivi());
  struct Passo {
    const char* corpo;
    int dupMinMb;
    int passi;  // version steps
  };
  // Steps run in order, each starting from the previous step's values. An array body or null saves
  // nothing and leaves the version alone. "reset" counts only as the boolean true: the text "true"
  // saves 8, while true restores the default 5 and ignores the 7 sent with it.
  const Passo passi[] = {
      {"{}", 5, 0},
      {"null", 5, 0},
      {"[{\"dup_min_mb\": 9}]", 5, 0},
      {R"({"reset": false, "dup_min_mb": 9})", 9, 1},
      {R"({"dup_min_mb": 9000})", 9, 1},  // refused, but a save all the same
      {R"({"reset": "true", "dup_min_mb": 8})", 8, 1},
      {R"({"reset": true, "dup_min_mb": 7})", 5, 1},
  };
  for (const auto& p : passi) {
    const int prima = Versione();
    const Risposta r = api.Gestisci("/api/settings", LeggiJson(p.corpo));
    EXPECT_EQ(r.Stato, 200) << p.corpo;
    EXPECT_EQ(r.Corpo["valori"]["dup_min_mb"], p.dupMinMb) << p.corpo;
    EXPECT_EQ(Chiavi(r.Corpo), (std::vector<std::string>{"valori", "default", "limiti"})) << p.corpo;
    EXPECT_EQ(Versione(), prima + p.passi) << p.corpo;
  }
  // The last step reset everything, so an empty body must now describe the same defaults captured
  // at the start.
  EXPECT_EQ(TestoJson(api.Gestisci("/api/settings", Json()).Corpo), predefiniti);
}

TEST_F(ApiStatoTest, LanguageRouteSwitchesAndRebuildsTheState) {
  const int v0 = Versione();
  // An upper-case "IT", an unknown "de", a non-text 1 and a missing code all get the same Italian
  // 400 and must not step the version.
  for (const char* corpo : {R"({"codice": "IT"})", R"({"codice": "de"})", R"({"codice": 1})", "{}"}) {
    const Risposta r = api.Gestisci("/api/lingua", LeggiJson(corpo));
    EXPECT_EQ(r.Stato, 400) << corpo;
    EXPECT_EQ(TestoJson(r.Corpo), R"({"err":"lingua non disponibile","codice":"api.lingua"})") << corpo;
  }
  EXPECT_EQ(Versione(), v0);
  EXPECT_EQ(api.Gestisci("/api/state", Json()).Corpo["pagine"][0]["nome"], "Mappa Disco");

  // Switching to en returns the language list marked en and steps the version once. The rebuilt
  // state then carries English page and section names, and even a later refusal comes back in
  // English.
  const Risposta r = api.Gestisci("/api/lingua", LeggiJson(R"({"codice": "en"})"));
  EXPECT_EQ(r.Stato, 200);
  EXPECT_EQ(r.Corpo, Lingua::Elenco());
  EXPECT_EQ(r.Corpo["lingua"], "en");
  EXPECT_EQ(Versione(), v0 + 1);
  const Json stato = api.Gestisci("/api/state", Json()).Corpo;
  EXPECT_EQ(stato["ver"], v0 + 1);
  EXPECT_EQ(stato["lingua"], "en");
  EXPECT_EQ(TestoJson(stato["pagine"][0]), R"({"id":"mappa","nome":"Disk Map","gruppo":"Free up space"})");
  EXPECT_EQ(stato["sections"][2]["name"], "Startup apps");
  EXPECT_EQ(TestoJson(api.Gestisci("/api/lingua", LeggiJson(R"({"codice": "xx"})")).Corpo),
            R"({"err":"language not available","codice":"api.lingua"})");
}

}  // namespace
}  // namespace torvin
