// Areas 16 to 19 over the native stand-in machine: a frozen machine whose processes never use
// the processor, and one listening socket that claims a peer.

#include "engine/base/file.h"
#include "engine/lingua.h"
#include "engine/registro.h"
#include "selfcheck/aree.h"
#include "selfcheck/collaudo.h"
#include "supporto/cartella_prova.h"
#include "supporto/macchina_finta_posix.h"
#include "supporto/tabelle_rete.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

class AreeReteTest : public ::testing::Test {
 protected:
  AreeReteTest() {
    dati.ambiente.finto.cartelle[CartellaNota::Temp] = dati.cartella.Sotto("temp");
    File::CreaCartelle(dati.cartella.Sotto("temp"));
    File::CreaCartelle(Registro::CartellaDati());
    // Forgotten on setup and teardown, so a language left current by one test does not reach the
    // next.
    Lingua::DimenticaCorrente();

    Json processi = Json::array();
    const char* sid[] = {"S-1-5-18", "S-1-5-19", "S-1-5-20", "S-1-5-21-1-2-3-1001"};
    // Twelve processes, pids 100 to 111, with cpu 1000 * i and the first six in session 0. The
    // SIDs cycle every four, so i = 3, 7 and 11 get the user SID and the other nine give the "9 di
    // sistema" expected.
    for (int i = 0; i < 12; ++i) {
      Json p = Json::object();
      p["pid"] = 100 + i;
      p["nome"] = "p" + std::to_string(i) + ".exe";
      p["cpu"] = 1000 * i;
      p["sessione"] = i < 6 ? 0 : 1;
      p["sid"] = sid[i % 4];
      processi.push_back(p);
    }
    Json doc = Json::object();
    doc["processori"] = 4;
    // 8,589,934,592 bytes total and 2,147,483,648 free are 8 and 2 GiB, so the report shows 6.0
    // GiB used out of 8.0 GiB.
    doc["memoria"] = LeggiJson(R"({"totale": 8589934592, "libera": 2147483648})");
    // Maps the one user SID to an account, which the report lists as anna among the owner names.
    doc["conti"] = LeggiJson(R"({"S-1-5-21-1-2-3-1001": "PC\\anna"})");
    doc["processi"] = processi;
    macchina.Scrivi("processi.json", doc);
    macchina.Scrivi("tcp4.bin", prova::Tabella()
                                    .Tcp4(5, {192, 168, 1, 20}, 50000, {142, 250, 180, 3}, 443, 100)
                                    .Tcp4(2, {0, 0, 0, 0}, 135, {0, 0, 0, 0}, 0, 101)
                                    .Tcp4(2, {0, 0, 0, 0}, 139, {10, 0, 0, 1}, 0, 101)
                                    .Buffer());
    // One active adapter: 3,221,225,472 bytes received and 1,048,576 sent read as ↓3.0 GiB ↑1.0
    // MiB, and its name and address appear in the rete summary.
    macchina.Scrivi("schede.json", LeggiJson(R"({"schede": [{"nome": "Ethernet", "attiva": true, "tipo": 6,
      "fisico": true, "gateway": true, "ipv4": "192.168.1.20", "ricevuti": 3221225472, "inviati": 1048576}]})"));
  }
  ~AreeReteTest() override { Lingua::DimenticaCorrente(); }

  std::string Esegui() {
    const std::string rapporto = dati.cartella.Sotto("collaudo.txt");
    Collaudo::EseguiAree(rapporto, {{"processi", [](const std::string&) { Collaudo::Processi(); }},
                                    {"utenti", [](const std::string&) { Collaudo::Utenti(); }},
                                    {"rete", [](const std::string&) { Collaudo::Rete(); }},
                                    {"intervalli", [](const std::string&) { Collaudo::Intervalli(); }}});
    return File::Leggi(rapporto).value_or("");
  }

  prova::DatiDiProva dati;
  prova::MacchinaFinta macchina;
};

