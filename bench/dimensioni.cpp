// Measures the duplicate finder over files whose sizes were chosen against its table of sizes,
// beside files of ordinary sizes, at three counts. The chosen sizes differ from one another by
// the bucket count that a table of that many sizes reaches, so that a hash which returns a number
// unchanged (std::hash) puts them all in one bucket. The files are sparse: they cost no disk,
// and since no two share a size the finder opens none of them.
//
//   bench_dimensioni DIR [--file N] [--ripeti N]
//
// DIR/scelte-N and DIR/ordinarie-N: N, 2N and 4N files (N is 20,000 by default) in 100 folders,
// the ordinary ones of the same magnitude but any remainder. Built once and reused. Figures are
// the best of the rounds (5 by default), in seconds, with the ratio of each count to the one
// before: on a machine shared with other work the best run is the one least disturbed.

#include "bench/ambiente_bench.h"
#include "engine/annullamento.h"
#include "engine/camminata.h"
#include "engine/impostazioni.h"
#include "engine/sezioni/duplicati.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace fs = std::filesystem;
using namespace torvin;

namespace {

constexpr std::int64_t MiB = 1 << 20;

void Vuoto(const fs::path& percorso, std::int64_t lunghezza) {
  const int fd = ::open(percorso.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::ftruncate(fd, lunghezza) != 0) {
    std::fprintf(stderr, "cannot write %s\n", percorso.c_str());
    std::exit(1);
  }
  ::close(fd);
}

// The bucket count of a table of sizes after `n` of them went in, one by one, as the finder adds them.
std::int64_t Secchi(std::size_t n) {
  std::unordered_map<std::int64_t, std::size_t> tabella;
  for (std::size_t i = 0; i < n; ++i) tabella.try_emplace(static_cast<std::int64_t>(i), i);
  return static_cast<std::int64_t>(tabella.bucket_count());
}

// "prefix" followed by the number (built by append: GCC 12 warns falsely on "x" + to_string).
std::string Nome(const char* prefisso, std::size_t n) { return std::string(prefisso).append(std::to_string(n)); }

void Crea(const fs::path& radice, std::size_t n, bool scelte) {
  if (fs::exists(radice / "fatto")) return;
  fs::remove_all(radice);
  const std::int64_t passo = Secchi(n);
  std::uint64_t caso = 12345;
  for (std::size_t i = 0; i < n; ++i) {
    const fs::path cartella = radice / Nome("c", i % 100);
    if (i < 100) fs::create_directories(cartella);
    caso = caso * 6364136223846793005ULL + 1442695040888963407ULL;
    const std::int64_t resto = scelte ? 0 : static_cast<std::int64_t>((caso >> 33) % static_cast<std::uint64_t>(passo));
    Vuoto(cartella / Nome("f", i), MiB + static_cast<std::int64_t>(i) * passo + resto);
  }
  Vuoto(radice / "fatto", 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [--file N] [--ripeti N]\n", argv[0]);
    return 2;
  }
  const fs::path dir = fs::absolute(argv[1]);
  std::size_t n = 20000;
  int ripeti = 5;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--file" && i + 1 < argc) n = static_cast<std::size_t>(std::max(100, std::atoi(argv[++i])));
    else if (a == "--ripeti" && i + 1 < argc) ripeti = std::max(1, std::atoi(argv[++i]));
    else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    }
  }

  const AmbienteBench ambiente((dir / "dati").string());
  const AmbienteSostituito sostituito(ambiente);
  fs::create_directories(dir / "dati");
  Impostazioni::DimenticaCache();
  Impostazioni::Salva(Json{{"dup_min_mb", 1}});

  std::printf("duplicate finder, floor 1 MiB, best of %d rounds, seconds (ratio to the count before):\n", ripeti);
  for (const bool scelte : {false, true}) {
    double prima = 0;
    for (const std::size_t quanti : {n, 2 * n, 4 * n}) {
      const fs::path radice = dir / Nome(scelte ? "scelte-" : "ordinarie-", quanti);
      Crea(radice, quanti, scelte);
      std::vector<double> tempi;
      std::size_t gruppi = 0;
      for (int r = 0; r < ripeti; ++r) {
        const auto inizio = std::chrono::steady_clock::now();
        Camminata cammino;
        const RitrovamentoPtr trovato =
            Scansione::Duplicati(cammino, {radice.string()}, [](const std::string&) {}, Annullamento{});
        tempi.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - inizio).count());
        gruppi = trovato->Gruppi.size();
      }
      const double t = *std::min_element(tempi.begin(), tempi.end());
      std::printf("  %-8s %6zu files: %7.3f s", scelte ? "chosen" : "ordinary", quanti, t);
      if (prima > 0) std::printf(" (%.2fx)", t / prima);
      std::printf(", %zu sets\n", gruppi);
      std::fflush(stdout);
      prima = t;
    }
  }
  return 0;
}
