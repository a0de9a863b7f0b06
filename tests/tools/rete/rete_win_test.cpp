// The real tables under test: sockets of the test's own, found again in the snapshot.

#include "tools/rete/rete.h"

#include "engine/lingua.h"
#include "host/api/api.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace torvin::Rete {
namespace {

// Owns one socket of the given family and type, opened with protocol 0. The destructor closes it
// unless socket() failed, and copying is deleted so the handle is closed only once.
class Presa {
 public:
  Presa(int famiglia, int tipo) : s_(::socket(famiglia, tipo, 0)) {}
  ~Presa() {
    if (s_ != INVALID_SOCKET) ::closesocket(s_);
  }
  Presa(const Presa&) = delete;
  Presa& operator=(const Presa&) = delete;
  SOCKET get() const { return s_; }

  // Bound to the loopback address on a port of the system's choice; the port, or 0 on failure.
  int Lega4() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // n is the buffer size going in; getsockname overwrites it with the length it wrote.
    int n = sizeof a;
    if (::bind(s_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(s_, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
      return 0;
    }
    // sin_port was left at 0 by the zero-initialisation, so the system picked the port;
    // getsockname reads back which one it chose.
    return ntohs(a.sin_port);
  }
  // Does the same as Lega4 for the IPv6 loopback address ::1. It returns 0 when bind or
  // getsockname fails, and the test then skips its IPv6 checks.
  int Lega6() {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    int n = sizeof a;
    if (::bind(s_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(s_, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
      return 0;
    }
    return ntohs(a.sin6_port);
  }
  // Reads the local address through a sockaddr_in, so it fits an IPv4 socket such as the connected
  // client, whose port the system assigned at connect().
  int PortaLocale() const {
    sockaddr_in a{};
    int n = sizeof a;
    ::getsockname(s_, reinterpret_cast<sockaddr*>(&a), &n);
    return ntohs(a.sin_port);
  }

 private:
  SOCKET s_;
};

// Holds Winsock 2.2 open for one scope. It is declared before the sockets in the test, so its
// destructor runs after theirs and WSACleanup comes last.
class Winsock {
 public:
  Winsock() {
    WSADATA dati;
    ::WSAStartup(MAKEWORD(2, 2), &dati);
  }
  ~Winsock() { ::WSACleanup(); }
};

// Returns the first row whose protocol and both ports match, or nullptr. The pointer refers into c
// and is valid only while c lives.
const Connessione* Trova(const std::vector<Connessione>& c, const std::string& protocollo, int portaLocale, int portaRemota) {
  const auto i = std::find_if(c.begin(), c.end(), [&](const Connessione& x) {
    return x.Protocollo == protocollo && x.PortaLocale == portaLocale && x.PortaRemota == portaRemota;
  });
  return i == c.end() ? nullptr : &*i;
}

TEST(ReteDelSistema, SocketsOfOurOwnAreInTheTablesAndInTheNetworkRoute) {
  Winsock winsock;
  Presa ascolto(AF_INET, SOCK_STREAM);
  const int porta = ascolto.Lega4();
  ASSERT_NE(porta, 0);
  ASSERT_EQ(::listen(ascolto.get(), 1), 0);
  Presa cliente(AF_INET, SOCK_STREAM);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<u_short>(porta));
  ASSERT_EQ(::connect(cliente.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // Accepting gives the loopback pair both ends, so the snapshot holds a row for each direction.
  const SOCKET accettato = ::accept(ascolto.get(), nullptr, nullptr);
  ASSERT_NE(accettato, INVALID_SOCKET);
  const int portaCliente = cliente.PortaLocale();
  Presa udp(AF_INET, SOCK_DGRAM);
  const int portaUdp = udp.Lega4();
  ASSERT_NE(portaUdp, 0);
  Presa ascolto6(AF_INET6, SOCK_STREAM);
  const int porta6 = ascolto6.Lega6();
  // IPv6 is optional: if bind or listen fails, v6 is false and the ::1 checks are skipped.
  const bool v6 = porta6 != 0 && ::listen(ascolto6.get(), 1) == 0;

  // One snapshot, taken only after every socket is bound, listening or connected.
  const std::vector<Connessione> c = Connessioni();
  // Wine names no owner (pid 0) for any row: the rows are matched by port.
  const Connessione* l = Trova(c, "TCP", porta, 0);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->IpLocale, "127.0.0.1");
  EXPECT_EQ(l->IpRemoto, "0.0.0.0");
  EXPECT_EQ(l->Stato, "in ascolto");
  const Connessione* andata = Trova(c, "TCP", portaCliente, porta);
  ASSERT_NE(andata, nullptr);
  EXPECT_EQ(andata->IpRemoto, "127.0.0.1");
  EXPECT_EQ(andata->Stato, "aperta");
  // The accepted end: its local port is the listener's and its remote port is the client's.
  EXPECT_NE(Trova(c, "TCP", porta, portaCliente), nullptr);
  const Connessione* u = Trova(c, "UDP", portaUdp, 0);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->IpLocale, "127.0.0.1");
  // A UDP row has no remote side, so its remote address is the empty string.
  EXPECT_EQ(u->IpRemoto, "");
  EXPECT_EQ(u->Stato, "in ascolto");
  if (v6) {
    const Connessione* l6 = Trova(c, "TCP", porta6, 0);
    ASSERT_NE(l6, nullptr);
    EXPECT_EQ(l6->IpLocale, "::1");
    EXPECT_EQ(l6->IpRemoto, "::");
  }

  const int mio = static_cast<int>(::GetCurrentProcessId());
  Api api;
  const Risposta r = api.Gestisci("/api/rete", Json::object());
  ASSERT_EQ(r.Stato, 200);
  const Json& rete = r.Corpo["rete"];
  const auto nostro = std::find_if(rete.begin(), rete.end(), [&](const Json& p) { return p["pid"] == mio; });
  // When the table does name owners, our pid's group has at least two connections and at least two
  // listeners (TCP and UDP). Its connection list holds the client end, where "porta" is the
  // listener's port and "locale" is the client's address.
  if (l->Pid == mio) {
    ASSERT_NE(nostro, rete.end());
    EXPECT_GE((*nostro)["nconn"].get<int>(), 2);
    EXPECT_GE((*nostro)["in_ascolto"].get<int>(), 2);
    const Risposta conn = api.Gestisci("/api/rete/conn", Json{{"pid", mio}});
    const Json& elenco = conn.Corpo["conn"];
    EXPECT_TRUE(std::any_of(elenco.begin(), elenco.end(), [&](const Json& x) {
      return x["porta"] == porta && x["locale"] == "127.0.0.1:" + std::to_string(portaCliente) && x["chi"] == Lingua::Testo("net.questo");
    }));
  } else {
    // Rows without an owner belong to no program.
    EXPECT_EQ(l->Pid, 0);
    // With no owners, no group carries our pid and no group is formed for pid 0.
    EXPECT_EQ(nostro, rete.end());
    EXPECT_TRUE(std::none_of(rete.begin(), rete.end(), [](const Json& p) { return p["pid"] == 0; }));
  }
  ::closesocket(accettato);
}

// An empty name means no adapter was chosen, so it has no address and zero traffic. Otherwise the
// name must not be excluded and its IPv4 address must not be loopback.
TEST(ReteDelSistema, TheBusiestAdapterIsARealOne) {
  const Scheda s = Adattatore();
  if (s.Nome.empty()) {
    EXPECT_EQ(s.Ipv4, "");
    EXPECT_EQ(s.Ricevuti + s.Inviati, 0);
    return;
  }
  EXPECT_FALSE(NomeEscluso(s.Nome)) << s.Nome;
  EXPECT_NE(s.Ipv4, "");
  EXPECT_NE(s.Ipv4, "127.0.0.1");
}

}  // namespace
}  // namespace torvin::Rete
