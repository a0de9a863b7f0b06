/*
 * Builds a snapshot of the open connections grouped by program, plus the busiest network adapter.
 * Connessioni reads the TCP over IPv4, TCP over IPv6 and UDP over IPv4 tables through Sistema, and
 * Decodifica turns their raw fixed-size rows into Connessione values. Programmi groups these by
 * process id, names each process and sorts the groups. Adattatore picks one interface by its
 * traffic counters. Istantanea combines the two, and EtichettaRemota gives a remote address a
 * readable label through Intervalli.
 */
#include "tools/rete/rete.h"

#include "engine/base/hash_testo.h"
#include "engine/base/unicode.h"
#include "tools/processi/processi_sistema.h"
#include "tools/processi/utenti.h"
#include "tools/rete/indirizzo.h"
#include "tools/rete/intervalli.h"
#include "tools/rete/rete_sistema.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace torvin::Rete {

namespace {

constexpr std::uint32_t NessunErrore = 0;
constexpr std::uint32_t BufferInsufficiente = 122;  // ERROR_INSUFFICIENT_BUFFER
// A table that keeps growing faster than it can be copied is given up after this many tries.
constexpr int TentativiTabella = 5;

// Copies the 4 bytes with memcpy, so the row needs no particular alignment.
std::uint32_t Parola(std::string_view buffer, std::size_t posizione) {
  std::uint32_t v;
  std::memcpy(&v, buffer.data() + posizione, 4);
  return v;  // little-endian on every machine the program runs on
}

const std::uint8_t* Byte(std::string_view buffer, std::size_t posizione) {
  return reinterpret_cast<const std::uint8_t*>(buffer.data() + posizione);
}

// A 24-byte row: state at 0, local address at 4, local port at 8, remote address at 12, remote
// port at 16 and pid at 20.
Connessione Tcp4(std::string_view r) {
  return {"TCP", TestoIPv4(Byte(r, 4)), Porta(Parola(r, 8)), TestoIPv4(Byte(r, 12)), Porta(Parola(r, 16)),
          NomeStato(Parola(r, 0)), static_cast<int>(Parola(r, 20))};
}

// A 56-byte row: local address in bytes 0 to 15, local port at 20, remote address in bytes 24 to
// 39, remote port at 44, state at 48 and pid at 52.
Connessione Tcp6(std::string_view r) {
  return {"TCP", TestoIPv6(Byte(r, 0)), Porta(Parola(r, 20)), TestoIPv6(Byte(r, 24)), Porta(Parola(r, 44)),
          NomeStato(Parola(r, 48)), static_cast<int>(Parola(r, 52))};
}

Connessione Udp4(std::string_view r) {
  // A UDP row has no remote end and no state, so every UDP row gets Stati[2].
  return {"UDP", TestoIPv4(Byte(r, 0)), Porta(Parola(r, 4)), "", 0, Stati[2], static_cast<int>(Parola(r, 8))};
}

}  // namespace

// Indexed by the table's state number; index 0 is "".
const std::array<const char*, 13> Stati = {
    "",              "chiusa",     "in ascolto",    "sto chiamando",  "chiamata ricevuta", "aperta",  "chiudo",
    "chiusa da me",  "in attesa",  "quasi chiusa",  "ultimo saluto",  "attesa finale",     "azzerata",
};

std::string NomeStato(std::int64_t numero) {
  return numero >= 0 && numero < static_cast<std::int64_t>(Stati.size()) ? Stati[static_cast<std::size_t>(numero)] : "";
}

// The port sits in the low 16 bits in network order, so its two bytes are swapped: a field of
// 0x5000 gives 0x0050, which is 80.
int Porta(std::uint32_t campo) { return static_cast<int>((campo & 0xFF) << 8 | (campo >> 8 & 0xFF)); }

