// Measures the move plan as the number of items grows: "/api/trash" of a finding of N items while
// the duplicates finding holds N/2 sets of two copies, one copy of each inside the finding (a file
// it names, or a file in a folder it names) and the other elsewhere, so that every request
// resolves every set, walks up from every copy by identity, judges each set once and looks at its
// copy to keep again before each move of the set. The time per item must stay flat.
//
//   bench_piano DIR [--ripeti N]
//
// Natively the Recycle Bin is the stand-in's, under DIR/macchina. Figures are medians of the
// rounds, in milliseconds, for 1,000, 2,000, 4,000 and 8,000 items.

#include "bench/ambiente_bench.h"
#include "bench/misure.h"
#include "engine/base/elenco.h"
#include "engine/formato.h"
#include "engine/verifica.h"
#include "host/api/api.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace torvin;

namespace {

Voce Visto(const std::string& percorso) {
  Elenco::Voce voce;
  Elenco::Identita madre;
  if (Elenco::VoceDelSistema(percorso, voce, madre) != Elenco::Esito::Letto) return {percorso};
  return Verifica::Offerta(percorso, voce, madre, Annullamento{}).value_or(Voce{percorso});
}

// A name and a number, by append: in a one-letter literal + std::string, GCC 12 warns falsely of
// an overlap (-Wrestrict).
std::string ConNumero(std::string nome, std::size_t n) {
  nome += std::to_string(n);
  return nome;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [--ripeti N]\n", argv[0]);
    return 2;
  }
  const fs::path dir = fs::absolute(argv[1]);
  int ripeti = 3;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--ripeti" && i + 1 < argc) {
      ripeti = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    }
  }
  const fs::path casa = MacchinaDiBanco(dir, false);
  const AmbienteBench ambiente((dir / "dati").string(), casa.string());
  const AmbienteSostituito sostituito(ambiente);

  bench::Tempi tempi;
  for (const std::size_t n : {1000u, 2000u, 4000u, 8000u}) {
    // Item i: a folder when i % 5 == 4, else a file; an even item is, or holds, a copy of set i / 2.
    std::vector<std::string> voci;
    std::vector<std::pair<std::string, std::string>> coppie;  // the copy elsewhere, the copy in the finding
    const auto scrivi = [&] {
      voci.clear();
      coppie.clear();
      for (std::size_t i = 0; i < n; ++i) {
        const fs::path madre = casa / "AppData" / "Local" / "Temp" / ConNumero("c", i % 40);
        const std::string dati = "copia " + std::to_string(i);
        fs::path voce;
        fs::path copia;
        if (i % 5 == 4) {
          voce = madre / ("cartella" + std::to_string(i));
          bench::ScriviFile(voce / "altro.tmp", "altro");
          copia = voce / "copia.bin";
        } else {
          voce = madre / ("file" + std::to_string(i) + ".bin");
          copia = voce;
        }
        bench::ScriviFile(copia, i % 2 == 0 ? dati : "solo " + std::to_string(i));
        if (i % 2 == 0) {
          const fs::path altrove = casa / "Documents" / ConNumero("d", i % 40) / ("copia" + std::to_string(i) + ".bin");
          bench::ScriviFile(altrove, dati);
          coppie.emplace_back(altrove.string(), copia.string());
        }
        voci.push_back(voce.string());
      }
    };
    Motore::Scanners scanners;
    scanners["pulizia"] = [&](Motore::Lavoro&) {
      auto r = std::make_shared<Ritrovamento>("temp", "File temporanei", "delete", "");
      for (const std::string& p : voci) r->Voci.push_back(Visto(p));
      return std::vector<RitrovamentoPtr>{r};
    };
    scanners["duplicati"] = [&](Motore::Lavoro&) {
      auto r = std::make_shared<Ritrovamento>("duplicates", "Duplicati", "delete", "");
      for (const auto& [a, b] : coppie) {
        auto g = std::make_shared<Gruppo>();
        g->Percorsi = a < b ? std::vector<std::string>{a, b} : std::vector<std::string>{b, a};
        for (const std::string& p : g->Percorsi) g->Viste.push_back(Visto(p));
        g->Peso = g->Viste.front().Peso;
        g->Nome = fs::path(a).filename().string();
        r->Gruppi.push_back(std::move(g));
      }
      return std::vector<RitrovamentoPtr>{r};
    };
    Api api(std::make_unique<Motore>(scanners));
    const std::string nome = std::to_string(n) + " items, " + std::to_string(n / 2) + " sets";
    for (int giro = 0; giro < ripeti; ++giro) {
      fs::remove_all(casa / "AppData" / "Local" / "Temp");
      fs::remove_all(casa / "Documents");
      scrivi();
      api.Gestisci("/api/scan", Json::object());
      while (api.Coordinatore().Occupato()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      Risposta r;
      tempi.Misura(nome, [&] { r = api.Gestisci("/api/trash", Json{{"id", "temp"}}); });
      if (r.Stato != 200 || r.Corpo.value("ok", 0) != static_cast<int>(n)) {
        std::fprintf(stderr, "%d %s\n", r.Stato, r.Corpo.dump().c_str());
        return 1;
      }
    }
  }
  std::printf("\"/api/trash\" of N items with N/2 sets of identical files reached; medians of %d rounds, ms\n", ripeti);
  tempi.Stampa(28);
  return 0;
}
