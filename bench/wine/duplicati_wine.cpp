// The duplicate finder of the Windows build, for bench_duplicati --wine: scans the roots given
// with the settings found in DATI and prints one line, "SETS FILES SECONDS".
//
//   bench_duplicati_wine.exe DATI ROOT...

#include "bench/ambiente_bench.h"
#include "engine/camminata.h"
#include "engine/impostazioni.h"
#include "engine/sezioni/duplicati.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace torvin;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s DATI ROOT...\n", argv[0]);
    return 2;
  }
  const AmbienteBench ambiente(argv[1]);
  const AmbienteSostituito sostituito(ambiente);
  Impostazioni::DimenticaCache();
  const std::vector<std::string> radici(argv + 2, argv + argc);
  const auto inizio = std::chrono::steady_clock::now();
  Camminata cammino;
  const RitrovamentoPtr trovato = Scansione::Duplicati(cammino, radici, [](const std::string&) {}, Annullamento{});
  const double secondi = std::chrono::duration<double>(std::chrono::steady_clock::now() - inizio).count();
  std::size_t copie = 0;
  for (const auto& g : trovato->Gruppi) copie += g->Percorsi.size();
  std::printf("%zu %zu %.3f\n", trovato->Gruppi.size(), copie, secondi);
  return 0;
}
