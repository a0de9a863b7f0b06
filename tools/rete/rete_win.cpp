// The network on Windows: the IP Helper's TCP and UDP tables with their owning processes, and the
// adapters with their counters.

#include "tools/rete/rete_sistema.h"

#include "engine/base/unicode_win.h"
#include "tools/rete/indirizzo.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <netioapi.h>

#include <memory>

namespace torvin::Rete::Sistema {

std::optional<std::string> LeggiTabella(Tabella tabella) {
  // Adapts the IP Helper calls to the ChiamataTabella shape, and Rete::LeggiTabella drives the
  // size query and the retries. The size is copied in and back out so the API can report how large
  // a buffer it needs.
  return Rete::LeggiTabella([tabella](void* buffer, std::uint32_t* misura) -> std::uint32_t {
    DWORD n = *misura;
    DWORD esito;
    switch (tabella) {
      // FALSE asks for an unsorted table; TCP_TABLE_OWNER_PID_ALL returns rows in every state
      // together with the owning process id.
      case Tabella::Tcp4: esito = ::GetExtendedTcpTable(buffer, &n, FALSE, AF_INET, TCP_TABLE_OWNER_PID_ALL, 0); break;
      case Tabella::Tcp6: esito = ::GetExtendedTcpTable(buffer, &n, FALSE, AF_INET6, TCP_TABLE_OWNER_PID_ALL, 0); break;
      // Only Udp4 reaches the default branch.
      default: esito = ::GetExtendedUdpTable(buffer, &n, FALSE, AF_INET, UDP_TABLE_OWNER_PID, 0); break;
    }
    *misura = n;
    return esito;
  });
}

std::optional<std::vector<Interfaccia>> Interfacce() {
  constexpr ULONG Opzioni = GAA_FLAG_INCLUDE_GATEWAYS | GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  // The list can grow between the size query and the read: a few tries with the size it asks.
  ULONG misura = 16 * 1024;
  std::unique_ptr<unsigned char[]> buffer;
  ULONG esito = ERROR_BUFFER_OVERFLOW;
  // After 4 overflows, esito stays ERROR_BUFFER_OVERFLOW and the function returns none.
  for (int tentativo = 0; tentativo < 4 && esito == ERROR_BUFFER_OVERFLOW; ++tentativo) {
    buffer = std::make_unique<unsigned char[]>(misura);
    esito = ::GetAdaptersAddresses(AF_UNSPEC, Opzioni, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()), &misura);
  }
  // No adapters at all is an empty list, not a failure.
  if (esito == ERROR_NO_DATA) return std::vector<Interfaccia>{};
  if (esito != NO_ERROR) return std::nullopt;

  std::vector<Interfaccia> interfacce;
  // The adapters form a linked list inside buffer, which stays alive until the function returns.
  for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()); a; a = a->Next) {
    Interfaccia i;
    i.Nome = Stretto(a->FriendlyName);
    i.Descrizione = Stretto(a->Description);
    i.Attiva = a->OperStatus == IfOperStatusUp;
    i.Tipo = a->IfType;
    i.IndirizzoFisico = a->PhysicalAddressLength > 0;
    i.Gateway = a->FirstGatewayAddress != nullptr;
    // IfIndex is the value Contatori later hands to GetIfEntry2.
    i.Indice = a->IfIndex;
    // Only the first IPv4 unicast address is kept; IPv6 addresses are passed over.
    for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
      const SOCKADDR* s = u->Address.lpSockaddr;
      if (s && s->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(s);
        i.Ipv4 = TestoIPv4(reinterpret_cast<const std::uint8_t*>(&v4->sin_addr));
        break;
      }
    }
    interfacce.push_back(std::move(i));
  }
  return interfacce;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> Contatori(const Interfaccia& interfaccia) {
  // The row is zeroed, so its LUID is zero and GetIfEntry2 looks the interface up by
  // InterfaceIndex.
  MIB_IF_ROW2 riga{};
  riga.InterfaceIndex = interfaccia.Indice;
  if (::GetIfEntry2(&riga) != NO_ERROR) return std::nullopt;
  return std::pair{static_cast<std::uint64_t>(riga.InOctets), static_cast<std::uint64_t>(riga.OutOctets)};
}

}  // namespace torvin::Rete::Sistema
