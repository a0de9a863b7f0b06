// Measures what moving one file costs against the number of items already in the Recycle Bin:
// the mover alone (Cestino::Sposta) and the whole route ("/api/trash" of a finding of one file),
// first with an empty Recycle Bin, then with N items in it, and how long reading every record of
// that Recycle Bin takes (what each move used to do twice).
//
//   bench_cestino DIR [--voci N] [--ripeti N] [--desktop]
//
// Natively the Recycle Bin is the stand-in's, under DIR/macchina; --desktop makes it the desktop
// trash that wine recycles to (under DIR/xdg). Built for Windows too: under wine the items are
// laid in wine's own trash ($XDG_DATA_HOME/Trash, which scripts/ambiente-wine.sh points at a
// scratch folder). Figures are medians of the rounds, in milliseconds.

#include "bench/ambiente_bench.h"
#include "bench/misure.h"
#include "engine/cestino.h"
#include "engine/cestino_desktop.h"
#include "engine/cestino_sistema.h"
#include "engine/base/percorsi.h"
#include "engine/base/unicode.h"
#include "engine/registro.h"
#include "engine/verifica.h"
#include "host/api/api.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace torvin;

namespace {

fs::path Fs(const std::string& p) { return fs::path(std::u8string(p.begin(), p.end())); }

void Scrivi64(std::string& b, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// N items as the system leaves them: in the desktop trash an item under "files" and its record
// under "info"; in a Recycle Bin a "$R" entry and its version 2 "$I" record. With `togli`, takes
// them out again.
void Riempi(std::size_t n, bool togli = false) {
  std::error_code ec;
  const auto metti = [&](const std::string& percorso, const std::string& dati) {
    if (togli) {
      fs::remove(Fs(percorso), ec);
    } else {
      bench::ScriviFile(Fs(percorso), dati);
    }
  };
  if (const auto trash = Cestino::Sistema::CestinoDesktop()) {
    for (std::size_t i = 0; i < n; ++i) {
      const std::string nome = "torvin-banco-" + std::to_string(i) + ".tmp";
      metti(Percorsi::Unisci(Percorsi::Unisci(*trash, "files"), nome), "v");
      metti(Percorsi::Unisci(Percorsi::Unisci(*trash, "info"), nome + std::string(Cestino::Desktop::Estensione)),
            "[Trash Info]\nPath=/altrove/" + nome + "\nDeletionDate=2024-05-01T10:00:00\n");
    }
    return;
  }
  const auto dischi = Cestino::Dischi();
  const auto sid = Cestino::Sistema::Sid();
  if (dischi.empty() || !sid) return;
  const std::string cartella = Percorsi::Unisci(Percorsi::Unisci(dischi.front(), "$Recycle.Bin"), *sid);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string suffisso = "V" + std::to_string(i) + ".tmp";
    const std::u16string origine = Utf16("C:\\altrove\\vecchio" + std::to_string(i) + ".tmp");
    std::string record;
    Scrivi64(record, 2, 8);
    Scrivi64(record, 1, 8);
    Scrivi64(record, 0, 8);
    Scrivi64(record, origine.size() + 1, 4);
    for (const char16_t u : origine) Scrivi64(record, u, 2);
    Scrivi64(record, 0, 2);
    metti(Percorsi::Unisci(cartella, "$R" + suffisso), "v");
    metti(Percorsi::Unisci(cartella, "$I" + suffisso), record);
  }
}

// Takes a moved item and its record out of the Recycle Bin again, so that every round finds it as
// the first did.
void Togli(const Cestino::Esito& esito) {
  std::error_code ec;
  for (const auto& s : esito.Spostati) {
    if (!s.Cestino) continue;
    fs::remove_all(Fs(*s.Cestino), ec);
    const std::string nome(Percorsi::Nome(*s.Cestino));
    const auto info = Cestino::Desktop::InfoDi(*s.Cestino);
    fs::remove(Fs(info ? *info : Percorsi::Unisci(Percorsi::Madre(*s.Cestino), "$I" + nome.substr(2))), ec);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [--voci N] [--ripeti N] [--desktop]\n", argv[0]);
    return 2;
  }
  const fs::path dir = fs::absolute(argv[1]);
  std::size_t voci = 20000;
  int ripeti = 9;
  bool desktop = false;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--voci" && i + 1 < argc) voci = static_cast<std::size_t>(std::max(1, std::atoi(argv[++i])));
    else if (a == "--ripeti" && i + 1 < argc) ripeti = std::max(1, std::atoi(argv[++i]));
    else if (a == "--desktop") desktop = true;
    else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    }
  }
  const fs::path casa = MacchinaDiBanco(dir, desktop);
  const AmbienteBench ambiente((dir / "dati").string(), casa.string());
  const AmbienteSostituito sostituito(ambiente);
  const std::string file = (casa / "uno.tmp").string();

  // The route over a finding of that one file, as a scan records it.
  Motore::Scanners scanners;
  scanners["pulizia"] = [&](Motore::Lavoro& lavoro) {
    auto r = std::make_shared<Ritrovamento>("temp", "File temporanei", "delete", "");
    Elenco::Voce voce;
    Elenco::Identita madre;
    if (Elenco::VoceDelSistema(file, voce, madre) == Elenco::Esito::Letto) {
      if (auto offerta = Verifica::Offerta(file, voce, madre, lavoro.Flag)) r->Voci.push_back(std::move(*offerta));
    }
    return std::vector<RitrovamentoPtr>{r};
  };
  Api api(std::make_unique<Motore>(scanners));

  bench::Tempi tempi;
  const auto giro = [&](const std::string& quale) {
    for (int r = 0; r < ripeti; ++r) {
      bench::ScriviFile(file, "dati");
      Cestino::Esito esito;
      tempi.Misura("Cestino::Sposta, one file, " + quale, [&] { esito = Cestino::Sposta({file}); });
      if (esito.Spostati.size() != 1) {
        std::fprintf(stderr, "the file was not moved\n");
        std::exit(1);
      }
      Togli(esito);
      bench::ScriviFile(file, "dati");
      api.Gestisci("/api/scan", Json::object());
      while (api.Coordinatore().Occupato()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Risposta risposta;
      tempi.Misura("/api/trash, one file, " + quale, [&] { risposta = api.Gestisci("/api/trash", Json{{"id", "temp"}}); });
      if (risposta.Stato != 200 || risposta.Corpo.value("ok", 0) != 1) {
        std::fprintf(stderr, "/api/trash answered %d: %s\n", risposta.Stato, risposta.Corpo.dump().c_str());
        std::exit(1);
      }
      Cestino::Esito dalRegistro;
      const Json elemento = Registro::Leggi().at(0)["items"][0];
      dalRegistro.Spostati.push_back({file, elemento["trash"].is_string() ? std::optional(elemento["trash"].get<std::string>()) : std::nullopt});
      Togli(dalRegistro);
    }
  };
  giro("empty Recycle Bin");
  Riempi(voci);
  const std::string piena = std::to_string(voci) + " items in it";
  giro(piena);
  for (int r = 0; r < ripeti; ++r) {
    std::size_t letti = 0;
    tempi.Misura("every record read (the old snapshot), " + piena, [&] {
      letti = Cestino::Fotografia().size() + Cestino::FotografiaDesktop().size();
    });
    if (letti < voci) {
      std::fprintf(stderr, "read %zu records of %zu\n", letti, voci);
      return 1;
    }
  }
  Riempi(voci, true);
  std::printf("one file moved to the Recycle Bin (%s); medians of %d rounds, ms\n",
              Cestino::Sistema::CestinoDesktop() ? "desktop trash" : "Recycle Bin", ripeti);
  tempi.Stampa(62);
  return 0;
}
