// Measures the journal's part of "/api/log" and "/api/restore" on a long journal of small lines:
// the newest 200 entries read and written as the reply, and the newest entry found by its id and
// the journal rewritten with it marked restored. Time and the peak of resident memory each adds.
//
//   bench_registro DIR [--mb N] [--lunga MB [--in-coda]] [--ripeti N]
//
// DIR/dati/TorvinLustrex/registro.jsonl: N MB (100 by default) of one-item entries of about 230
// bytes, as moves of single files write them; --lunga adds, near its start, one entry of that many
// MB (a cleanup of hundreds of thousands of files writes one such line), or with --in-coda among
// the newest 200 lines, 100 lines before the end, where both routes meet it. Built once and reused.
// Figures are medians of the rounds (5 by default). Each step runs in a child process of its own,
// so that memory one step freed does not hide what the next one takes: memory is the child's peak
// resident set (VmHWM) above what it held when the step began.

#include "bench/ambiente_bench.h"
#include "bench/misure.h"
#include "engine/base/json.h"
#include "engine/registro.h"
#include "engine/registro_righe.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace torvin;

namespace {

struct Misura {
  double Millisecondi;
  double PiccoMb;  // the peak resident memory the step added
};

// Runs the step in a child process and reports its time and memory.
template <typename Lavoro>
Misura InUnFiglio(Lavoro&& lavoro) {
  int tubo[2];
  if (::pipe(tubo) != 0) std::abort();
  const pid_t figlio = ::fork();
  if (figlio == 0) {
    ::close(tubo[0]);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long prima = bench::StatoProcesso("VmRSS");
    const auto inizio = std::chrono::steady_clock::now();
    lavoro();
    const Misura m{std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inizio).count(),
                 static_cast<double>(bench::StatoProcesso("VmHWM") - prima) / 1024.0};
    if (::write(tubo[1], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) ::_exit(1);
    ::_exit(0);
  }
  ::close(tubo[1]);
  Misura m{};
  const bool letta = ::read(tubo[0], &m, sizeof m) == static_cast<ssize_t>(sizeof m);
  ::close(tubo[0]);
  int stato = 0;
  ::waitpid(figlio, &stato, 0);
  if (!letta || !WIFEXITED(stato) || WEXITSTATUS(stato) != 0) {
    std::fprintf(stderr, "the step failed\n");
    std::exit(1);
  }
  return m;
}

std::string Id(std::size_t i) {
  char testo[16];
  std::snprintf(testo, sizeof testo, "%012zx", i * 2654435761u);
  return testo;
}

void CreaRegistro(const fs::path& file, std::size_t mb, std::size_t lungaMb, bool inCoda) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << "\xEF\xBB\xBF";
  std::size_t scritti = 0;
  const auto riga = [&](std::size_t i, std::size_t elementi) {
    std::string testo = R"({"id":")" + Id(i) + R"(","ts":)" + std::to_string(1600000000 + i) +
                      R"(.125,"azione":"Categoria: File temporanei","tot":)" + std::to_string(4096 + i % 10000) + R"(,"items":[)";
    for (std::size_t k = 0; k < elementi; ++k) {
      if (k > 0) testo += ',';
      testo += R"({"orig":"~/AppData/Local/Temp/tmp)" + std::to_string(i) + "-" + std::to_string(k) +
             R"(.tmp","trash":"C:\\$Recycle.Bin\\S-1-5-21-1004336348-1177238915-682003330-1001\\$R)" + Id(i + k).substr(6) +
             R"(.tmp","rip":false})";
    }
    testo += "]}\n";
    out << testo;
    scritti += testo.size();
  };
  std::size_t i = 0;
  if (lungaMb > 0 && !inCoda) riga(i++, lungaMb * 1048576 / 150);
  while (scritti < mb * 1048576) riga(i++, 1);
  if (lungaMb > 0 && inCoda) {
    riga(i++, lungaMb * 1048576 / 150);
    for (int k = 0; k < 100; ++k) riga(i++, 1);
  }
}

// The "id" of the file's last line, read from its end: the parent reads nothing more, so that
// no memory it freed is there for a child to take again unseen.
std::string IdUltima(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  in.seekg(-4096, std::ios::end);
  std::string coda(4096, '\0');
  in.read(coda.data(), static_cast<std::streamsize>(coda.size()));
  coda.pop_back();
  return LeggiJson(coda.substr(coda.rfind('\n') + 1)).at("id").get<std::string>();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [--mb N] [--lunga MB [--in-coda]] [--ripeti N]\n", argv[0]);
    return 2;
  }
  const fs::path dir = fs::absolute(argv[1]);
  std::size_t mb = 100, lunga = 0;
  int ripeti = 5;
  bool inCoda = false;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--mb" && i + 1 < argc) mb = static_cast<std::size_t>(std::max(1, std::atoi(argv[++i])));
    else if (a == "--lunga" && i + 1 < argc) lunga = static_cast<std::size_t>(std::max(0, std::atoi(argv[++i])));
    else if (a == "--ripeti" && i + 1 < argc) ripeti = std::max(1, std::atoi(argv[++i]));
    else if (a == "--in-coda") inCoda = true;
    else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    }
  }

  const fs::path dati = dir / ("dati-" + std::to_string(mb) + "-" + std::to_string(lunga) + (inCoda ? "-coda" : ""));
  const AmbienteBench ambiente(dati.string());
  const AmbienteSostituito sostituito(ambiente);
  const fs::path file = fs::path(Registro::CartellaDati()) / "registro.jsonl";
  if (!fs::exists(file)) {
    std::printf("writing %s...\n", file.c_str());
    std::fflush(stdout);
    CreaRegistro(file, mb, lunga, inCoda);
  }
  std::printf("journal: %.1f MB\n", static_cast<double>(fs::file_size(file)) / 1048576.0);

  const std::string id = IdUltima(file);
  std::vector<double> tLog, mLog, tRipristino, mRipristino;
  for (int r = 0; r < ripeti; ++r) {
    const Misura log = InUnFiglio([&] {
      Registro::Ultime ultime = Registro::LeggiUltime();
      // A line past the bound among the newest is passed over.
      const bool lungaLetta = inCoda && lunga * 1048576 <= static_cast<std::size_t>(Registro::LimiteRiga);
      if (ultime.Voci.size() != (inCoda && !lungaLetta ? 199u : 200u)) std::abort();
      Json risposta = Json::object();
      risposta["ops"] = std::move(ultime.Voci);
      risposta["precedenti"] = ultime.Precedenti;
      if (TestoJson(risposta).empty()) std::abort();
    });
    tLog.push_back(log.Millisecondi);
    mLog.push_back(log.PiccoMb);
    const Misura ripristino = InUnFiglio([&] {
      Registro::Trovata trovata = Registro::Trova(id);
      Json voce = trovata.Voce.value();
      voce["items"][0]["rip"] = true;
      if (!Registro::Riscrivi({{id, voce}})) std::abort();
    });
    tRipristino.push_back(ripristino.Millisecondi);
    mRipristino.push_back(ripristino.PiccoMb);
  }
  std::printf("medians of %d rounds:\n", ripeti);
  std::printf("  /api/log, the newest 200 entries and the reply's text:            %9.1f ms, %7.1f MB\n", bench::Mediana(tLog),
              bench::Mediana(mLog));
  std::printf("  /api/restore, the newest entry found and the journal rewritten:  %9.1f ms, %7.1f MB\n",
              bench::Mediana(tRipristino), bench::Mediana(mRipristino));
  return 0;
}
