// The playback of the self-test's recovery record at a start: one entry, 1,000 copies of it (played
// back as one, and, for comparison, each copy played back as a record without merging would), a
// record of the whole 1 MiB bound made of copies, and the largest record a run can write (as many
// distinct things as a run records). The entries change only files in the benchmark's own folder
// and look for run folders that are not there.
//   bench_ripristino FOLDER [--ripeti N]

#include "ambiente_bench.h"
#include "misure.h"

#include "engine/base/base64.h"
#include "engine/base/file.h"
#include "engine/base/file_nostri.h"
#include "engine/base/json.h"
#include "selfcheck/ripristino.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace torvin;

namespace {

// An entry that puts the update override back as a user's mirror address: its playback writes a
// file in the data folder.
Json Canale() { return Json{{"cosa", "canale"}, {"prima", Base64("https://mirror.example/version.json\r\n")}}; }

std::string Record(const std::vector<Json>& voci) {
  Json elenco = Json::array();
  for (const Json& v : voci) elenco.push_back(v);
  return TestoJson(Json{{"voci", elenco}});
}

// A start's playback of the record, timed; false when the record was not played back whole.
bool Rimetti(bench::Tempi& tempi, const std::string& nome, const std::string& record) {
  File::Scrivi(Collaudo::FileDiRipristino(), record);
  tempi.Misura(nome, [] { Collaudo::RimettiRimasti(); });
  return !File::EsisteFile(Collaudo::FileDiRipristino());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "uso: bench_ripristino CARTELLA [--ripeti N]\n");
    return 2;
  }
  const std::string cartella = argv[1];
  const int ripeti = argc >= 4 && std::string(argv[2]) == "--ripeti" ? std::atoi(argv[3]) : 5;
  AmbienteBench ambiente(cartella + "/dati", cartella + "/profilo");
  const AmbienteSostituito sostituito(ambiente);
  File::CreaCartelle(cartella + "/dati/TorvinLustrex");
  File::CreaCartelle(cartella + "/profilo");

  const std::string una = Record({Canale()});
  const std::string mille = Record(std::vector<Json>(1000, Canale()));
  std::vector<Json> piena;
  while (Record(piena).size() + TestoJson(Canale()).size() + 1 < static_cast<std::size_t>(File::MassimoFileProprio)) {
    piena.push_back(Canale());
  }
  const std::string limite = Record(piena);
  // As many things as a run records: one entry of each kind that touches only the data folder,
  // then run folders that are not there.
  std::vector<Json> distinte = {Canale(), Json{{"cosa", "lingua"}, {"prima", Base64("it")}}};
  for (std::size_t i = 0; distinte.size() < Collaudo::VociMassime; ++i) {
    char nome[32];
    std::snprintf(nome, sizeof nome, "torvin-collaudo-%08zx", 0xb0000000 + i);
    distinte.push_back(Json{{"cosa", "prova"}, {"nome", nome}});
  }
  const std::string massima = Record(distinte);

  bench::Tempi tempi;
  bool tutte = true;
  for (int r = 0; r < ripeti; ++r) {
    tutte &= Rimetti(tempi, "1 entry", una);
    tutte &= Rimetti(tempi, "1,000 copies of it, played back as one", mille);
    tempi.Misura("1,000 copies played back one by one (no merging)", [] {
      const Json voce = Canale();
      std::vector<std::string> detti;
      for (int i = 0; i < 1000; ++i) Collaudo::RimettiVoce(voce, detti);
    });
    tutte &= Rimetti(tempi, std::to_string(piena.size()) + " copies in a 1 MiB record", limite);
    tutte &= Rimetti(tempi, std::to_string(distinte.size()) + " distinct things (the most a run records)", massima);
  }
  std::printf("record sizes: %zu B, %zu B, %zu B, %zu B; milliseconds, median of %d:\n", una.size(), mille.size(),
              limite.size(), massima.size(), ripeti);
  tempi.Stampa(60);
  if (!tutte) std::printf("  (a record was not played back whole)\n");
  return 0;
}
