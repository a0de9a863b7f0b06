// The process routes over the native stand-in machine, with the clock of the test.

#include "host/api/api.h"

#include "supporto/cartella_prova.h"
#include "supporto/macchina_finta_posix.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

constexpr std::int64_t Ora = 1'717'000'000'000;

class ApiProcessi : public ::testing::Test {
 protected:
  ApiProcessi() {
    // The reply's "t" is this clock in seconds: after the move to Ora + 2000 ms it reads
    // 1717000002.0.
    dati.ambiente.finto.oraMs = Ora;
    // Paths under this folder come back as "~/…", as the editor's "percorso" shows.
    dati.ambiente.finto.cartelle[CartellaNota::Profilo] = "C:\\Users\\anna";
    // A first reading with both times at zero, which the tests compare later readings against.
    Scrivi(0, 0);
  }

  // Two processes whose processor times are `a` and `b` (100 ns ticks), on two processors.
  void Scrivi(std::int64_t a, std::int64_t b, bool memoria = true) {
    // The list has four processes. The one with no "cpu" is left out of the reply, so "totale" is
    // 3. The "sessione" 0 process with no "sid" is shown as "sistema", and each "chiusura" value
    // drives one answer of the close route.
    Json doc = LeggiJson(R"({"processori": 2, "conti": {"S-1-5-21-1-2-3-1001": "PORTATILE\\anna"}, "processi": [
      {"pid": 4120, "nome": "editor.exe", "percorso": "C:\\Users\\anna\\AppData\\Local\\Editor\\editor.exe",
       "avvio": 1716999938000, "memoria": 104857600, "letti": 2048, "scritti": 512, "sessione": 1,
       "sid": "S-1-5-21-1-2-3-1001", "chiusura": "chiude"},
      {"pid": 900, "nome": "svchost.exe", "percorso": "C:\\Windows\\System32\\svchost.exe", "memoria": 8192,
       "sessione": 0, "chiusura": "nessuna"},
      {"pid": 7, "nome": "protetto.exe", "sessione": 0},
      {"pid": 55, "nome": "salva.exe", "cpu": 0, "sessione": 1, "chiusura": "resta"}]})");
    doc["processi"][0]["cpu"] = a;
    doc["processi"][1]["cpu"] = b;
    // Without the "memoria" block the reply has no "memoria" key at all.
    if (memoria) doc["memoria"] = LeggiJson(R"({"totale": 17179869184, "libera": 4294967296})");
    macchina.Scrivi("processi.json", doc);
  }

  Risposta Chiedi(std::string_view rotta, std::string_view corpo = "{}") { return api.Gestisci(rotta, LeggiJson(corpo)); }

  prova::DatiDiProva dati;
  prova::MacchinaFinta macchina;
  Api api;
};

