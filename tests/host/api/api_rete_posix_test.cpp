// The network routes over the native stand-in machine: tables as the system fills them, the
// processes that own them and the adapters.

#include "host/api/api.h"

#include "engine/lingua.h"
#include "supporto/cartella_prova.h"
#include "supporto/macchina_finta_posix.h"
#include "supporto/tabelle_rete.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

class ApiRete : public ::testing::Test {
 protected:
  ApiRete() {
    // The language is fixed to Italian here, so the generic labels and error texts asserted below
    // are the Italian ones.
    Lingua::DimenticaCorrente();
    Lingua::Imposta("it");
    // The fake clock in milliseconds; the reply's "t" gives it in seconds, 1717000000.123.
    dati.ambiente.finto.oraMs = 1'717'000'000'123;
    // The part after the backslash of the account mapped to chrome's sid becomes its "utente".
    // svchost's sid has no entry and is reported as "servizio di rete".
    macchina.Scrivi("processi.json", LeggiJson(R"({"processi": [
      {"pid": 4120, "nome": "chrome.exe", "percorso": "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe",
       "cpu": 1, "sessione": 1, "sid": "S-1-5-21-1-2-3-1001"},
      {"pid": 900, "nome": "svchost.exe", "percorso": "C:\\Windows\\System32\\svchost.exe", "cpu": 1, "sessione": 0,
       "sid": "S-1-5-20"}],
      "conti": {"S-1-5-21-1-2-3-1001": "PORTATILE\\anna"}})"));
    // chrome talks to Cloudflare three times, Google five, a bare address once and the router
    // three times, and listens once; svchost only listens; pid 0 and an ended process 777 too.
    prova::Tabella tcp4;
    // Entries in state 2 count as listening: this one and the TCP6 one give svchost its
    // "in_ascolto" of 2.
    tcp4.Tcp4(2, {0, 0, 0, 0}, 135, {0, 0, 0, 0}, 0, 900);
    for (int i = 0; i < 3; ++i) tcp4.Tcp4(5, {192, 168, 1, 20}, 50000 + i, {104, 16, 0, static_cast<std::uint8_t>(i)}, 443, 4120);
    for (int i = 0; i < 5; ++i) tcp4.Tcp4(5, {192, 168, 1, 20}, 51000 + i, {142, 250, 180, 3}, 443, 4120);
    // For pid 4120 the rows come 3 Cloudflare, then 5 Google, so this state-3 row is conn[8],
    // shown as "sto chiamando" with its bare address as the label.
    tcp4.Tcp4(3, {192, 168, 1, 20}, 52000, {203, 0, 113, 7}, 8080, 4120);
    for (int i = 0; i < 3; ++i) tcp4.Tcp4(5, {192, 168, 1, 20}, 53000 + i, {192, 168, 1, 1}, 80, 4120);
    tcp4.Tcp4(2, {127, 0, 0, 1}, 9222, {0, 0, 0, 0}, 0, 4120);
    // A row owned by pid 0 produces no program: the list has only chrome, svchost and pid 777.
    tcp4.Tcp4(2, {0, 0, 0, 0}, 445, {0, 0, 0, 0}, 0, 0);
    tcp4.Tcp4(8, {192, 168, 1, 20}, 54000, {1, 1, 1, 1}, 853, 777);
    macchina.Scrivi("tcp4.bin", tcp4.Buffer());
    macchina.Scrivi("tcp6.bin", prova::Tabella().Tcp6(2, {}, 135, {}, 0, 900).Buffer());
    // Chrome's UDP socket joins its listener on 9222 for "in_ascolto" 2, and stays out of "nconn"
    // 12 (3+5+1+3).
    macchina.Scrivi("udp4.bin", prova::Tabella().Udp4({0, 0, 0, 0}, 5353, 4120).Buffer());
    // Only the Wi-Fi adapter is physical with a gateway, and it supplies "interfaccia", "ip" and
    // the counters. 7340032000 is wider than 32 bits.
    macchina.Scrivi("schede.json", LeggiJson(R"({"schede": [
      {"nome": "Loopback Pseudo-Interface 1", "attiva": true, "tipo": 24, "fisico": false, "gateway": false,
       "ipv4": "127.0.0.1", "ricevuti": 999999, "inviati": 999999},
      {"nome": "Wi-Fi", "descrizione": "Intel(R) Wi-Fi 6 AX201", "attiva": true, "tipo": 71, "fisico": true,
       "gateway": true, "ipv4": "192.168.1.20", "ricevuti": 7340032000, "inviati": 524288000}]})"));
  }

  Risposta Chiedi(std::string_view rotta, std::string_view corpo = "{}") { return api.Gestisci(rotta, LeggiJson(corpo)); }

  // Members are built in declaration order, so dati and macchina exist before api is constructed.
  prova::DatiDiProva dati;
  prova::MacchinaFinta macchina;
  Api api;
};

