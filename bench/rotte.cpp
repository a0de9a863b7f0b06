// Measures what the routes over a large finding cost: the state document (rebuilt after a change
// and polled again unchanged), paging through the items, moving a selection, keeping one copy and
// discarding chosen copies.
//
//   bench_rotte DIR [--ripeti N] [--voci N]
//
// Two findings of N items each (100,000 by default): loose items of a clean-up, and sets of two
// identical files. Most paths name no file, so a move drops them as already gone and the figure is
// the route's own work, not the stand-in Recycle Bin's; the few sets that /api/keep and
// /api/dup_scarta act on are real files under DIR/macchina. Each round publishes fresh findings;
// figures are medians of the rounds, in milliseconds.

#include "bench/ambiente_bench.h"
#include "bench/misure.h"
#include "host/api/api.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace torvin;

namespace {

std::uint64_t Mescola(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

std::string Numerato(const std::string& prefisso, std::size_t n, const char* suffisso) {
  std::string s = prefisso;
  s.append(std::to_string(n)).append(suffisso);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [--ripeti N] [--voci N]\n", argv[0]);
    return 2;
  }
  const fs::path dir = fs::absolute(argv[1]);
  int ripeti = 5;
  std::size_t n = 100000;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--ripeti" && i + 1 < argc) ripeti = std::max(1, std::atoi(argv[++i]));
    else if (a == "--voci" && i + 1 < argc) n = static_cast<std::size_t>(std::max(1000, std::atoi(argv[++i])));
    else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    }
  }

  const fs::path macchina = dir / "macchina";
  fs::remove_all(macchina);
  const std::string profilo = (macchina / "home").string();
  const std::string dati = (dir / "dati").string();
  fs::create_directories(profilo);
  fs::create_directories(dati);
  ::setenv("TORVIN_MACCHINA", macchina.c_str(), 1);
  const AmbienteBench ambiente(dati, profilo);
  const AmbienteSostituito sostituito(ambiente);

  // Loose items: scattered sizes and times, a few hundred folders, names with letters of both cases.
  std::vector<Voce> sciolte;
  sciolte.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t h = Mescola(i);
    sciolte.push_back({Numerato(profilo + "/AppData/Local/Temp/Cartella" + std::to_string(h % 400) + "/File", i, ".tmp"),
                       static_cast<std::int64_t>(h % 50000000), 1.6e9 + static_cast<double>(h % 100000000)});
  }
  std::stable_sort(sciolte.begin(), sciolte.end(), [](const Voce& a, const Voce& b) { return a.Peso > b.Peso; });

  // Sets of two, most wasted bytes first as the scan leaves them; the first `reali` paths are real
  // files of a few bytes, listed first all the same so that the routes act on them, and with their
  // real size, since a move leaves alone a set whose files changed since the scan.
  constexpr std::size_t reali = 2 * 64;
  const auto contenuto = [](std::size_t i) { return "copia " + std::to_string(i); };
  struct Insieme {
    std::vector<std::string> percorsi;
    std::int64_t peso;
  };
  std::vector<Insieme> insiemi;
  for (std::size_t i = 0; i < n / 2; ++i) {
    const std::string cartella = profilo + "/Documents/D" + std::to_string(Mescola(i) % 300) + "/";
    const std::size_t peso = i < reali / 2 ? contenuto(i).size() : (n / 2 - i) * 4096;
    insiemi.push_back({{Numerato(cartella + "Foto", i, ".jpg"), Numerato(cartella + "Foto", i, " (1).jpg")},
                       static_cast<std::int64_t>(peso)});
  }

  Motore::Scanners scanners;
  scanners["pulizia"] = [&](Motore::Lavoro&) {
    auto r = std::make_shared<Ritrovamento>("temp", "File temporanei", "delete", "");
    r->Voci = sciolte;
    return std::vector<RitrovamentoPtr>{r};
  };
  scanners["duplicati"] = [&](Motore::Lavoro&) {
    auto r = std::make_shared<Ritrovamento>("duplicates", "Duplicati", "delete", "");
    for (const auto& s : insiemi) {
      auto g = std::make_shared<Gruppo>();
      g->Percorsi = s.percorsi;
      g->Peso = s.peso;
      g->Nome = "Foto";
      r->Gruppi.push_back(std::move(g));
    }
    return std::vector<RitrovamentoPtr>{r};
  };
  Api api(std::make_unique<Motore>(scanners));

  // A selection of 500 items spread over the list, named as the page shows them.
  Json selezione = Json::array();
  for (std::size_t i = 0; i < 500; ++i) {
    const Voce& v = sciolte[(i * 7919) % sciolte.size()];
    selezione.push_back(Json{{"id", "temp"}, {"path", "~" + v.Percorso.substr(profilo.size())}});
  }
  const Json selezioneCorpo{{"sel", selezione}};

  bench::Tempi tempi;
  const auto chiedi = [&](std::string_view rotta, const Json& corpo, int atteso) {
    const Risposta r = api.Gestisci(rotta, corpo);
    if (r.Stato != atteso) {
      std::fprintf(stderr, "%.*s answered %d: %s\n", static_cast<int>(rotta.size()), rotta.data(), r.Stato, r.Corpo.dump().c_str());
      std::exit(1);
    }
    return r;
  };

  // The state document as the page receives it: text.
  const auto stato = [&] {
    const auto r = api.GestisciTesto("/api/state", Json::object());
    if (r.Stato != 200) {
      std::fprintf(stderr, "/api/state answered %d: %s\n", r.Stato, r.Corpo->c_str());
      std::exit(1);
    }
  };

  for (int giro = 0; giro < ripeti; ++giro) {
    for (std::size_t i = 0; i < reali / 2; ++i) {
      for (const auto& p : insiemi[i].percorsi) bench::ScriviFile(p, contenuto(i));
    }
    chiedi("/api/scan", Json::object(), 200);
    while (api.Coordinatore().Occupato()) std::this_thread::sleep_for(std::chrono::milliseconds(2));

    tempi.Misura("state, first after the scan", stato);
    api.Coordinatore().Cambiato();
    tempi.Misura("state, rebuilt", stato);
    // What every later rebuild in a session costs, once the allocator holds a document's memory.
    api.Coordinatore().Cambiato();
    tempi.Misura("state, rebuilt again", stato);
    tempi.Misura("state, polled again unchanged", stato);
    for (const char* o : {"spazio", "nome", "data"}) {
      tempi.Misura(std::string("voci ") + o + ", first page", [&] { chiedi("/api/voci", Json{{"id", "temp"}, {"ordine", o}}, 200); });
      tempi.Misura(std::string("voci ") + o + ", page at " + std::to_string(n / 2),
             [&] { chiedi("/api/voci", Json{{"id", "temp"}, {"ordine", o}, {"da", n / 2}}, 200); });
    }
    tempi.Misura("trash_sel, 500 paths", [&] { chiedi("/api/trash_sel", selezioneCorpo, 200); });
    tempi.Misura("state after trash_sel", stato);
    tempi.Misura("voci nome after trash_sel", [&] { chiedi("/api/voci", Json{{"id", "temp"}, {"ordine", "nome"}}, 200); });
    tempi.Misura("keep", [&] { chiedi("/api/keep", Json{{"group", 0}, {"keep", 1}}, 200); });
    // The kept set left the list: the next real one is now first.
    const std::string scelto = "~" + insiemi[1].percorsi[0].substr(profilo.size());
    tempi.Misura("dup_scarta", [&] { chiedi("/api/dup_scarta", Json{{"id", "duplicates"}, {"group", 0}, {"paths", {scelto}}}, 200); });
    tempi.Misura("state after keep and dup_scarta", stato);
  }

  std::printf("routes over findings of %zu items (%zu loose, %zu sets of two); medians of %d rounds, ms\n", n, n, n / 2, ripeti);
  tempi.Stampa(40);
  return 0;
}