TEST_F(ApiProcessi, TheListWithItsSharesSinceTheLastRequest) {
  Risposta r = Chiedi("/api/processi");
  ASSERT_EQ(r.Stato, 200);
  std::vector<std::string> chiavi;
  for (const auto& [k, v] : r.Corpo.items()) chiavi.push_back(k);
  // The reply's keys are checked in their order, as well as by name.
  EXPECT_EQ(chiavi, (std::vector<std::string>{"processi", "totale", "carico", "t", "nota_cpu", "memoria"}));
  // The process whose times cannot be read is left out; the first reading claims no share.
  EXPECT_EQ(r.Corpo["totale"], 3);
  for (const Json& p : r.Corpo["processi"]) EXPECT_EQ(p["cpu"], 0) << p["nome"];

  // 2 s later: the editor used 1 s of processor time on a machine of 2, svchost 0.049 s.
  dati.ambiente.finto.oraMs = Ora + 2000;
  // The editor gets 10,000,000 ticks = 1 s of processor time over 2 s on 2 processors, which is 1
  // / 4 = 25%. svchost gets 490,000 ticks = 0.049 s, and 0.049 / 4 = 1.225%, sent as 1.2.
  Scrivi(10'000'000, 490'000);
  r = Chiedi("/api/processi");
  const Json& p = r.Corpo["processi"];
  ASSERT_EQ(p.size(), 3u);
  // "tempo" comes from the start time: 1717000002000 − 1716999938000 = 64 s, shown as "1 min". The
  // name loses ".exe", and the user comes from the "conti" entry of the process's sid.
  EXPECT_EQ(TestoJson(p[0]),
            R"({"pid":4120,"cpu":25,"mem":104857600,"nome":"editor","icona":"C:\\Users\\anna\\AppData\\Local\\Editor\\editor.exe",)"
            R"("tempo":"1 min","utente":"anna","percorso":"~/AppData/Local/Editor/editor.exe","letti":2048,"scritti":512})");
  EXPECT_EQ(p[1]["pid"], 900);
  EXPECT_EQ(p[1]["cpu"], 1.2);
  EXPECT_EQ(p[1]["tempo"], "-");
  EXPECT_EQ(p[1]["utente"], "sistema");
  // A process with no read or write counts reports -1 for both.
  EXPECT_EQ(p[1]["letti"], -1);
  EXPECT_EQ(p[1]["scritti"], -1);
  EXPECT_EQ(r.Corpo["nota_cpu"], "%CPU come media fra due letture (fonte: Windows)");
  EXPECT_EQ(r.Corpo["carico"], Json::array());
  EXPECT_DOUBLE_EQ(r.Corpo["t"].get<double>(), 1717000002.0);
  // "usata" is total minus free: 17179869184 − 4294967296 = 12884901888.
  EXPECT_EQ(TestoJson(r.Corpo["memoria"]),
            R"({"usata":12884901888,"totale":17179869184,"libera":4294967296,)"
            R"("segmenti":[{"etichetta":"in uso","valore":12884901888,"colore":"#3d94a8"}]})");
}

TEST_F(ApiProcessi, MemoryIsSentOnlyWhenItCanBeRead) {
  Scrivi(0, 0, false);
  const Risposta r = Chiedi("/api/processi");
  EXPECT_FALSE(r.Corpo.contains("memoria"));
  EXPECT_EQ(r.Corpo["totale"], 3);
}

TEST_F(ApiProcessi, SharesAreSentWithOneDecimalHalvesToEven) {
  struct Caso {
    double quota, inviata;
  };
  // 12.25 goes down to 12.2 and 0.35 up to 0.4, so ties go to the even last digit. Values as large
  // as 1e16 pass through unchanged.
  const Caso casi[] = {{12.25, 12.2}, {0.35, 0.4}, {1.05, 1.0}, {0, 0}, {99.96, 100}, {33.333, 33.3}, {1e16, 1e16}, {2.5e16 + 2, 2.5e16 + 2}};
  for (const auto& c : casi) EXPECT_EQ(Api::UnDecimale(c.quota), c.inviata) << c.quota;
}

TEST_F(ApiProcessi, ClosingAnswersInlineAndRefusesABadPid) {
  EXPECT_EQ(TestoJson(Chiedi("/api/processi/chiudi", R"({"pid": 4120})").Corpo), R"({"ok":true})");
  const Risposta dopo = Chiedi("/api/processi");
  for (const auto& p : dopo.Corpo["processi"]) EXPECT_NE(p["pid"], 4120);

  struct Caso {
    const char* corpo;
    const char* risposta;
  };
  // Each answer comes with status 200 and "ok":false. The editor has already closed, svchost has
  // no window, and salva stays open.
  const Caso casi[] = {
      {R"({"pid": 4120})", R"({"ok":false,"err":"non c'e' piu': si e' chiuso da solo","codice":"processi.chiuso"})"},
      {R"({"pid": 900})",
       R"({"ok":false,"err":"svchost non ha una finestra: non lo chiudo di forza. Se e' un servizio, si ferma dai Servizi di Windows","codice":"processi.senza_finestra","valori":["svchost"]})"},
      {R"({"pid": 55})", R"({"ok":false,"err":"ha ricevuto la richiesta ma e' ancora aperto: probabilmente sta chiedendo se salvare","codice":"processi.ancora_aperto"})"},
  };
  for (const auto& c : casi) {
    const Risposta r = Chiedi("/api/processi/chiudi", c.corpo);
    EXPECT_EQ(r.Stato, 200) << c.corpo;
    EXPECT_EQ(TestoJson(r.Corpo), c.risposta) << c.corpo;
  }
  // A missing pid, a string, a fraction and 4294967296 (2^32) are all treated alike as no pid.
  for (const char* corpo : {"{}", R"({"pid": "55"})", R"({"pid": 55.5})", R"({"pid": 4294967296})"}) {
    const Risposta r = Chiedi("/api/processi/chiudi", corpo);
    EXPECT_EQ(r.Stato, 400) << corpo;
    EXPECT_EQ(TestoJson(r.Corpo), R"({"err":"pid mancante","codice":"api.pid_mancante"})") << corpo;
  }
}

}  // namespace
}  // namespace torvin