TEST_F(AreeReteTest, AFrozenMachineAndATalkingListenerAreCaught) {
  const std::string rapporto = Esegui();
  const char* attese[] = {
      "  ok   processi: l'elenco non e' vuoto\r\n",
      "  ok   processi: hanno tutti un nome e un pid\r\n",
      "  ok   processi: la prima lettura NON inventa la percentuale\r\n",
      // The stand-in's processes never run, and the self-test's own is not among them.
      "  NO   processi: la seconda lettura la calcola  (il collaudo ha lavorato fra le due letture e non risulta attivo: sospetto)\r\n",
      "  ok   processi: nessuna percentuale assurda\r\n",
      "  ok   memoria: i conti tornano\r\n",
      "       (12 processi, 6.0 GiB usati su 8.0 GiB)\r\n",
      "  ok   utenti: si sa di chi sono i processi\r\n",
      "  ok   utenti: anche quelli di sistema\r\n",
      "       (12 processi con proprietario, di cui 9 di sistema; nomi: sistema, servizio locale, servizio di rete, anna)\r\n",
      "  ok   rete: qualcuno sta usando la rete\r\n",
      "  ok   rete: i totali della scheda ci sono\r\n",
      "  ok   rete: le porte sono numeri di porta\r\n",
      "  NO   rete: le prese in ascolto non parlano con nessuno  (10.0.0.1)\r\n",
      "  ok   rete: la rete di casa si riconosce\r\n",
      "       (2 programmi in rete, 3 connessioni, scheda Ethernet 192.168.1.20, ↓3.0 GiB ↑1.0 MiB)\r\n",
      "  ok   intervalli: il file condiviso si carica\r\n",
      "  ok   intervalli: i grandi si riconoscono\r\n",
      "  ok   intervalli: funziona anche in IPv6\r\n",
      "  ok   intervalli: la rete di casa e questo computer\r\n",
      "  ok   intervalli: i nomi generici seguono la lingua, quelli propri no\r\n",
      "  ok   intervalli: le maschere strette non sbordano\r\n",
      "  ok   intervalli: quello che non si sa resta sconosciuto\r\n",
      "RISULTATO: 20 passati, 2 falliti\r\n",
  };
  // Each expected line is searched from where the previous one matched, so the test also checks
  // their order.
  std::size_t da = 0;
  for (const char* riga : attese) {
    const std::size_t dove = rapporto.find(riga, da);
    ASSERT_NE(dove, std::string::npos) << riga << "\n" << rapporto;
    da = dove;
  }
  // The language was switched for two readings and is back, with no language file left behind.
  EXPECT_FALSE(File::EsisteFile(Lingua::PercorsoFile()));
}

TEST_F(AreeReteTest, AMachineWithoutProcessesOrMemoryEndsTheAreasEarly) {
  // An empty object leaves the areas with no processes and no memory figures. Each affected area
  // stops after its first failed check, so the later checks named below never appear.
  macchina.Scrivi("processi.json", std::string("{}"));
  const std::string rapporto = Esegui();
  EXPECT_NE(rapporto.find("  NO   processi: l'elenco non e' vuoto  (0 processi)\r\n"), std::string::npos) << rapporto;
  EXPECT_NE(rapporto.find("  NO   memoria: si legge  (GlobalMemoryStatusEx non risponde)\r\n"), std::string::npos) << rapporto;
  EXPECT_EQ(rapporto.find("memoria: i conti tornano"), std::string::npos) << rapporto;
  EXPECT_NE(rapporto.find("  NO   utenti: si sa di chi sono i processi  (conosciuti solo 0 processi su tutti quelli aperti)\r\n"),
            std::string::npos)
      << rapporto;
  EXPECT_EQ(rapporto.find("utenti: anche quelli di sistema"), std::string::npos) << rapporto;
}

}  // namespace
}  // namespace torvin
