/*
 * Exercises Api's static JSON readers and reply builders directly, then its router over a Motore
 * whose scanners block until the test releases them. Trattenuta is the shared gate: each scanner
 * records its section id under the mutex and waits on the condition variable until libera is set.
 * Libera sets it, wakes every waiter, then polls Occupato for up to 2000 × 5 ms = 10 s. ApiTest's
 * destructor calls Libera so no scanner is left blocked when the fixture is torn down.
 */
#include "host/api/api.h"

#include "engine/lingua.h"
#include "supporto/ambiente_finto.h"
#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace torvin {
namespace {

using namespace std::chrono_literals;

// Each value is read from one key as an int, as text and as yes/no. Only a whole number inside the
// 32-bit int range reads as an int; 2147483648, 1.0 and 1e2 do not. Only a string reads as text,
// and only the boolean true reads as yes. A missing key gives nullopt.
TEST(ApiLettori, ReadersTakeOnlyTheirOwnJsonKind) {
  struct Caso {
    const char* valore;
    std::optional<int> intero;
    std::optional<std::string> testo;
    bool siNo;
  };
  // The lowest int is written as -2147483647 - 1 because the literal 2147483648 on its own does
  // not fit an int.
  const Caso casi[] = {
      {"1", 1, std::nullopt, false},
      {"-1", -1, std::nullopt, false},
      {"2147483647", 2147483647, std::nullopt, false},
      {"-2147483648", -2147483647 - 1, std::nullopt, false},
      {"2147483648", std::nullopt, std::nullopt, false},
      {"1.0", std::nullopt, std::nullopt, false},
      {"1e2", std::nullopt, std::nullopt, false},
      {"\"1\"", std::nullopt, "1", false},
      {"\"\"", std::nullopt, "", false},
      {"null", std::nullopt, std::nullopt, false},
      {"true", std::nullopt, std::nullopt, true},
      {"false", std::nullopt, std::nullopt, false},
  };
  for (const auto& c : casi) {
    const Json corpo = LeggiJson(std::string("{\"k\":") + c.valore + "}");
    EXPECT_EQ(Api::LeggiIntero(corpo, "k"), c.intero) << c.valore;
    EXPECT_EQ(Api::LeggiTesto(corpo, "k"), c.testo) << c.valore;
    EXPECT_EQ(Api::LeggiSiNo(corpo, "k"), c.siNo) << c.valore;
    EXPECT_EQ(Api::LeggiIntero(corpo, "altro"), std::nullopt);
  }
  // LeggiLista gives a non-null pointer for an array, even an empty one, and null for an object.
  EXPECT_NE(Api::LeggiLista(LeggiJson(R"({"sel":[]})"), "sel"), nullptr);
  EXPECT_EQ(Api::LeggiLista(LeggiJson(R"({"sel":{}})"), "sel"), nullptr);
  EXPECT_EQ(Api::LeggiTesto(Json(), "k"), std::nullopt);
}

TEST(ApiLettori, AListOfTextsIsReadWholeOrRefused) {
  using Testi = std::optional<std::vector<std::string>>;
  struct Caso {
    const char* corpo;
    Testi testi;
  };
  // Null items become empty strings, and an absent key or a non-array value reads as an empty
  // list. Any number, boolean, nested array or object item refuses the whole list with nullopt.
  const Caso casi[] = {
      {R"({"k":["a",null,""]})", std::vector<std::string>{"a", "", ""}},
      {R"({"k":[]})", std::vector<std::string>{}},
      {R"({})", std::vector<std::string>{}},
      {R"({"k":"a"})", std::vector<std::string>{}},
      {R"({"k":null})", std::vector<std::string>{}},
      {R"({"k":["a",1]})", std::nullopt},
      {R"({"k":[1.5]})", std::nullopt},
      {R"({"k":[false]})", std::nullopt},
      {R"({"k":[["a"]]})", std::nullopt},
      {R"({"k":[{"a":"b"}]})", std::nullopt},
  };
  for (const auto& c : casi) EXPECT_EQ(Api::LeggiTesti(LeggiJson(c.corpo), "k"), c.testi) << c.corpo;
  EXPECT_EQ(TestoJson(Api::RifiutoLista("k").Corpo), R"({"err":"elenco non valido: k","codice":"api.elenco_non_valido","valori":["k"]})");
  EXPECT_EQ(Api::RifiutoLista("k").Stato, 400);
}

TEST(ApiRisposte, DelegatingRoutesAnswer400OnlyForARealError) {
  struct Caso {
    const char* risposta;
    int stato;
  };
  // Delega passes the body through unchanged and answers 400 whenever "err" is present and not
  // null, so an empty string or false still counts as an error.
  const Caso casi[] = {
      {R"({"ok":true})", 200},
      {R"({"err":null})", 200},
      {R"({"err":"download fallito"})", 400},
      {R"({"err":""})", 400},
      {R"({"err":false})", 400},
  };
  for (const auto& c : casi) {
    const Risposta r = Api::Delega(LeggiJson(c.risposta));
    EXPECT_EQ(r.Stato, c.stato) << c.risposta;
    EXPECT_EQ(TestoJson(r.Corpo), c.risposta);
  }
}

// With no saved language, an Italian locale and the current language forgotten, Pagine must come
// out in Italian. The second DimenticaCorrente keeps that choice from reaching later tests.
TEST(ApiRisposte, CommonRepliesAndVersionText) {
  prova::DatiDiProva dati;  // no saved language, an Italian locale
  Lingua::DimenticaCorrente();
  EXPECT_EQ(TestoJson(Api::Esito(3, 1)), R"({"ok":3,"failed":1})");
  EXPECT_EQ(TestoJson(Api::ListaJson({"a", "b"})), R"(["a","b"])");
  // Only the first three parts are printed, so {0,9,9,0} gives 0.9.9. No version at all gives
  // 0.0.0.
  EXPECT_EQ(TestoVersione(std::vector<int>{0, 9, 9, 0}), "0.9.9");
  EXPECT_EQ(TestoVersione(std::nullopt), "0.0.0");
  const Json pagine = Api::Pagine();
  ASSERT_EQ(pagine.size(), 9u);
  EXPECT_EQ(TestoJson(pagine[0]), R"({"id":"mappa","nome":"Mappa Disco","gruppo":"Spazio da liberare"})");
  EXPECT_EQ(pagine[8]["id"], "impostazioni");
  Lingua::DimenticaCorrente();
}

// Scanners that wait until the test lets them go, so a scan can be caught while it runs.
struct Trattenuta {
  std::mutex m;
  std::condition_variable cv;
  // Guarded by m; every scanner waits while it is false.
  bool libera = false;
  // Section ids of the scanners that started, appended under m in start order.
  std::vector<std::string> eseguite;
};

// Registers one blocking scanner per listed section. The id is copied into each lambda, while t is
// captured by reference, so the Trattenuta must outlive the returned Motore.
std::unique_ptr<Motore> MotoreTrattenuto(Trattenuta& t) {
  Motore::Scanners s;
  for (const auto& meta : Motore::ElencoSezioni()) {
    const std::string id = meta.Id;
    s[id] = [&t, id](Motore::Lavoro&) {
      std::unique_lock<std::mutex> l(t.m);
      t.eseguite.push_back(id);
      t.cv.wait(l, [&] { return t.libera; });
      return std::vector<RitrovamentoPtr>{};
    };
  }
  return std::make_unique<Motore>(s);
}

// Sets libera under the lock before notifying, so a scanner testing the predicate in between
// cannot miss it. It then waits up to 10 s for the coordinator to go idle, without failing if it
// does not.
void Libera(Trattenuta& t, Api& api) {
  {
    std::lock_guard<std::mutex> l(t.m);
    t.libera = true;
  }
  t.cv.notify_all();
  for (int i = 0; i < 2000 && api.Coordinatore().Occupato(); ++i) std::this_thread::sleep_for(5ms);
}

class ApiTest : public ::testing::Test {
 protected:
  prova::AmbienteDiProva ambiente;
  Trattenuta trattenuta;
  // Declared after trattenuta, so api is destroyed first; the destructor body opens the gate
  // before either goes.
  Api api{MotoreTrattenuto(trattenuta)};
  ~ApiTest() override { Libera(trattenuta, api); }
};

// Routes match exactly: a different case, a trailing slash, a query or a trailing blank each get a
// 404 whose err repeats the path as sent.
TEST_F(ApiTest, UnknownRoutesAnswer404WithThePathAsSent) {
  for (const char* percorso : {"/API/STATE", "/api/state/", "/api/state?x=1", "/api/nulla", "", "/api/scan "}) {
    const Risposta r = api.Gestisci(percorso, Json::object());
    EXPECT_EQ(r.Stato, 404) << percorso;
    EXPECT_EQ(r.Corpo["err"], std::string("non ancora implementato: ") + percorso);
  }
}

// Each body starts from a closed gate and an empty record: Libera first lets any earlier scan
// finish, then libera and eseguite are reset. A non-object body, a non-text or empty section, or
// no section at all scans all 7 sections.
TEST_F(ApiTest, ABodyThatIsNotAnObjectScansEverySection) {
  for (const char* corpo : {"[\"pulizia\"]", "5", "null", "{\"section\":5}", "{\"section\":\"\"}", "{}"}) {
    Libera(trattenuta, api);
    trattenuta.libera = false;
    trattenuta.eseguite.clear();
    const Risposta r = api.Gestisci("/api/scan", LeggiJson(corpo));
    ASSERT_EQ(r.Stato, 200) << corpo;
    EXPECT_EQ(TestoJson(r.Corpo), R"({"ok":true})");
    Libera(trattenuta, api);
    EXPECT_EQ(trattenuta.eseguite.size(), 7u) << corpo;
  }
}

// Section ids are case-sensitive, so "Pulizia" is refused. The second pulizia scan arrives while
// the first is still held at the gate, so it gets 409. Stop answers ok even though the scanner is
// still blocked; the destructor later releases it.
TEST_F(ApiTest, ScanRefusesUnknownSectionsAndASecondScan) {
  Risposta r = api.Gestisci("/api/scan", LeggiJson(R"({"section":"Pulizia"})"));
  EXPECT_EQ(r.Stato, 400);
  EXPECT_EQ(TestoJson(r.Corpo), R"({"err":"sezione inesistente","codice":"api.sezione_inesistente"})");

  r = api.Gestisci("/api/scan", LeggiJson(R"({"section":"pulizia"})"));
  EXPECT_EQ(r.Stato, 200);
  r = api.Gestisci("/api/scan", LeggiJson(R"({"section":"pulizia"})"));
  EXPECT_EQ(r.Stato, 409);
  EXPECT_EQ(TestoJson(r.Corpo), R"({"err":"scansione già in corso","codice":"api.scansione_in_corso"})");

  r = api.Gestisci("/api/stop", Json());
  EXPECT_EQ(r.Stato, 200);
  EXPECT_EQ(TestoJson(r.Corpo), R"({"ok":true})");
}

// The permissions route answers a fixed body here, with no probing.
TEST_F(ApiTest, FixedRepliesOfTheRouter) {
  const Risposta r = api.Gestisci("/api/perms", Json());
  EXPECT_EQ(r.Stato, 200);
  EXPECT_EQ(TestoJson(r.Corpo), R"({"fda_denied":0,"automation":"ok","dettaglio":[]})");
  // Stop with nothing running is fine too.
  EXPECT_EQ(api.Gestisci("/api/stop", Json()).Stato, 200);
}

}  // namespace
}  // namespace torvin
