// Measures the disk map under a page that walks down a deep chain of folders as fast as it can:
// one request for each folder of the chain, each of which measures the one subfolder below it
// (the whole rest of the chain), then each folder asked again until its reply is complete.
//
//   bench_mappa DIR [--livelli N]
//
// DIR/profilo: a chain of N folders (1,500 by default), each holding a small file. It prints the
// most threads the process ran at once (sampled every millisecond; the main and the sampling
// thread included), the peak resident memory, the resident memory once every reply is complete,
// and the time until then.

#include "bench/ambiente_bench.h"
#include "bench/misure.h"
#include "tools/mappa/mappa.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace torvin;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [--livelli N]\n", argv[0]);
    return 2;
  }
  const fs::path dir = fs::absolute(argv[1]);
  int livelli = 1500;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--livelli" && i + 1 < argc) livelli = std::max(1, std::atoi(argv[++i]));
    else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    }
  }

  const fs::path profilo = dir / "profilo";
  const fs::path fatto = dir / ("catena-" + std::to_string(livelli));
  if (!fs::exists(fatto)) {
    fs::remove_all(profilo);
    fs::path qui = profilo;
    for (int i = 0; i < livelli; ++i) {
      qui /= "c";
      fs::create_directories(qui);
      std::ofstream(qui / "f.txt") << "x";
    }
    std::ofstream(fatto) << "";
  }
  const AmbienteBench ambiente((dir / "dati").string(), profilo.string());
  const AmbienteSostituito sostituito(ambiente);

  std::atomic<bool> fine{false};
  std::atomic<long> piuThread{0};
  std::thread campioni([&] {
    while (!fine) {
      piuThread = std::max(piuThread.load(), bench::StatoProcesso("Threads"));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });

  const long prima = bench::StatoProcesso("VmRSS");
  const auto inizio = std::chrono::steady_clock::now();
  std::vector<std::string> percorsi;
  {
    Mappa mappa;
    std::string percorso = "~";
    for (int i = 0; i < livelli; ++i) {
      mappa.Cartella(percorso, false);
      percorsi.push_back(percorso);
      percorso += "/c";
    }
    // Then each folder in turn is asked again until its reply is complete, as the page asks for
    // the folder it shows.
    for (const std::string& p : percorsi) {
      while (mappa.Cartella(p, false).Risposta.contains("misurando")) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const double secondi = std::chrono::duration<double>(std::chrono::steady_clock::now() - inizio).count();
    fine = true;
    campioni.join();
    std::printf("%d requests down a chain of %d folders, complete in %.2f s\n", livelli, livelli, secondi);
    std::printf("  threads at most: %ld (pool of %zu measuring threads)\n", piuThread.load(), Mappa::Misuratori());
    std::printf("  resident memory: %.1f MB before, peak %.1f MB, %.1f MB once complete\n", prima / 1024.0,
                bench::StatoProcesso("VmHWM") / 1024.0, bench::StatoProcesso("VmRSS") / 1024.0);
  }
  std::printf("  resident memory once the map is gone: %.1f MB\n", bench::StatoProcesso("VmRSS") / 1024.0);
  return 0;
}
