#pragma once
// What Processi asks of the system; processi_win.cpp answers on Windows, processi_posix.cpp from
// a stand-in machine laid out under $TORVIN_MACCHINA. Rete names its processes through it too.

#include "tools/processi/processi.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace torvin::Processi::Sistema {

// Every process of a snapshot, in its order; none when the snapshot fails.
std::optional<std::vector<Grezzo>> Leggi();
// Image names without extension by process id, from one snapshot; none when it fails.
std::optional<std::map<int, std::string>> Nomi();
// The full path of a process's executable; "" when it cannot be read.
std::string Percorso(int pid);
// Logical processors, at least 1.
int Processori();
// This process's own id.
int Proprio();
// (total, available) physical memory in bytes; none when the query fails.
std::optional<std::pair<std::int64_t, std::int64_t>> MemoriaFisica();
// The polite close itself (Processi::Chiudi).
std::optional<Rifiuto> Chiudi(int pid);

}  // namespace torvin::Processi::Sistema
