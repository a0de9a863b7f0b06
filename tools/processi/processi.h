#pragma once
// The running processes with their processor share, memory, disk I/O, running time, user and
// path; the machine's physical memory; and the polite close of a program, the way its own close
// button would, never by force. The processor share is measured between two calls of Elenco:
// each keeps a sample per process for the next.

#include "engine/rifiuto.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace torvin::Processi {

struct Voce {
  int Pid = 0;
  std::string Nome;       // image name without extension
  std::string Percorso;   // full path of the executable; "" when it cannot be read
  std::string Tempo;      // running time ("3 g 5 h"); "-" when the start cannot be read
  std::string Utente;     // "" when unknown
  double Cpu = 0;         // percent of the whole machine since the previous call
  std::int64_t Memoria = 0;   // working set, bytes
  std::int64_t Letti = -1;    // bytes read since the start; -1 when not readable
  std::int64_t Scritti = -1;  // bytes written since the start; -1 when not readable
};

// One processor sample: total processor time (user plus kernel, 100 ns ticks) and when it was
// taken (UTC, Unix milliseconds).
struct Istante {
  std::int64_t Cpu = 0;
  std::int64_t Quando = 0;
  bool operator==(const Istante&) const = default;
};

// All readable processes, highest share first.
std::vector<Voce> Elenco();

struct StatoMemoria {
  bool Ok = false;
  std::int64_t Totale = 0;
  std::int64_t Libera = 0;
  std::int64_t Usata = 0;
};
StatoMemoria Memoria();

// Asks the process's main window to close and waits up to 4 s: none when the process ended,
// else the reason ("processi.").
std::optional<Rifiuto> Chiudi(int pid);

// ---- the pieces, for the platform halves and for tests ----

inline constexpr int AttesaChiusuraMs = 4000;

// The running time from `avvioMs` to `oraMs`: "3 g 5 h", "2 h 7 min", "42 min", "9 s"; "-"
// without a start.
std::string Durata(std::optional<std::int64_t> avvioMs, std::int64_t oraMs);

// Percent of the machine between two samples of one process over `processori` logical
// processors: 0 when the samples are 0.05 s apart or less, and for a negative value (a reused
// process id); at most 100.
double Quota(const Istante& prima, const Istante& ora, int processori);

// Highest share first; a share that is not a number goes last.
void Ordina(std::vector<Voce>& voci);

// What the platform reads of one process.
struct Grezzo {
  int Pid = 0;
  std::string Nome;
  std::optional<std::int64_t> Cpu;      // none: not readable, the process is left out
  std::optional<std::int64_t> AvvioMs;  // start time, UTC Unix milliseconds
  std::int64_t Memoria = 0;
  std::string Percorso;
  std::optional<std::int64_t> Letti;
  std::optional<std::int64_t> Scritti;
};

struct Lettura {
  std::vector<Voce> Voci;
  std::map<int, Istante> Campioni;  // the samples for the next call
};
// One call of Elenco over what the platform read: `ora` is the time of the call, `prima` the
// previous call's samples.
Lettura Componi(const std::vector<Grezzo>& grezzi, const std::map<int, Istante>& prima, std::int64_t ora, int processori,
                const std::map<int, std::string>& utenti);

}  // namespace torvin::Processi