std::string Testo(const Connessione& c) {
  return "Connessione { Protocollo = " + c.Protocollo + ", IpLocale = " + c.IpLocale +
         ", PortaLocale = " + std::to_string(c.PortaLocale) + ", IpRemoto = " + c.IpRemoto +
         ", PortaRemota = " + std::to_string(c.PortaRemota) + ", Stato = " + c.Stato + ", Pid = " + std::to_string(c.Pid) +
         " }";
}

void Decodifica(Tabella tabella, std::string_view buffer, std::vector<Connessione>& uscita) {
  if (buffer.size() < 4) return;
  // The first word is the row count, and the rows follow from offset 4.
  const std::size_t righe = Parola(buffer, 0);
  const std::size_t misura = tabella == Tabella::Tcp4 ? 24 : tabella == Tabella::Tcp6 ? 56 : 12;
  for (std::size_t i = 0; i < righe; ++i) {
    const std::size_t inizio = 4 + i * misura;
    // Decoding stops at the first row that would run past the buffer, keeping the rows already
    // read, so a count larger than the buffer cannot cause a read beyond it.
    if (inizio + misura > buffer.size()) return;
    const std::string_view riga = buffer.substr(inizio, misura);
    uscita.push_back(tabella == Tabella::Tcp4 ? Tcp4(riga) : tabella == Tabella::Tcp6 ? Tcp6(riga) : Udp4(riga));
  }
}

std::optional<std::string> LeggiTabella(const ChiamataTabella& chiama) {
  std::uint32_t misura = 0;
  // The first call, with no buffer, only asks for the size; a size of 0 ends the read with none.
  chiama(nullptr, &misura);
  for (int tentativo = 0; tentativo < TentativiTabella; ++tentativo) {
    if (misura == 0) return std::nullopt;
    std::string buffer(misura, '\0');
    const std::uint32_t esito = chiama(buffer.data(), &misura);
    if (esito == NessunErrore) return buffer;
    // The table grew between the two calls; the call wrote the size it needs now.
    if (esito != BufferInsufficiente) return std::nullopt;
  }
  // After TentativiTabella tries, the read gives up with none.
  return std::nullopt;
}

std::vector<Programma> Programmi(const std::vector<Connessione>& connessioni, const std::map<int, std::string>& utenti,
                                 const std::function<std::optional<NomeProcesso>(int pid)>& nomina) {
  std::vector<Programma> programmi;
  std::unordered_map<int, std::size_t, HashNumeroFn> posizione;
  for (const Connessione& c : connessioni) {
    // Rows with a pid of 0 or less belong to no program.
    if (c.Pid <= 0) continue;
    // The map gives each pid its index in programmi, so groups keep the order in which their pid
    // first appeared.
    const auto [dove, nuovo] = posizione.try_emplace(c.Pid, programmi.size());
    if (nuovo) {
      programmi.emplace_back();
      programmi.back().Pid = c.Pid;
    }
    programmi[dove->second].Connessioni.push_back(c);
  }
  for (Programma& p : programmi) {
    if (const std::optional<NomeProcesso> nome = nomina(p.Pid)) {
      p.Nome = nome->Nome;
      p.Percorso = nome->Percorso;
    } else {
      // A process with no name found goes by "pid " and its number.
      p.Nome = "pid " + std::to_string(p.Pid);
    }
    const auto utente = utenti.find(p.Pid);
    if (utente != utenti.end()) p.Utente = utente->second;
  }
  Ordina(programmi);
  return programmi;
}

// Programs with more connections come first, and ties are ordered by name ignoring case; the
// stable sort keeps first-seen order when names are equal too.
void Ordina(std::vector<Programma>& programmi) {
  std::stable_sort(programmi.begin(), programmi.end(), [](const Programma& a, const Programma& b) {
    if (a.Connessioni.size() != b.Connessioni.size()) return a.Connessioni.size() > b.Connessioni.size();
    return ConfrontaIC(a.Nome, b.Nome) < 0;
  });
}

