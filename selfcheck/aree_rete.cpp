// System tool areas: processes and memory, process owners, network connections and named IP
// ranges, read from the live system.

#include "engine/formato.h"
#include "engine/lingua.h"
#include "selfcheck/aree.h"
#include "selfcheck/collaudo.h"
#include "selfcheck/ripristino_lingua.h"
#include "tools/processi/processi.h"
#include "tools/processi/processi_sistema.h"
#include "tools/processi/utenti.h"
#include "tools/rete/intervalli.h"
#include "tools/rete/rete.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <set>

namespace torvin::Collaudo {

namespace {

// Each name must match exactly and in case, so an owner name that differs even in capitals is not
// counted as a system owner in Utenti.
bool DiSistema(const std::string& nome) { return nome == "sistema" || nome == "servizio locale" || nome == "servizio di rete"; }

// Keeps the processor busy for that long: the loop reads the clock, a call the compiler cannot drop.
void Lavora(std::chrono::milliseconds durata) {
  const auto fine = std::chrono::steady_clock::now() + durata;
  // Being volatile, every increment is a real store, so the 1000 steps between two clock readings
  // are actual work and cannot be folded into a single addition.
  volatile std::uint64_t conto = 0;
  while (std::chrono::steady_clock::now() < fine) {
    for (int i = 0; i < 1000; ++i) conto = conto + 1;
  }
}

}  // namespace

// Reads the process list twice with 700 ms of the self-test's own work in between, so that only
// the second reading can carry a processor share.
void Processi() {
  // In a fresh process this is the first reading: no earlier sample exists.
  const std::vector<torvin::Processi::Voce> p1 = torvin::Processi::Elenco();
  // Fewer than six processes counts as a failure, not only an empty list.
  Verifica("processi: l'elenco non e' vuoto", p1.size() > 5, std::to_string(p1.size()) + " processi");
  const bool completi = std::all_of(p1.begin(), p1.end(), [](const auto& v) { return !v.Nome.empty() && v.Pid > 0; });
  Verifica("processi: hanno tutti un nome e un pid", completi, "qualcuno e' senza nome o pid");
  // Any nonzero Cpu in the first list fails, because a share needs two samples and this is the
  // first.
  const bool zero = std::all_of(p1.begin(), p1.end(), [](const auto& v) { return v.Cpu == 0; });
  Verifica("processi: la prima lettura NON inventa la percentuale", zero,
           "la prima lettura dichiara gia' una percentuale: non puo' saperla");

  // The self-test works between the readings, and its own share is what is looked for: waiting
  // would leave the check to whatever else happens to run (under wine, whose other processes show
  // no processor time, to chance), and two reports would differ where nothing changed.
  Lavora(std::chrono::milliseconds(700));
  const std::vector<torvin::Processi::Voce> p2 = torvin::Processi::Elenco();
  const int proprio = torvin::Processi::Sistema::Proprio();
  const bool attivo = std::any_of(p2.begin(), p2.end(), [&](const auto& v) { return v.Pid == proprio && v.Cpu > 0; });
  Verifica("processi: la seconda lettura la calcola", attivo,
           "il collaudo ha lavorato fra le due letture e non risulta attivo: sospetto");
  // The ceiling grows with the processor count: with 8 processors a process may show up to 800, so
  // a share summed over several processors still passes.
  const double tetto = 100.0 * torvin::Processi::Sistema::Processori();
  const bool inScala = std::all_of(p2.begin(), p2.end(), [&](const auto& v) { return v.Cpu >= 0 && v.Cpu <= tetto; });
  Verifica("processi: nessuna percentuale assurda", inScala, "una percentuale e' fuori scala");

  const torvin::Processi::StatoMemoria m = torvin::Processi::Memoria();
  Verifica("memoria: si legge", m.Ok, "GlobalMemoryStatusEx non risponde");
  // When memory cannot be read, the sum check and the report are both skipped, so the failure
  // above is the only one shown.
  if (!m.Ok) return;
  // There is no slack for rounding: with 16 GiB in total and 10 GiB free, the used figure must be
  // exactly 6 GiB.
  Verifica("memoria: i conti tornano", m.Totale > 0 && m.Totale == m.Libera + m.Usata,
           std::to_string(m.Usata) + " + " + std::to_string(m.Libera) + " != " + std::to_string(m.Totale));
  Informa(std::to_string(p2.size()) + " processi, " + Formato::TestoPeso(m.Usata) + " usati su " +
          Formato::TestoPeso(m.Totale));
}

void Utenti() {
  const std::map<int, std::string> u = torvin::Utenti::PerPid();
  Verifica("utenti: si sa di chi sono i processi", u.size() > 10,
           "conosciuti solo " + std::to_string(u.size()) + " processi su tutti quelli aperti");
  // With no owners at all, the other checks would only repeat the failure above.
  if (u.empty()) return;
  const auto diSistema = std::count_if(u.begin(), u.end(), [](const auto& voce) { return DiSistema(voce.second); });
  Verifica("utenti: anche quelli di sistema", diSistema > 0,
           "nessun processo risulta di sistema: sono proprio quelli che prima mancavano");

  std::vector<std::string> nomi;
  // The map runs in ascending pid order, so the up to five distinct names shown are the first ones
  // met among the lowest pids.
  for (const auto& [pid, nome] : u) {
    if (nomi.size() < 5 && std::find(nomi.begin(), nomi.end(), nome) == nomi.end()) nomi.push_back(nome);
  }
  std::string elenco;
  for (const auto& nome : nomi) elenco += (elenco.empty() ? "" : ", ") + nome;
  Informa(std::to_string(u.size()) + " processi con proprietario, di cui " + std::to_string(diSistema) + " di sistema; nomi: " +
          elenco);
}

void Rete() {
  const torvin::Rete::Quadro q = torvin::Rete::Istantanea();
  std::vector<torvin::Rete::Connessione> c;
  // The connections of every program are gathered into one list, so the port checks below see them
  // all together.
  for (const auto& p : q.Programmi) c.insert(c.end(), p.Connessioni.begin(), p.Connessioni.end());
  const torvin::Rete::Scheda& s = q.Adattatore;

  Verifica("rete: qualcuno sta usando la rete", !q.Programmi.empty(), "nessun programma con connessioni: sospetto su una macchina accesa");
  Verifica("rete: si sa da che scheda passa", !s.Nome.empty(), "nessuna scheda di rete attiva trovata");
  // This passes if either counter is nonzero.
  Verifica("rete: i totali della scheda ci sono", s.Ricevuti > 0 || s.Inviati > 0, "la scheda dichiara zero byte in tutto");
  const bool porte = std::all_of(c.begin(), c.end(), [](const auto& x) {
    // The local port must be 1 to 65535, while the remote one may be 0, which is what a socket
    // with no peer has.
    return x.PortaLocale >= 1 && x.PortaLocale <= 65535 && x.PortaRemota >= 0 && x.PortaRemota <= 65535;
  });
  Verifica("rete: le porte sono numeri di porta", porte, "una porta e' fuori scala: probabile ordine dei byte sbagliato");

  // A listening socket has no peer: its all-zero remote address must get no label.
  std::vector<std::string> parlanti;
  for (const auto& x : c) {
    // Only peerless entries are looked at, and any of their addresses that gets a label is
    // collected once, whatever the number of sockets on it.
    if (x.PortaRemota != 0 || torvin::Rete::EtichettaRemota(x.IpRemoto).empty()) continue;
    if (std::find(parlanti.begin(), parlanti.end(), x.IpRemoto) == parlanti.end()) parlanti.push_back(x.IpRemoto);
  }
  Verifica("rete: le prese in ascolto non parlano con nessuno", parlanti.empty(), Elenco(parlanti));

  // The expected labels are taken from the current language's texts, so this check holds in
  // whichever language the run uses.
  const std::string locale = torvin::Lingua::Testo("net.locale");
  const std::string casa = torvin::Rete::EtichettaRemota("192.168.1.5");
  Verifica("rete: la rete di casa si riconosce",
           casa == locale && torvin::Rete::EtichettaRemota("10.0.0.1") == locale &&
               torvin::Rete::EtichettaRemota("127.0.0.1") == torvin::Lingua::Testo("net.questo"),
           "in " + torvin::Lingua::Corrente() + ": 192.168.1.5=«" + casa + "»");

  Informa(std::to_string(q.Programmi.size()) + " programmi in rete, " + std::to_string(c.size()) + " connessioni, scheda " +
          s.Nome + " " + s.Ipv4 + ", ↓" + Formato::TestoPeso(s.Ricevuti) + " ↑" + Formato::TestoPeso(s.Inviati));
}

void Intervalli() {
  using torvin::Intervalli::Etichetta;
  const auto T = [](const char* chiave) { return torvin::Lingua::Testo(chiave); };
  const torvin::Intervalli::Origine fonte = torvin::Intervalli::Fonte();
  Verifica("intervalli: il file condiviso si carica", fonte.Numero > 99,
           "caricati " + std::to_string(fonte.Numero) + " intervalli da «" + fonte.Percorso + "»");
  // The load check fails below 100 ranges, but only zero stops here: with 1 to 99 ranges the label
  // checks still run and report their own failures.
  if (fonte.Numero == 0) return;

  Verifica("intervalli: i grandi si riconoscono",
           Etichetta("8.8.8.8") == "Google" && Etichetta("1.1.1.1") == "Cloudflare" && Etichetta("17.253.144.10") == "Apple",
           "8.8.8.8=" + Etichetta("8.8.8.8") + " 1.1.1.1=" + Etichetta("1.1.1.1") + " 17.253.144.10=" + Etichetta("17.253.144.10"));
  const std::string v6 = Etichetta("2a00:1450:400c:c07::6d");
  Verifica("intervalli: funziona anche in IPv6", v6 == "Google", "risultato: «" + v6 + "»");
  Verifica("intervalli: la rete di casa e questo computer",
           Etichetta("192.168.1.30") == T("net.locale") && Etichetta("10.1.2.3") == T("net.locale") &&
               Etichetta("127.0.0.1") == T("net.questo") && Etichetta("fe80::1") == T("net.linklocale"),
           "in " + torvin::Lingua::Corrente() + ": 192.168.1.30=«" + Etichetta("192.168.1.30") + "»");

  // These are declared outside the block so that the readings made under "it" and "en" outlive the
  // RipristinoLingua object made inside it.
  std::string i1, i2, j1, j2;
  {
    RipristinoLingua ripristino;
    torvin::Lingua::Imposta("it");
    i1 = Etichetta("192.168.1.30");
    i2 = Etichetta("1.1.1.1");
    torvin::Lingua::Imposta("en");
    DopoIlCambio("lingua");
    j1 = Etichetta("192.168.1.30");
    j2 = Etichetta("1.1.1.1");
  }
  // The generic local-network name must change with the language, while a proper name like
  // Cloudflare must read the same in both.
  Verifica("intervalli: i nomi generici seguono la lingua, quelli propri no",
           i1 == "rete locale" && j1 == "local network" && i2 == "Cloudflare" && j2 == "Cloudflare",
           "it=" + i1 + "/" + i2 + " en=" + j1 + "/" + j2);
  Verifica("intervalli: le maschere strette non sbordano", Etichetta("8.8.4.1") == "Google" && Etichetta("8.8.5.1") != "Google",
           "8.8.4.1=" + Etichetta("8.8.4.1") + " 8.8.5.1=" + Etichetta("8.8.5.1"));
  Verifica("intervalli: quello che non si sa resta sconosciuto", Etichetta("203.0.113.7").empty(),
           "un indirizzo di documentazione e' stato attribuito a qualcuno");

  Informa(std::to_string(fonte.Numero) + " intervalli, letti da " + fonte.Percorso);
}

}  // namespace torvin::Collaudo
