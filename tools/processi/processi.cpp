/*
 * Builds the process list with each process's CPU share, measured against the samples kept from
 * the previous call. Elenco copies the shared samples' pointer under the lock and releases it.
 * Componi then computes shares, durations and lines, and Elenco stores the new samples in place of
 * the old. On the first call, and for any process new since the last, the share is 0.
 */
#include "tools/processi/processi.h"

#include "engine/base/ambiente.h"
#include "tools/processi/processi_sistema.h"
#include "tools/processi/utenti.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace torvin::Processi {

namespace {

// The previous call's samples; replaced whole by each call, never changed once stored.
struct Campionario {
  std::mutex Blocco;
  // Held as a pointer to const so a reader keeps its snapshot while a later call swaps in a new
  // map.
  std::shared_ptr<const std::map<int, Istante>> Campioni = std::make_shared<std::map<int, Istante>>();
};

Campionario& Condiviso() {
  static Campionario c;
  return c;
}

}  // namespace

// Example: 90,061,000 ms gives 90,061 s, which is 1 day and 25 hours; 25 % 24 gives "1 g 1 h".
std::string Durata(std::optional<std::int64_t> avvioMs, std::int64_t oraMs) {
  if (!avvioMs) return "-";
  const std::int64_t secondi = (oraMs - *avvioMs) / 1000;
  const std::int64_t minuti = secondi / 60, ore = secondi / 3600, giorni = secondi / 86400;
  if (giorni >= 1) return std::to_string(giorni) + " g " + std::to_string(ore % 24) + " h";
  if (ore >= 1) return std::to_string(ore) + " h " + std::to_string(minuti % 60) + " min";
  if (minuti >= 1) return std::to_string(minuti) + " min";
  return std::to_string(secondi) + " s";
}

double Quota(const Istante& prima, const Istante& ora, int processori) {
  const double intervallo = static_cast<double>(ora.Quando - prima.Quando) / 1000.0;
  // Gaps of 50 ms or less, and negative gaps, give 0 rather than a share from too short a time.
  if (!(intervallo > 0.05)) return 0;
  // CPU times are 100 ns ticks, 1e7 per second. Example: 1e7 ticks over 2 s on 4 processors gives
  // 1 / 2 / 4 × 100 = 12.5.
  const double cpu = static_cast<double>(ora.Cpu - prima.Cpu) / 1e7;
  const double quota = cpu / intervallo / std::max(1, processori) * 100.0;
  // Below 0 the id belongs to a new process; above 100 is timing jitter on a share of the
  // whole machine.
  return std::clamp(quota, 0.0, 100.0);
}

void Ordina(std::vector<Voce>& voci) {
  std::stable_sort(voci.begin(), voci.end(), [](const Voce& a, const Voce& b) {
    // NaN shares sort last; two NaNs compare equal, keeping their order.
    if (std::isnan(a.Cpu)) return false;
    if (std::isnan(b.Cpu)) return true;
    return a.Cpu > b.Cpu;
  });
}

Lettura Componi(const std::vector<Grezzo>& grezzi, const std::map<int, Istante>& prima, std::int64_t ora, int processori,
                const std::map<int, std::string>& utenti) {
  Lettura lettura;
  for (const Grezzo& g : grezzi) {
    // A process without a CPU reading is neither listed nor sampled.
    if (!g.Cpu) continue;
    const Istante adesso{*g.Cpu, ora};
    lettura.Campioni[g.Pid] = adesso;
    Voce v;
    v.Pid = g.Pid;
    v.Nome = g.Nome;
    const auto precedente = prima.find(g.Pid);
    v.Cpu = precedente != prima.end() ? Quota(precedente->second, adesso, processori) : 0;
    v.Memoria = g.Memoria;
    v.Tempo = Durata(g.AvvioMs, ora);
    v.Percorso = g.Percorso;
    // -1 marks I/O counts the system did not give.
    v.Letti = g.Letti.value_or(-1);
    v.Scritti = g.Scritti.value_or(-1);
    const auto utente = utenti.find(g.Pid);
    if (utente != utenti.end()) v.Utente = utente->second;
    lettura.Voci.push_back(std::move(v));
  }
  Ordina(lettura.Voci);
  return lettura;
}

std::vector<Voce> Elenco() {
  const std::optional<std::vector<Grezzo>> grezzi = Sistema::Leggi();
  // On a failed read the stored samples stay as they were.
  if (!grezzi) return {};
  const std::int64_t ora = Ambiente::Attuale().OraUnixMs();
  std::shared_ptr<const std::map<int, Istante>> prima;
  {
    std::lock_guard<std::mutex> tieni(Condiviso().Blocco);
    prima = Condiviso().Campioni;
  }
  Lettura lettura = Componi(*grezzi, *prima, ora, Sistema::Processori(), Utenti::PerPid());
  {
    std::lock_guard<std::mutex> tieni(Condiviso().Blocco);
    // Replacing the map whole drops the samples of processes that have ended.
    Condiviso().Campioni = std::make_shared<const std::map<int, Istante>>(std::move(lettura.Campioni));
  }
  return std::move(lettura.Voci);
}

StatoMemoria Memoria() {
  const auto fisica = Sistema::MemoriaFisica();
  if (!fisica) return {};
  const auto [totale, libera] = *fisica;
  // Used memory is held at 0 or above if the free figure exceeds the total.
  return {true, totale, libera, std::max<std::int64_t>(0, totale - libera)};
}

std::optional<Rifiuto> Chiudi(int pid) { return Sistema::Chiudi(pid); }

}  // namespace torvin::Processi
