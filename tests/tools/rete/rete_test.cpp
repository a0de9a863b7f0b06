/*
 * Tests the network tool's pure logic with made-up data. Raw system table buffers are decoded into
 * Connessione rows, and a table whose size grows between calls is read through a callback.
 * Connections are grouped into programs by process id and sorted. The busiest qualifying adapter
 * is chosen from a list. Remote addresses are labelled. Each system call is replaced by a buffer
 * built by prova::Tabella or by a lambda, so the same rules run without a live network.
 */
#include "tools/rete/rete.h"

#include "supporto/tabelle_rete.h"

#include <gtest/gtest.h>

namespace torvin::Rete {

// Lets gtest print a Connessione as Testo shows it when a comparison fails. It must live in
// torvin::Rete so argument-dependent lookup finds it.
void PrintTo(const Connessione& c, std::ostream* os) { *os << Testo(c); }

namespace {

using prova::Ip4;
using prova::Ip6;

const Ip6 Locale6 = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
// An IPv4-mapped IPv6 address, expected below in its dotted-tail form.
const Ip6 Mappato = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 151, 101, 1, 69};

TEST(ReteTabelle, RowsDecodeFromTheTableBuffers) {
  std::vector<Connessione> c;
  Decodifica(Tabella::Tcp4,
             prova::Tabella()
                 .Tcp4(5, {192, 168, 1, 20}, 50512, {142, 250, 180, 3}, 443, 4120)
                 .Tcp4(2, {0, 0, 0, 0}, 135, {0, 0, 0, 0}, 0, 0)
                 .Tcp4(11, {127, 0, 0, 1}, 65535, {127, 0, 0, 1}, 1, 88)
                 .Tcp4(13, {10, 0, 0, 2}, 80, {10, 0, 0, 3}, 8080, 7)
                 .Buffer(),
             c);
  Decodifica(Tabella::Tcp6, prova::Tabella().Tcp6(5, Locale6, 1025, Mappato, 443, 900).Buffer(), c);
  Decodifica(Tabella::Udp4, prova::Tabella().Udp4({0, 0, 0, 0}, 5353, 1500).Buffer(), c);
  // States 5, 2 and 11 have texts, while 13 has none. A UDP row has no remote end, so its remote
  // address is empty, its port is 0 and its state is "in ascolto". The three calls appended their
  // rows to c in order.
  const std::vector<Connessione> attese = {
      {"TCP", "192.168.1.20", 50512, "142.250.180.3", 443, "aperta", 4120},
      {"TCP", "0.0.0.0", 135, "0.0.0.0", 0, "in ascolto", 0},
      {"TCP", "127.0.0.1", 65535, "127.0.0.1", 1, "attesa finale", 88},
      {"TCP", "10.0.0.2", 80, "10.0.0.3", 8080, "", 7},
      {"TCP", "2001:db8::1", 1025, "::ffff:151.101.1.69", 443, "aperta", 900},
      {"UDP", "0.0.0.0", 5353, "", 0, "in ascolto", 1500},
  };
  EXPECT_EQ(c, attese);
}

TEST(ReteTabelle, APortIsTheLowHalfInNetworkOrder) {
  // Only the low 16 bits count, byte-swapped: bytes 01 BB give 0x01BB = 443.
  EXPECT_EQ(Porta(0x0000BB01), 443);        // the bytes 0x01 0xBB
  EXPECT_EQ(Porta(0xABCDBB01), 443);        // whatever the high half holds
  EXPECT_EQ(Porta(prova::CampoPorta(65535)), 65535);
  EXPECT_EQ(Porta(prova::CampoPorta(256)), 256);
  EXPECT_EQ(Porta(prova::CampoPorta(1)), 1);
}

// Texts exist only for states 1 to 12. Zero, 13, negative values and all bits set give an empty
// string.
TEST(ReteTabelle, StateNumbersOutsideTheTableHaveNoText) {
  EXPECT_EQ(NomeStato(0), "");
  EXPECT_EQ(NomeStato(1), "chiusa");
  EXPECT_EQ(NomeStato(12), "azzerata");
  EXPECT_EQ(NomeStato(13), "");
  EXPECT_EQ(NomeStato(-1), "");
  EXPECT_EQ(NomeStato(0xFFFFFFFF), "");
}

TEST(ReteTabelle, AShortBufferKeepsTheWholeRowsBeforeIt) {
  const std::string intera = prova::Tabella()
                                 .Udp4({10, 0, 0, 1}, 53, 1)
                                 .Udp4({10, 0, 0, 2}, 53, 2)
                                 .Udp4({10, 0, 0, 3}, 53, 3)
                                 .Buffer();
  std::vector<Connessione> c;
  // Losing one byte breaks only the last row. The two whole rows before it are kept, the second
  // with pid 2.
  Decodifica(Tabella::Udp4, intera.substr(0, intera.size() - 1), c);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[1].Pid, 2);
  c.clear();
  // A count larger than the rows present.
  Decodifica(Tabella::Udp4, prova::Tabella().Udp4({10, 0, 0, 1}, 53, 1).Buffer(1000), c);
  // The buffer declares 1000 rows but holds one, and only the row actually present is read.
  EXPECT_EQ(c.size(), 1u);
  c.clear();
  Decodifica(Tabella::Tcp4, "", c);
  // An empty buffer, and one shorter than the row count field, both give no rows.
  Decodifica(Tabella::Tcp4, std::string("\x01\x00", 2), c);
  EXPECT_TRUE(c.empty());
}

