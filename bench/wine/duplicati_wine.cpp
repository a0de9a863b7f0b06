// The duplicate finder of the Windows build, for bench_duplicati --wine: scans the roots given
// with the settings found in DATI and prints one line, "SETS FILES SECONDS".
//
//   bench_duplicati_wine.exe DATI ROOT...

#include "engine/base/ambiente.h"
#include "engine/camminata.h"
#include "engine/impostazioni.h"
#include "engine/sezioni/duplicati.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace torvin;

namespace {

class AmbienteBench final : public Ambiente {
 public:
  explicit AmbienteBench(std::string dati) : dati_(std::move(dati)) {}
  std::string Cartella(CartellaNota quale) const override {
    return quale == CartellaNota::DatiLocali ? dati_ : AmbienteDelSistema().Cartella(quale);
  }
  std::int64_t OraUnixMs() const override { return AmbienteDelSistema().OraUnixMs(); }
  std::int64_t ScostamentoLocale(std::int64_t s) const override { return AmbienteDelSistema().ScostamentoLocale(s); }
  std::string Locale() const override { return AmbienteDelSistema().Locale(); }

 private:
  std::string dati_;
};

}  // namespace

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
