// Measures what reading large JSON costs: objects of 1,000, 10,000 and 100,000 members parsed
// (time per member should stay flat as the object grows), with keys of one shape either random
// or built so that their std::hash is equal in full (tests/supporto/chiavi_collidenti.h), and the
// work of "/api/icons" with 1,000 to 100,000 keys: the request's text parsed, the batch built
// (no icon natively, so the figure is the route's own work, first with an empty cache, then from
// it) and the reply written, again with ordinary and with colliding keys. Medians of the rounds.
//
//   bench_json DIR [--ripeti N]

#include "bench/ambiente_bench.h"
#include "bench/misure.h"
#include "engine/base/json.h"
#include "host/api/api.h"
#include "tests/supporto/chiavi_collidenti.h"
#include "tools/icone/icone.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace torvin;

namespace {

template <class F>
double Millisecondi(F&& f) {
  const auto inizio = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inizio).count();
}

// Keys in no sorted order, as a journal line or a page message may hold them.
std::string Chiave(std::size_t i) { return "membro-" + std::to_string(i * 2654435761u % 1000003u); }

// The colliding keys' shape, 24 printable characters, with the last 16 at random.
std::vector<std::string> ChiaviCasuali(std::size_t n) {
  std::vector<std::string> chiavi;
  std::uint64_t x = 0x9E3779B97F4A7C15ULL;
  for (std::size_t i = 0; i < n; ++i) {
    std::string chiave(24, ' ');
    for (std::size_t j = 0, k = i; j < 8; ++j, k /= 62) chiave[j] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"[k % 62];
    for (std::size_t j = 8; j < 24; ++j) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      chiave[j] = static_cast<char>('!' + x % 94);
    }
    chiavi.push_back(std::move(chiave));
  }
  return chiavi;
}

// The median of the rounds after a first that only warms the allocator up, and the first.
template <class F>
std::pair<double, double> Turni(int ripeti, F&& f) {
  std::vector<double> tempi;
  for (int r = 0; r <= ripeti; ++r) tempi.push_back(Millisecondi(f));
  const double primo = tempi.front();
  tempi.erase(tempi.begin());
  return {bench::Mediana(tempi), primo};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [--ripeti N]\n", argv[0]);
    return 2;
  }
  const fs::path dir = fs::absolute(argv[1]);
  int ripeti = 5;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--ripeti" && i + 1 < argc) {
      ripeti = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    }
  }
  const std::string profilo = (dir / "home").string();
  const std::string dati = (dir / "dati").string();
  fs::create_directories(profilo);
  fs::create_directories(dati);
  const AmbienteBench ambiente(dati, profilo);
  const AmbienteSostituito sostituito(ambiente);

  std::printf("JSON objects parsed (median of %d)\n", ripeti);
  std::printf("%10s %12s %16s %14s %16s %8s\n", "members", "ms", "ns per member", "colliding ms", "ns per member", "ratio");
  for (const std::size_t n : {1000u, 10000u, 100000u}) {
    const auto oggetto = [n](const std::vector<std::string>& chiavi) {
      Json o = Json::object();
      for (std::size_t i = 0; i < n; ++i) o[chiavi[i]] = Json{{"orig", "C:\\x\\" + std::to_string(i)}, {"rip", false}};
      return TestoJson(o);
    };
    const std::string casuali = oggetto(ChiaviCasuali(n));
    const std::string collidenti = oggetto(prova::ChiaviCollidenti(n));
    const auto leggi = [n](const std::string& testo) {
      return [&testo, n] {
        if (LeggiJson(testo).size() != n) std::abort();
      };
    };
    const double ms = Turni(ripeti, leggi(casuali)).first;
    const double msCollidenti = Turni(ripeti, leggi(collidenti)).first;
    std::printf("%10zu %12.2f %16.1f %14.2f %16.1f %8.2f\n", n, ms, ms * 1e6 / static_cast<double>(n), msCollidenti,
                msCollidenti * 1e6 / static_cast<double>(n), msCollidenti / ms);
  }

  std::printf("\n\"/api/icons\" (median of %d; the first round fills the cache)\n", ripeti);
  std::printf("%10s %10s %12s %12s %16s\n", "keys", "kind", "first ms", "ms", "ns per key");
  for (const std::size_t n : {1000u, 10000u, 100000u}) {
    std::vector<std::string> percorsi;
    for (std::size_t i = 0; i < n; ++i) percorsi.push_back("C:\\Program Files\\App" + std::to_string(n) + "\\" + Chiave(i) + ".exe");
    for (const auto& [tipo, chiavi] : {std::pair<const char*, std::vector<std::string>>{"paths", percorsi},
                                       {"colliding", prova::ChiaviCollidenti(n)}}) {
      const std::string richiesta = TestoJson(Json{{"keys", chiavi}});
      const auto [ms, primo] = Turni(ripeti, [&] {
        const Json corpo = LeggiJson(richiesta);
        Json risposta = Json::object();
        risposta["icons"] = Icone::IconePer(Api::LeggiTesti(corpo, "keys").value());
        if (risposta["icons"].size() != n || TestoJson(risposta).empty()) std::abort();
      });
      std::printf("%10zu %10s %12.2f %12.2f %16.1f\n", n, tipo, primo, ms, ms * 1e6 / static_cast<double>(n));
    }
  }
  return 0;
}