// A table the size of `righe[call]` rows at each call, as the system's grows between calls.
struct TabellaCrescente {
  std::vector<std::uint32_t> righe;
  std::size_t chiamate = 0;
  // A 4-byte row count plus 12 bytes per row. For example, 9 rows need 4 + 108 = 112 bytes.
  std::uint32_t Misura(std::uint32_t n) const { return 4 + 12 * n; }
  std::uint32_t operator()(void* buffer, std::uint32_t* misura) {
    // Each call moves to the next size. Past the end of righe, it keeps returning the last one.
    const std::uint32_t n = righe[std::min(chiamate++, righe.size() - 1)];
    // Follows the size-query convention: with no buffer, or one too small, it reports the needed
    // size and returns 122.
    if (!buffer || *misura < Misura(n)) {
      *misura = Misura(n);
      return 122;  // ERROR_INSUFFICIENT_BUFFER
    }
    // Writes only the row count into the first 4 bytes. The rest of the buffer stays as
    // LeggiTabella allocated it.
    std::memcpy(buffer, &n, 4);
    return 0;
  }
};

TEST(ReteTabelle, ATableThatGrowsBetweenTheCallsIsReadAgainLarger) {
  TabellaCrescente t{{3, 5, 9}};
  const auto buffer = LeggiTabella(std::ref(t));
  ASSERT_TRUE(buffer);
  // The calls, traced: no buffer, so Misura(3) = 40 is reported. A 40-byte buffer is below
  // Misura(5) = 64. A 64-byte buffer is below Misura(9) = 112. A 112-byte buffer succeeds.
  EXPECT_EQ(t.chiamate, 4u);  // the size, then 5, 9 and 9 rows
  EXPECT_EQ(buffer->size(), t.Misura(9));
  // The first byte is the low byte of the row count, 9.
  EXPECT_EQ(static_cast<unsigned char>((*buffer)[0]), 9);
}

TEST(ReteTabelle, TablesThatCannotBeReadGiveNothing) {
  // Growing at every call: given up after a few tries rather than looping.
  std::vector<std::uint32_t> sempre;
  // Rows 1 to 99, so every call asks for more room than the one before.
  for (std::uint32_t i = 1; i < 100; ++i) sempre.push_back(i);
  TabellaCrescente t{sempre};
  EXPECT_FALSE(LeggiTabella(std::ref(t)));
  EXPECT_LT(t.chiamate, 10u);

  int chiamate = 0;
  // A size of zero with success ends the read after a single call, with nothing returned.
  EXPECT_FALSE(LeggiTabella([&](void*, std::uint32_t* misura) -> std::uint32_t {
    ++chiamate;
    *misura = 0;
    return 0;
  }));
  EXPECT_EQ(chiamate, 1);
  // Any failure other than 122 gives nothing, with no retry.
  EXPECT_FALSE(LeggiTabella([](void*, std::uint32_t* misura) -> std::uint32_t {
    *misura = 100;
    return 5;  // ERROR_ACCESS_DENIED
  }));
}

