#pragma once
// Which programs hold network connections right now, and which adapter carries the traffic.
// Every call takes a fresh snapshot of the system's TCP and UDP tables; nothing is kept.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvin::Rete {

struct Connessione {
  std::string Protocollo;  // "TCP" or "UDP"
  std::string IpLocale;
  int PortaLocale = 0;
  std::string IpRemoto;    // empty for UDP
  int PortaRemota = 0;     // 0 for UDP
  std::string Stato;       // from Stati; "in ascolto" for UDP
  int Pid = 0;

  bool operator==(const Connessione&) const = default;
};
// "Connessione { Protocollo = TCP, IpLocale = ..., ... }"
std::string Testo(const Connessione& c);

// One process that holds connections.
struct Programma {
  std::string Nome;       // image name without extension, or "pid " and the id
  std::string Percorso;   // full path of its executable; "" when it cannot be read
  std::string Utente;     // "" when unknown
  std::vector<Connessione> Connessioni;
  int Pid = 0;
};

// The busiest network adapter; all empty and 0 when none qualifies.
struct Scheda {
  std::string Nome;
  std::string Ipv4;
  std::int64_t Ricevuti = 0;
  std::int64_t Inviati = 0;
};

struct Quadro {
  std::vector<Programma> Programmi;  // more connections first, then by name ignoring case
  Scheda Adattatore;
};

Quadro Istantanea();
// The label the page shows beside a remote address: a named range, else the address itself;
// "" for "" and for the all-zero addresses.
std::string EtichettaRemota(std::string_view ip);
// TCP over IPv4, TCP over IPv6, UDP over IPv4, in that order.
std::vector<Connessione> Connessioni();
Scheda Adattatore();

// ---- the pieces, for the platform halves and for tests ----

// TCP state texts by MIB_TCP_STATE number; fixed Italian, not text keys.
extern const std::array<const char*, 13> Stati;
// The text of a state number; "" outside 0 to 12.
std::string NomeStato(std::int64_t numero);
// A port field: the low 16 bits hold the port in network byte order.
int Porta(std::uint32_t campo);

enum class Tabella { Tcp4, Tcp6, Udp4 };
// Appends the rows of a table buffer (a 32-bit row count, then the rows from byte 4); a row
// that does not fit in the buffer ends the read, the rows before it stay.
void Decodifica(Tabella tabella, std::string_view buffer, std::vector<Connessione>& uscita);

// Reads a table through `chiama` (buffer, in/out size) -> Windows error code: asks for the size,
// then fills a buffer of that size; when the table grew meanwhile (ERROR_INSUFFICIENT_BUFFER
// with the new size) it tries again with the larger buffer, a few times. None when the size
// is 0 or a call fails otherwise.
using ChiamataTabella = std::function<std::uint32_t(void* buffer, std::uint32_t* misura)>;
std::optional<std::string> LeggiTabella(const ChiamataTabella& chiama);

struct NomeProcesso {
  std::string Nome;
  std::string Percorso;
};
// Groups the connections by process id in order of first appearance (ids 0 and below are left
// out), names each through `nomina` ("pid N" when it answers none), adds the user, and sorts.
std::vector<Programma> Programmi(const std::vector<Connessione>& connessioni, const std::map<int, std::string>& utenti,
                                 const std::function<std::optional<NomeProcesso>(int pid)>& nomina);
void Ordina(std::vector<Programma>& programmi);

// One network interface as the system lists it.
struct Interfaccia {
  std::string Nome;         // friendly name
  std::string Descrizione;
  bool Attiva = false;      // operational status Up
  std::uint32_t Tipo = 0;   // IF_TYPE_*: 24 loopback, 131 tunnel
  bool IndirizzoFisico = false;
  bool Gateway = false;
  std::string Ipv4;         // the first IPv4 unicast address, "" when none
  std::uint32_t Indice = 0;
};
// Virtual filter and scheduler adapters, by name or description.
bool NomeEscluso(std::string_view testo);
bool Candidata(const Interfaccia& i);
using LetturaContatori = std::function<std::optional<std::pair<std::uint64_t, std::uint64_t>>(const Interfaccia&)>;
// The candidate with the most bytes received plus sent; the earlier one on a tie.
Scheda Scegli(const std::vector<Interfaccia>& interfacce, const LetturaContatori& contatori);

}  // namespace torvin::Rete
