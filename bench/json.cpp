// Measures what reading large JSON costs: objects of 1,000, 10,000 and 100,000 members parsed
// (time per member should stay flat as the object grows), and the work of "/api/icons" with
// 1,000 to 100,000 keys: the request's text parsed, the batch built (no icon natively, so the
// figure is the route's own work, first with an empty cache, then from it) and the reply
// written. Medians of the rounds.
//
//   bench_json DIR [--ripeti N]

#include "bench/ambiente_bench.h"
#include "bench/misure.h"
#include "engine/base/json.h"
#include "host/api/api.h"
#include "tools/icone/icone.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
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
  std::printf("%10s %12s %16s\n", "members", "ms", "ns per member");
  for (const std::size_t n : {1000u, 10000u, 100000u}) {
    std::string testo = "{";
    for (std::size_t i = 0; i < n; ++i) {
      if (i) testo += ',';
      testo += "\"" + Chiave(i) + "\":{\"orig\":\"C:\\\\x\\\\" + std::to_string(i) + "\",\"rip\":false}";
    }
    testo += "}";
    std::vector<double> tempi;
    for (int r = 0; r <= ripeti; ++r) {  // the first round only warms the allocator up
      tempi.push_back(Millisecondi([&] {
        if (LeggiJson(testo).size() != n) std::abort();
      }));
    }
    tempi.erase(tempi.begin());
    const double ms = bench::Mediana(tempi);
    std::printf("%10zu %12.2f %16.1f\n", n, ms, ms * 1e6 / static_cast<double>(n));
  }

  std::printf("\n\"/api/icons\" (median of %d; the first round fills the cache)\n", ripeti);
  std::printf("%10s %12s %12s %16s\n", "keys", "first ms", "ms", "ns per key");
  for (const std::size_t n : {1000u, 10000u, 100000u}) {
    Json chiavi = Json::array();
    for (std::size_t i = 0; i < n; ++i) chiavi.push_back("C:\\Program Files\\App" + std::to_string(n) + "\\" + Chiave(i) + ".exe");
    const std::string richiesta = TestoJson(Json{{"keys", chiavi}});
    std::vector<double> tempi;
    for (int r = 0; r < ripeti + 1; ++r) {
      tempi.push_back(Millisecondi([&] {
        const Json corpo = LeggiJson(richiesta);
        Json risposta = Json::object();
        risposta["icons"] = Icone::IconePer(Api::LeggiTesti(corpo, "keys").value());
        if (risposta["icons"].size() != n || TestoJson(risposta).empty()) std::abort();
      }));
    }
    const double primo = tempi.front();
    tempi.erase(tempi.begin());
    const double ms = bench::Mediana(tempi);
    std::printf("%10zu %12.2f %12.2f %16.1f\n", n, primo, ms, ms * 1e6 / static_cast<double>(n));
  }
  return 0;
}