// One connection template in which only the pid and the remote port vary.
Connessione Con(int pid, int portaRemota = 443) { return {"TCP", "10.0.0.2", 50000, "1.2.3.4", portaRemota, "aperta", pid}; }

TEST(RetePrograms, ConnectionsGroupByProcessNamedAndSorted) {
  // Pids 0 and -4 yield no program. Pids 10, 20, 30 and 40 have two connections each, and 50 has
  // one. Pid 50 has no name, so it is shown as "pid 50".
  const std::vector<Connessione> connessioni = {Con(30), Con(0), Con(10), Con(30, 80), Con(20), Con(-4), Con(10, 0),
                                                 Con(40), Con(40),  Con(20), Con(50)};
  const std::map<int, std::string> utenti = {{10, "anna"}, {30, "sistema"}};
  const std::map<int, NomeProcesso> nomi = {
      {10, {"Explorer", "C:\\Windows\\explorer.exe"}},
      {20, {"chrome", "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe"}},
      {30, {"svchost", ""}},
      {40, {"Zeta", ""}},
  };
  // Returns nullopt for a pid the lookup does not know, as for a process that has already ended.
  const auto programmi = Programmi(connessioni, utenti, [&](int pid) -> std::optional<NomeProcesso> {
    const auto n = nomi.find(pid);
    if (n == nomi.end()) return std::nullopt;
    return n->second;
  });
  std::vector<std::pair<std::string, std::size_t>> visti;
  for (const auto& p : programmi) visti.emplace_back(p.Nome, p.Connessioni.size());
  // Two connections each: by name ignoring case, chrome before Explorer; then the single ones.
  EXPECT_EQ(visti, (std::vector<std::pair<std::string, std::size_t>>{
                       {"chrome", 2}, {"Explorer", 2}, {"svchost", 2}, {"Zeta", 2}, {"pid 50", 1}}));
  EXPECT_EQ(programmi[1].Utente, "anna");
  EXPECT_EQ(programmi[1].Percorso, "C:\\Windows\\explorer.exe");
  // A program's connections keep the order they had in the input.
  EXPECT_EQ(programmi[1].Connessioni, (std::vector<Connessione>{Con(10), Con(10, 0)}));
  EXPECT_EQ(programmi[2].Utente, "sistema");
  // A process that ended before it could be named still carries its connections.
  EXPECT_EQ(programmi[4].Pid, 50);
  EXPECT_EQ(programmi[4].Percorso, "");
  EXPECT_EQ(programmi[4].Utente, "");
  EXPECT_EQ(programmi[4].Connessioni, (std::vector<Connessione>{Con(50)}));
}

// "b" and "B" are equal when case is ignored, so the sort keeps their original order, with "a"
// first.
TEST(RetePrograms, EqualProgramsKeepTheirFirstAppearance) {
  std::vector<Programma> p(3);
  p[0].Nome = "b";
  p[0].Pid = 1;
  p[1].Nome = "B";
  p[1].Pid = 2;
  p[2].Nome = "a";
  p[2].Pid = 3;
  Ordina(p);
  EXPECT_EQ(p[0].Pid, 3);
  EXPECT_EQ(p[1].Pid, 1);
  EXPECT_EQ(p[2].Pid, 2);
}

// An adapter that passes every rule, so each test changes one field to disqualify it.
Interfaccia Scheda_(std::string nome, std::uint32_t indice) {
  Interfaccia i;
  i.Nome = std::move(nome);
  i.Descrizione = "Intel(R) Ethernet Connection";
  i.Attiva = true;
  i.Tipo = 6;
  i.IndirizzoFisico = true;
  i.Gateway = true;
  i.Ipv4 = "192.168.1.20";
  i.Indice = indice;
  return i;
}