bool NomeEscluso(std::string_view testo) {
  const std::string maiuscolo = Maiuscolo(testo);
  // A name or description holding any of these words, in any case, is left out.
  for (const char* parola : {"WFP", "FILTER", "QOS", "MINIPORT", "SCHEDULER"}) {
    if (maiuscolo.find(parola) != std::string::npos) return true;
  }
  return false;
}

bool Candidata(const Interfaccia& i) {
  // Candidates must be up, must not be of type 24 or 131, and need a physical address, a gateway
  // and an IPv4 address.
  constexpr std::uint32_t Loopback = 24, Tunnel = 131;
  return i.Attiva && i.Tipo != Loopback && i.Tipo != Tunnel && !NomeEscluso(i.Nome) && !NomeEscluso(i.Descrizione) &&
         i.IndirizzoFisico && i.Gateway && !i.Ipv4.empty();
}

// Among candidates whose counters can be read, keeps the one with the largest sum of its two
// counters. The comparison is strict, so the first wins a tie; with no candidate the Scheda is
// left at its defaults.
Scheda Scegli(const std::vector<Interfaccia>& interfacce, const LetturaContatori& contatori) {
  Scheda migliore;
  bool trovata = false;
  std::uint64_t somma = 0;
  for (const Interfaccia& i : interfacce) {
    if (!Candidata(i)) continue;
    const auto letti = contatori(i);
    if (!letti) continue;
    const std::uint64_t questa = letti->first + letti->second;
    // The first readable candidate is taken even with a sum of 0, because trovata is still false.
    if (trovata && questa <= somma) continue;
    trovata = true;
    somma = questa;
    migliore = {i.Nome, i.Ipv4, static_cast<std::int64_t>(letti->first), static_cast<std::int64_t>(letti->second)};
  }
  return migliore;
}

std::vector<Connessione> Connessioni() {
  std::vector<Connessione> connessioni;
  for (Tabella t : {Tabella::Tcp4, Tabella::Tcp6, Tabella::Udp4}) {
    // A table that cannot be read is skipped, and the others are still decoded.
    if (const auto buffer = Sistema::LeggiTabella(t)) Decodifica(t, *buffer, connessioni);
  }
  return connessioni;
}

Scheda Adattatore() {
  const auto interfacce = Sistema::Interfacce();
  // When the interface list cannot be read, an empty Scheda is returned.
  return interfacce ? Scegli(*interfacce, Sistema::Contatori) : Scheda{};
}

Quadro Istantanea() {
  const std::vector<Connessione> connessioni = Connessioni();
  const std::map<int, std::string> utenti = Utenti::PerPid();
  // One list of names for the whole snapshot; a process that ended since the tables were read
  // is missing from it and goes by its id.
  const auto nomi = Processi::Sistema::Nomi();
  auto nomina = [&](int pid) -> std::optional<NomeProcesso> {
    if (!nomi) return std::nullopt;
    const auto nome = nomi->find(pid);
    if (nome == nomi->end()) return std::nullopt;
    // The executable's path is looked up only for pids that have a name.
    return NomeProcesso{nome->second, Processi::Sistema::Percorso(pid)};
  };
  Quadro quadro;
  quadro.Programmi = Programmi(connessioni, utenti, nomina);
  quadro.Adattatore = Adattatore();
  return quadro;
}

std::string EtichettaRemota(std::string_view ip) {
  // An empty address, as on UDP rows, gets an empty label.
  if (ip.empty()) return {};
  std::string etichetta = Intervalli::Etichetta(ip);
  if (!etichetta.empty()) return etichetta;
  const std::optional<Indirizzo> indirizzo = LeggiIndirizzo(ip);
  // An all-zero address with no label gets ""; any other unlabelled address is returned as its own
  // text.
  if (indirizzo && indirizzo->TuttoZero()) return {};
  return std::string(ip);
}

}  // namespace torvin::Rete
