// The network page: connections per program, and the connections of one program.

#include "engine/base/ambiente.h"
#include "engine/base/hash_testo.h"
#include "engine/formato.h"
#include "engine/lingua.h"
#include "host/api/api.h"
#include "tools/rete/intervalli.h"
#include "tools/rete/rete.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

namespace torvin {

namespace {

// Only connections to a remote port talk to someone; the others listen.
bool Remota(const Rete::Connessione& c) { return c.PortaRemota > 0; }

// The at most 3 most frequent labels of the remote connections, empty ones left out; equal
// counts keep the order in which they first occur.
Json Chi(const Rete::Programma& programma) {
  // Counts stay in first-seen order in this vector, and the map gives each label its slot, so the
  // stable sort below breaks ties by first occurrence.
  std::vector<std::pair<std::string, int>> conteggi;
  std::unordered_map<std::string, std::size_t, HashTestoFn, std::equal_to<>> posizione;
  for (const Rete::Connessione& c : programma.Connessioni) {
    if (!Remota(c)) continue;
    std::string etichetta = Rete::EtichettaRemota(c.IpRemoto);
    if (etichetta.empty()) continue;
    // The map copies etichetta as its key here, so the move into conteggi has to come after this
    // call; moving first would leave the key empty.
    const auto [dove, nuova] = posizione.try_emplace(etichetta, conteggi.size());
    if (nuova) conteggi.emplace_back(std::move(etichetta), 0);
    ++conteggi[dove->second].second;
  }
  // Sorts by count, highest first. Example: labels A, B, A, C, B give A:2, B:2, C:1, and A stays
  // ahead of B.
  std::stable_sort(conteggi.begin(), conteggi.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  Json chi = Json::array();
  for (std::size_t i = 0; i < conteggi.size() && i < 3; ++i) chi.push_back(conteggi[i].first);
  return chi;
}

// Builds one program row. Connections with a remote port count as "nconn" and the rest as
// "in_ascolto"; parent, signature, packet and "visti" fields are sent as fixed zeros or empty
// text.
Json ProgrammaJson(const Rete::Programma& p) {
  // Example: 5 connections, 3 of them with a remote port, give nconn 3 and in_ascolto 2.
  const auto remote = std::count_if(p.Connessioni.begin(), p.Connessioni.end(), Remota);
  Json o = Json::object();
  o["nome"] = p.Nome;
  o["pid"] = p.Pid;
  // Windows does not tell the bytes of one program: these stay 0, and "senza_byte" says so.
  o["rx"] = 0;
  o["tx"] = 0;
  o["pin"] = 0;
  o["pout"] = 0;
  o["utente"] = p.Utente;
  o["icona"] = p.Percorso;
  o["ppid"] = 0;
  o["padre"] = "";
  o["firma"] = "";
  o["firmatario"] = "";
  o["nconn"] = remote;
  // count_if returns a signed count, so the size is cast to a signed 64-bit value before the
  // subtraction.
  o["in_ascolto"] = static_cast<std::int64_t>(p.Connessioni.size()) - remote;
  o["chi"] = Chi(p);
  o["visti"] = 0;
  return o;
}

Json ConnessioneJson(const Rete::Connessione& c) {
  Json o = Json::object();
  o["proto"] = c.Protocollo;
  o["ip"] = c.IpRemoto;
  o["porta"] = c.PortaRemota;
  o["locale"] = c.IpLocale + ":" + std::to_string(c.PortaLocale);
  o["chi"] = Rete::EtichettaRemota(c.IpRemoto);
  o["stato"] = c.Stato;
  o["rx"] = 0;
  o["tx"] = 0;
  return o;
}

}  // namespace

// A single snapshot feeds the whole reply: the programs, plus the adapter's name, IPv4 address and
// interface counters.
Risposta Api::ReteElenco(const Json&) {
  const Rete::Quadro quadro = Rete::Istantanea();
  Json rete = Json::array();
  for (const Rete::Programma& p : quadro.Programmi) rete.push_back(ProgrammaJson(p));
  Json risposta = Json::object();
  risposta["rete"] = std::move(rete);
  risposta["tabella_indirizzi"] = Intervalli::Fonte().Numero;
  risposta["interfaccia"] = quadro.Adattatore.Nome;
  risposta["ip"] = quadro.Adattatore.Ipv4;
  risposta["if_rx"] = quadro.Adattatore.Ricevuti;
  risposta["if_tx"] = quadro.Adattatore.Inviati;
  risposta["senza_byte"] = true;
  risposta["testata"] = Lingua::Testo("ret.testata");
  risposta["t"] = Formato::Secondi(Ambiente::Attuale().OraUnixMs());
  return {std::move(risposta), 200};
}

// Takes a fresh snapshot of its own. A pid that is no longer there, or that only listens, gets an
// empty "conn" list with status 200, not an error.
Risposta Api::ReteConnessioni(const Json& corpo) {
  const std::optional<int> pid = LeggiIntero(corpo, "pid");
  if (!pid) return {Errore(Rifiuto("api.pid_mancante")), 400};
  const Rete::Quadro quadro = Rete::Istantanea();
  Json conn = Json::array();
  const auto programma = std::find_if(quadro.Programmi.begin(), quadro.Programmi.end(),
                                      [&](const Rete::Programma& p) { return p.Pid == *pid; });
  if (programma != quadro.Programmi.end()) {
    for (const Rete::Connessione& c : programma->Connessioni) {
      if (Remota(c)) conn.push_back(ConnessioneJson(c));
    }
  }
  Json risposta = Json::object();
  risposta["conn"] = std::move(conn);
  // "storico" is always an empty list on this route.
  risposta["storico"] = Json::array();
  return {std::move(risposta), 200};
}

}  // namespace torvin