TEST(ReteAdattatore, TheBusiestRealAdapterWins) {
  // Received plus sent per index: 1 has 200, 2 and 3 have 5010 each, and 4 has 2^31, but 4 is the
  // filter excluded by its name.
  std::map<std::uint32_t, std::pair<std::uint64_t, std::uint64_t>> traffico = {
      {1, {100, 100}}, {2, {5000, 10}}, {3, {4000, 1010}}, {4, {1u << 30, 1u << 30}}, {5, {1, 1}}};
  auto contatori = [&](const Interfaccia& i) -> std::optional<std::pair<std::uint64_t, std::uint64_t>> {
    const auto t = traffico.find(i.Indice);
    if (t == traffico.end()) return std::nullopt;
    return t->second;
  };
  Interfaccia filtro = Scheda_("Ethernet-WFP Native MAC Layer LightWeight Filter-0000", 4);
  EXPECT_TRUE(NomeEscluso(filtro.Nome));
  EXPECT_TRUE(NomeEscluso("QoS Packet Scheduler"));
  EXPECT_TRUE(NomeEscluso("WAN miniport (IP)"));
  EXPECT_FALSE(NomeEscluso("Wi-Fi"));

  std::vector<Interfaccia> elenco = {Scheda_("Ethernet", 1), Scheda_("Wi-Fi", 2), Scheda_("Ethernet 2", 3), filtro};
  // Indices 2 and 3 tie at 5010, and the earlier one in the list wins.
  const Scheda s = Scegli(elenco, contatori);
  // 5010 each: the earlier of the two.
  EXPECT_EQ(s.Nome, "Wi-Fi");
  EXPECT_EQ(s.Ipv4, "192.168.1.20");
  EXPECT_EQ(s.Ricevuti, 5000);
  EXPECT_EQ(s.Inviati, 10);

  // Each rule that disqualifies, on an adapter that would otherwise win.
  std::vector<std::function<void(Interfaccia&)>> guasti = {
      [](Interfaccia& i) { i.Attiva = false; },
      [](Interfaccia& i) { i.Tipo = 24; },
      [](Interfaccia& i) { i.Tipo = 131; },
      [](Interfaccia& i) { i.Descrizione = "Hyper-V Virtual Switch Extension Filter"; },
      [](Interfaccia& i) { i.IndirizzoFisico = false; },
      [](Interfaccia& i) { i.Gateway = false; },
      [](Interfaccia& i) { i.Ipv4.clear(); },
      [](Interfaccia& i) { i.Indice = 99; },  // its counters cannot be read
  };
  // Each disqualified "Grande" would otherwise win with 2^31 bytes, leaving Ethernet with its 200
  // as the answer.
  for (std::size_t g = 0; g < guasti.size(); ++g) {
    Interfaccia grande = Scheda_("Grande", 4);
    guasti[g](grande);
    EXPECT_EQ(Scegli({Scheda_("Ethernet", 1), grande}, contatori).Nome, "Ethernet") << g;
  }
}

TEST(ReteAdattatore, WithoutACandidateTheAnswerIsEmpty) {
  // A loopback type and a WFP filter description both disqualify, so neither adapter can be
  // chosen.
  auto contatori = [](const Interfaccia&) { return std::optional<std::pair<std::uint64_t, std::uint64_t>>({7, 7}); };
  Interfaccia loopback = Scheda_("Loopback Pseudo-Interface 1", 1);
  loopback.Tipo = 24;
  Interfaccia filtro = Scheda_("vEthernet", 2);
  filtro.Descrizione = "WFP 802.3 MAC Layer LightWeight Filter";
  const Scheda s = Scegli({loopback, filtro}, contatori);
  EXPECT_EQ(s.Nome, "");
  EXPECT_EQ(s.Ipv4, "");
  EXPECT_EQ(s.Ricevuti, 0);
  EXPECT_EQ(s.Inviati, 0);
  // An adapter with no traffic at all still beats none.
  auto zero = [](const Interfaccia&) { return std::optional<std::pair<std::uint64_t, std::uint64_t>>({0, 0}); };
  EXPECT_EQ(Scegli({Scheda_("Ethernet", 1)}, zero).Nome, "Ethernet");
}

// No range list is loaded here, so each address falls back to its own text. Empty text and the
// all-zero addresses of both families give an empty label.
TEST(ReteEtichette, AddressesWithoutARangeShowThemselves) {
  EXPECT_EQ(EtichettaRemota(""), "");
  EXPECT_EQ(EtichettaRemota("0.0.0.0"), "");
  EXPECT_EQ(EtichettaRemota("::"), "");
  EXPECT_EQ(EtichettaRemota("non un indirizzo"), "non un indirizzo");
  EXPECT_EQ(EtichettaRemota("203.0.113.7"), "203.0.113.7");
  EXPECT_EQ(EtichettaRemota("2001:db9::5"), "2001:db9::5");
}

}  // namespace
}  // namespace torvin::Rete