TEST_F(ApiRete, ProgramsWithTheirConnectionsLabelsAndTheAdapter) {
  const Risposta r = Chiedi("/api/rete");
  ASSERT_EQ(r.Stato, 200);
  std::vector<std::string> chiavi;
  for (const auto& [k, v] : r.Corpo.items()) chiavi.push_back(k);
  // The comparison covers the order of the keys, not only their presence.
  EXPECT_EQ(chiavi, (std::vector<std::string>{"rete", "tabella_indirizzi", "interfaccia", "ip", "if_rx", "if_tx", "senza_byte",
                                              "testata", "t"}));
  const Json& rete = r.Corpo["rete"];
  ASSERT_EQ(rete.size(), 3u);
  // Four labels seen 5, 3, 3 and 1 times: the first three, the two seen 3 times in the order of
  // their first connection. The listener and the UDP socket count apart.
  EXPECT_EQ(TestoJson(rete[0]),
            R"({"nome":"chrome","pid":4120,"rx":0,"tx":0,"pin":0,"pout":0,"utente":"anna",)"
            R"("icona":"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe","ppid":0,"padre":"","firma":"",)"
            R"("firmatario":"","nconn":12,"in_ascolto":2,"chi":["Google","Cloudflare","rete locale"],"visti":0})");
  // Only listening sockets: nothing remote, nobody to name.
  EXPECT_EQ(rete[1]["nome"], "svchost");
  EXPECT_EQ(rete[1]["utente"], "servizio di rete");
  EXPECT_EQ(rete[1]["nconn"], 0);
  EXPECT_EQ(rete[1]["in_ascolto"], 2);
  EXPECT_EQ(rete[1]["chi"], Json::array());
  // Ended before it could be named.
  EXPECT_EQ(rete[2]["nome"], "pid 777");
  EXPECT_EQ(rete[2]["icona"], "");
  EXPECT_EQ(rete[2]["chi"], Json::array({"Cloudflare"}));

  EXPECT_GE(r.Corpo["tabella_indirizzi"].get<int>(), 100);
  EXPECT_EQ(r.Corpo["interfaccia"], "Wi-Fi");
  EXPECT_EQ(r.Corpo["ip"], "192.168.1.20");
  EXPECT_EQ(r.Corpo["if_rx"], 7340032000LL);
  EXPECT_EQ(r.Corpo["if_tx"], 524288000);
  // Every connection here reports rx and tx of 0.
  EXPECT_EQ(r.Corpo["senza_byte"], true);
  EXPECT_EQ(r.Corpo["testata"], Lingua::Testo("ret.testata"));
  EXPECT_DOUBLE_EQ(r.Corpo["t"].get<double>(), 1717000000.123);
}

TEST_F(ApiRete, WithoutTablesOrAdaptersTheListIsEmpty) {
  // Constructing vuota is the only difference from the fixture; with it alive, the list is empty
  // and the adapter fields are blank or 0.
  prova::MacchinaFinta vuota;
  const Risposta r = Chiedi("/api/rete");
  ASSERT_EQ(r.Stato, 200);
  EXPECT_EQ(r.Corpo["rete"], Json::array());
  EXPECT_EQ(r.Corpo["interfaccia"], "");
  EXPECT_EQ(r.Corpo["ip"], "");
  EXPECT_EQ(r.Corpo["if_rx"], 0);
  EXPECT_EQ(r.Corpo["if_tx"], 0);
}

TEST_F(ApiRete, TheConnectionsOfOneProgram) {
  const Risposta r = Chiedi("/api/rete/conn", R"({"pid": 4120})");
  ASSERT_EQ(r.Stato, 200);
  const Json& conn = r.Corpo["conn"];
  // The same 12 connections that "nconn" counts for chrome; the listener and the UDP socket are
  // not among them.
  ASSERT_EQ(conn.size(), 12u);
  EXPECT_EQ(TestoJson(conn[0]),
            R"({"proto":"TCP","ip":"104.16.0.0","porta":443,"locale":"192.168.1.20:50000","chi":"Cloudflare","stato":"aperta","rx":0,"tx":0})");
  EXPECT_EQ(TestoJson(conn[8]),
            R"({"proto":"TCP","ip":"203.0.113.7","porta":8080,"locale":"192.168.1.20:52000","chi":"203.0.113.7","stato":"sto chiamando","rx":0,"tx":0})");
  EXPECT_EQ(r.Corpo["storico"], Json::array());

  // A pid with only listening sockets and a pid that is not present both get empty lists, not an
  // error.
  EXPECT_EQ(TestoJson(Chiedi("/api/rete/conn", R"({"pid": 900})").Corpo), R"({"conn":[],"storico":[]})");
  EXPECT_EQ(TestoJson(Chiedi("/api/rete/conn", R"({"pid": 12345})").Corpo), R"({"conn":[],"storico":[]})");
  // The pid must be a JSON integer. A missing key, a string, a float, null or an array body each
  // get the same 400 text and code.
  for (const char* corpo : {"{}", R"({"pid": "4120"})", R"({"pid": 4120.0})", R"({"pid": null})", "[4120]"}) {
    const Risposta rifiutata = Chiedi("/api/rete/conn", corpo);
    EXPECT_EQ(rifiutata.Stato, 400) << corpo;
    EXPECT_EQ(TestoJson(rifiutata.Corpo), R"({"err":"pid mancante","codice":"api.pid_mancante"})") << corpo;
  }
}

TEST_F(ApiRete, GenericLabelsFollowTheLanguage) {
  ASSERT_TRUE(Lingua::Imposta("en"));
  const Risposta r = Chiedi("/api/rete");
  // Company names stay as they are, and only the generic label follows the language.
  EXPECT_EQ(r.Corpo["rete"][0]["chi"], Json::array({"Google", "Cloudflare", "local network"}));
  EXPECT_EQ(r.Corpo["testata"], Lingua::Testo("ret.testata"));
}

}  // namespace
}  // namespace torvin
