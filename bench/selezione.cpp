// Measures a big selection end to end: moving N real items to the Recycle Bin through
// "/api/trash_sel" and putting them all back through "/api/restore", with a journal that already
// holds many entries; and the window of each item: from the moment its check begins to the moment
// its own move ends, the time in which a change to it would go unseen.
//
//   bench_selezione DIR [--ripeti N] [--voci N] [--ogni N] [--file N] [--righe N] [--desktop]
//
// N items (500 by default, the most a selection may name) in a few dozen folders of a profile
// under DIR, listed as one finding: one in --ogni (5) is a folder of --file (10) files on two
// levels, whose whole content the check before its move walks; the rest are files. The journal
// starts each round with --righe older entries (2,000 by default). Natively the Recycle Bin is the
// stand-in's, under DIR/macchina; --desktop makes it the desktop trash that wine recycles to.
// Built for Windows too, to run under wine, where the Recycle Bin is wine's own. Figures are
// medians of the rounds, in milliseconds; the windows are the median and the largest of the
// items of every round.

#include "bench/ambiente_bench.h"
#include "bench/misure.h"
#include "engine/base/elenco.h"
#include "engine/cestino_sistema.h"
#include "engine/base/file.h"
#include "engine/base/sostituibile.h"
#include "engine/formato.h"
#include "engine/piano/piano.h"
#include "engine/registro.h"
#include "engine/verifica.h"
#include "host/api/api.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace torvin;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [--ripeti N] [--voci N] [--ogni N] [--file N] [--righe N] [--desktop]\n", argv[0]);
    return 2;
  }
  const fs::path dir = fs::absolute(argv[1]);
  int ripeti = 5;
  std::size_t n = 500;
  std::size_t righe = 2000;
  std::size_t ogni = 5;
  int file = 10;
  bool desktop = false;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--ripeti" && i + 1 < argc) ripeti = std::max(1, std::atoi(argv[++i]));
    else if (a == "--voci" && i + 1 < argc) n = static_cast<std::size_t>(std::clamp(std::atoi(argv[++i]), 1, 500));
    else if (a == "--righe" && i + 1 < argc) righe = static_cast<std::size_t>(std::max(0, std::atoi(argv[++i])));
    else if (a == "--ogni" && i + 1 < argc) ogni = static_cast<std::size_t>(std::max(1, std::atoi(argv[++i])));
    else if (a == "--file" && i + 1 < argc) file = std::max(1, std::atoi(argv[++i]));
    else if (a == "--desktop") desktop = true;
    else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    }
  }

  const fs::path casa = MacchinaDiBanco(dir, desktop);
  const fs::path dati = dir / "dati";
  const AmbienteBench ambiente(dati.string(), casa.string());
  const AmbienteSostituito sostituito(ambiente);

  // Every file of its own size, so that each one's check against the scan reads its own figure.
  struct Oggetto {
    fs::path Percorso;
    bool Cartella;
  };
  std::vector<Oggetto> oggetti;
  for (std::size_t i = 0; i < n; ++i) {
    const fs::path madre = casa / "AppData" / "Local" / "Temp" / ("Cartella" + std::to_string(i % 40));
    const bool cartella = i % ogni == ogni - 1;
    oggetti.push_back({madre / ((cartella ? "cartella" : "file") + std::to_string(i) + (cartella ? "" : ".tmp")), cartella});
  }
  const auto scrivi = [&] {
    for (std::size_t i = 0; i < n; ++i) {
      const Oggetto& o = oggetti[i];
      if (!o.Cartella) {
        bench::ScriviFile(o.Percorso, std::string(100 + i, 'x'));
        continue;
      }
      for (int f = 0; f < file; ++f) {
        const fs::path dove = f < file / 2 ? o.Percorso : o.Percorso / "sotto";
        std::string nome = std::to_string(f);
        nome.insert(0, 1, 'f').append(".tmp");
        bench::ScriviFile(dove / nome, std::string(100 + i % 100 + f % 100, 'y'));
      }
    }
  };
  // What a scan records of each item: its kind, size (a folder's across its content, with the
  // links below it) and last write time.
  Motore::Scanners scanners;
  scanners["pulizia"] = [&](Motore::Lavoro& lavoro) {
    auto r = std::make_shared<Ritrovamento>("temp", "File temporanei", "delete", "");
    for (const Oggetto& o : oggetti) {
      const std::string p = o.Percorso.string();
      Elenco::Voce vista;
      Elenco::Identita madre;
      if (Elenco::VoceDelSistema(p, vista, madre) != Elenco::Esito::Letto) continue;
      if (auto offerta = Verifica::Offerta(p, vista, madre, lavoro.Flag)) r->Voci.push_back(std::move(*offerta));
    }
    return std::vector<RitrovamentoPtr>{r};
  };
  Api api(std::make_unique<Motore>(scanners));

  Json selezione = Json::array();
  const std::string profilo = casa.string();
  for (const Oggetto& o : oggetti) selezione.push_back(Json{{"id", "temp"}, {"path", Formato::Tilde(o.Percorso.string(), profilo)}});
  const Json selezioneCorpo{{"sel", selezione}};

  // Older entries of the journal, as a long-used program has them.
  std::string vecchie(File::Bom);
  for (std::size_t i = 0; i < righe; ++i) {
    vecchie += R"({"id":"vecchia)" + std::to_string(i) + R"(","ts":1700000000,"azione":"Categoria: File temporanei","tot":4096,"items":[)";
    vecchie += R"({"orig":"~\\AppData\\Local\\Temp\\vecchio.tmp","trash":"C:\\$Recycle.Bin\\S-1-5-21-1\\$RABC123.tmp","rip":false}]})";
    vecchie += '\n';
  }

  // Each item's window, from the start of its check to the end of its move.
  std::map<std::string, std::chrono::steady_clock::time_point> controllo;
  std::vector<double> finestreFile, finestreCartelle;
  std::set<std::string> cartelle;
  for (const Oggetto& o : oggetti) {
    if (o.Cartella) cartelle.insert(o.Percorso.string());
  }
  const Piano::Osservatore osserva{
      [&](const std::string& p) { controllo[p] = std::chrono::steady_clock::now(); },
      [&](const std::string& p) {
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - controllo.at(p)).count();
        (cartelle.count(p) != 0 ? finestreCartelle : finestreFile).push_back(ms);
      }};
  const Sostituzione<Piano::Osservatore> osservato(osserva);

  bench::Tempi tempi;
  const auto chiedi = [&](std::string_view rotta, const Json& corpo) {
    const Risposta r = api.Gestisci(rotta, corpo);
    if (r.Stato != 200) {
      std::fprintf(stderr, "%.*s answered %d: %s\n", static_cast<int>(rotta.size()), rotta.data(), r.Stato, r.Corpo.dump().c_str());
      std::exit(1);
    }
    return r.Corpo;
  };

  for (int giro = 0; giro < ripeti; ++giro) {
    scrivi();
    bench::ScriviFile(fs::path(Registro::CartellaDati()) / "registro.jsonl", vecchie);
    chiedi("/api/scan", Json::object());
    while (api.Coordinatore().Occupato()) std::this_thread::sleep_for(std::chrono::milliseconds(2));

    Json mosso;
    tempi.Misura("trash_sel, " + std::to_string(n) + " items", [&] { mosso = chiedi("/api/trash_sel", selezioneCorpo); });
    if (mosso.value("ok", 0) != static_cast<int>(n)) {
      std::fprintf(stderr, "moved %s of %zu\n", mosso.dump().c_str(), n);
      return 1;
    }
    const std::string op = Registro::Leggi().at(0).at("id").get<std::string>();
    Json rimesso;
    tempi.Misura("restore, " + std::to_string(n) + " items", [&] { rimesso = chiedi("/api/restore", Json{{"op", op}}); });
    if (rimesso.value("ok", 0) != static_cast<int>(n)) {
      std::fprintf(stderr, "put back %s of %zu\n", rimesso.dump().c_str(), n);
      return 1;
    }
  }

  std::printf("%zu items (%zu folders of %d files) moved and put back, journal of %zu older entries, %s; medians of %d rounds, ms\n",
              n, cartelle.size(), file, righe, Cestino::Sistema::CestinoDesktop() ? "desktop trash" : "Recycle Bin", ripeti);
  tempi.Stampa(30);
  const auto massimo = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
  std::printf("  %-30s %9.2f / %.2f\n", "window of a file, median / max", bench::Mediana(finestreFile), massimo(finestreFile));
  std::printf("  %-30s %9.2f / %.2f\n", "window of a folder, median / max", bench::Mediana(finestreCartelle), massimo(finestreCartelle));
  return 0;
}
