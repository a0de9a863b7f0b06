// Builds two reproducible trees and measures the folder walk and the duplicate finder over them.
//
//   bench_duplicati DIR [--ripeti N] [--freddo] [--scala F] [--wine EXE]
//
// DIR/camminata: about 200,000 small files in 20,000 folders, for the walk alone.
// DIR/utente: six user folders with a few thousand files of 1 to 4 MiB (a sixth of them exact
// copies, some same-size near copies that differ in the last byte or in the middle, some
// same-size files that differ from the start, some hard links) among tens of thousands of small
// files below the 1 MiB floor. The trees are built once and reused; the same seed builds the
// same bytes.
//
// --freddo drops the page cache before each timed run (root only: sync, then 3 into
// /proc/sys/vm/drop_caches). Figures are the best of N runs. Then N rounds side by side, each
// round running every contender once in turn (medians; ratios in one run): the walk against
// `find -printf '%s %T@'`, the duplicate finder against the floor (walk + each needed byte read
// once and hashed), and with --wine the Windows build's finder (bench_duplicati_wine.exe, run by
// wine in the environment of scripts/ambiente-wine.sh; its own time, without wine's start-up).

#include "bench/ambiente_bench.h"
#include "engine/camminata.h"
#include "engine/sezioni/duplicati.h"
#include "engine/impostazioni.h"
#include "engine/base/sha256.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace torvin;

namespace {

constexpr std::int64_t MiB = 1 << 20;
const char* const CartelleUtente[] = {"Desktop", "Documents", "Downloads", "Music", "Pictures", "Videos"};

// splitmix64: the same seed gives the same tree on every machine.
class Casuale {
 public:
  explicit Casuale(std::uint64_t seme) : s_(seme) {}
  std::uint64_t Prossimo() {
    std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  std::int64_t Tra(std::int64_t da, std::int64_t a) { return da + static_cast<std::int64_t>(Prossimo() % static_cast<std::uint64_t>(a - da)); }
  void Riempi(std::string& byte) {
    std::size_t i = 0;
    for (; i + 8 <= byte.size(); i += 8) {
      const std::uint64_t v = Prossimo();
      std::memcpy(byte.data() + i, &v, 8);
    }
    for (; i < byte.size(); ++i) byte[i] = static_cast<char>(Prossimo());
  }

 private:
  std::uint64_t s_;
};

// "prefix" followed by the number (built by append: GCC 12 warns falsely on "x" + to_string).
std::string Nome(const char* prefisso, long long n, const char* suffisso = "") {
  std::string nome(prefisso);
  nome.append(std::to_string(n)).append(suffisso);
  return nome;
}

void Scrivi(const fs::path& percorso, const std::string& byte) {
  std::ofstream out(percorso, std::ios::binary | std::ios::trunc);
  out.write(byte.data(), static_cast<std::streamsize>(byte.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", percorso.c_str());
    std::exit(1);
  }
}

// Small files are never read by any tool once the floor is 1 MiB; a hole is enough.
void ScriviVuoto(const fs::path& percorso, std::int64_t lunghezza) {
  const int fd = ::open(percorso.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::ftruncate(fd, lunghezza) != 0) {
    std::fprintf(stderr, "cannot write %s\n", percorso.c_str());
    std::exit(1);
  }
  ::close(fd);
}

void CreaCamminata(const fs::path& radice, double scala) {
  Casuale caso(1);
  const int cime = std::max(1, static_cast<int>(100 * scala));
  std::string byte;
  for (int c = 0; c < cime; ++c) {
    const fs::path cima = radice / Nome("d", c);
    for (int s = -1; s < 199; ++s) {
      const fs::path cartella = s < 0 ? cima : cima / Nome("s", s);
      fs::create_directories(cartella);
      for (int f = 0; f < 10; ++f) {
        byte.resize(static_cast<std::size_t>(caso.Tra(0, 4096)));
        caso.Riempi(byte);
        Scrivi(cartella / Nome("f", f, ".txt"), byte);
      }
    }
  }
}

struct Conta {
  int unici = 0, copie = 0, ultimoByte = 0, mezzo = 0, inizio = 0, collegamenti = 0, piccoli = 0;
};

void CreaUtente(const fs::path& radice, double scala, Conta& conta) {
  Casuale caso(2);
  std::vector<fs::path> cartelle;
  for (const char* nome : CartelleUtente) {
    for (int a = 0; a < 10; ++a) {
      for (int b = 0; b < 10; ++b) cartelle.push_back(radice / nome / Nome("a", a) / Nome("b", b));
    }
  }
  for (const auto& c : cartelle) fs::create_directories(c);
  const auto cartella = [&] { return cartelle[static_cast<std::size_t>(caso.Tra(0, static_cast<std::int64_t>(cartelle.size())))]; };

  const int unici = static_cast<int>(1600 * scala);
  std::vector<fs::path> originali;
  std::vector<std::string> contenuti;  // kept only as long as needed: the copies come right after
  std::string byte;
  int numero = 0;
  const auto nuovo = [&](const char* prefisso) { return cartella() / Nome(prefisso, numero++, ".bin"); };

  for (int i = 0; i < unici; ++i) {
    byte.resize(static_cast<std::size_t>(caso.Tra(MiB, 4 * MiB)));
    caso.Riempi(byte);
    const fs::path p = nuovo("foto");
    Scrivi(p, byte);
    originali.push_back(p);
    ++conta.unici;
    // Twins land in random folders, away from their original. One in four originals gets an
    // exact copy: a sixth of all the large files.
    if (i % 4 == 0) {
      Scrivi(nuovo("copia"), byte);
      ++conta.copie;
    }
    if (i % 13 == 1) {
      std::string ultimo = byte;
      ultimo.back() ^= 0x5A;
      Scrivi(nuovo("ultimo"), ultimo);
      ++conta.ultimoByte;
    }
    if (i % 13 == 2) {
      std::string mezzo = byte;
      mezzo[mezzo.size() / 2] ^= 0x5A;
      Scrivi(nuovo("mezzo"), mezzo);
      ++conta.mezzo;
    }
    if (i % 20 == 3) {
      std::string altro(byte.size(), '\0');
      caso.Riempi(altro);
      Scrivi(nuovo("altro"), altro);
      ++conta.inizio;
    }
    if (i % 20 == 4) {
      fs::create_hard_link(p, nuovo("collegamento"));
      ++conta.collegamenti;
    }
  }
  const int piccoli = static_cast<int>(30000 * scala);
  for (int i = 0; i < piccoli; ++i) {
    const std::int64_t lunghezza = caso.Tra(0, 20) == 0 ? caso.Tra(32 * 1024, MiB) : caso.Tra(0, 32 * 1024);
    ScriviVuoto(nuovo("piccolo"), lunghezza);
    ++conta.piccoli;
  }
}

double Secondi(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Io {
  std::int64_t rchar = 0, readBytes = 0;
};

Io LeggiIo() {
  Io io;
  std::ifstream in("/proc/self/io");
  std::string chiave;
  std::int64_t valore;
  while (in >> chiave >> valore) {
    if (chiave == "rchar:") io.rchar = valore;
    if (chiave == "read_bytes:") io.readBytes = valore;
  }
  return io;
}

void SvuotaCache() {
  ::sync();
  std::ofstream out("/proc/sys/vm/drop_caches");
  out << "3\n";
  out.flush();
  if (!out) {
    std::fprintf(stderr, "--freddo needs root: cannot write /proc/sys/vm/drop_caches\n");
    std::exit(1);
  }
}

std::vector<std::string> Radici(const fs::path& utente) {
  std::vector<std::string> radici;
  for (const char* nome : CartelleUtente) radici.push_back((utente / nome).string());
  return radici;
}

std::int64_t Cammina(const std::vector<std::string>& radici) {
  Camminata cammino;
  std::int64_t n = 0;
  for (const auto& r : radici) {
    for (const VoceFile& f : cammino.File(r, {})) n += f.Peso >= 0 ? 1 : 0;
  }
  return n;
}

// One stretch of a file that the stages must read.
struct Tratto {
  std::string percorso;
  std::int64_t da, lunghezza;
};

// What the stages must read, worked out with the plain per-file functions: the first and last
// 64 KiB of every file that shares its size with another file (hard links collapsed), and the
// rest of every file whose partial hash matches another's.
std::vector<Tratto> TrattiNecessari(const std::vector<std::string>& radici, std::int64_t soglia) {
  std::map<std::int64_t, std::vector<VoceFile>> perPeso;
  Camminata cammino;
  for (const auto& r : radici) {
    for (const VoceFile& f : cammino.File(r, {})) {
      if (f.Peso >= soglia) perPeso[f.Peso].push_back(f);
    }
  }
  std::vector<Tratto> tratti;
  for (const auto& [peso, files] : perPeso) {
    if (files.size() < 2) continue;
    const auto tenuti = Scansione::SenzaCollegamenti(files);
    if (tenuti.size() < 2) continue;
    const std::int64_t inizio = std::min<std::int64_t>(peso, 65536);
    const bool coda = peso > 131072;
    for (const auto& f : tenuti) {
      tratti.push_back({f.Percorso, 0, inizio});
      if (coda) tratti.push_back({f.Percorso, peso - 65536, 65536});
    }
    const auto gruppi = Scansione::Raggruppa(tenuti, [](const VoceFile& f) { return Scansione::ImprontaParziale(f.Percorso); });
    for (const auto& gruppo : gruppi) {
      if (gruppo.size() < 2) continue;
      for (const auto& f : gruppo) tratti.push_back({f.Percorso, inizio, (coda ? peso - 65536 : peso) - inizio});
    }
  }
  return tratti;
}

std::int64_t Totale(const std::vector<Tratto>& tratti) {
  std::int64_t n = 0;
  for (const auto& t : tratti) n += t.lunghezza;
  return n;
}

// SHA-256 of that many bytes already in memory.
void SoloSha(std::int64_t byte) {
  static std::vector<unsigned char> blocco(65536, 0x5A);
  Sha256 hash;
  for (std::int64_t fatti = 0; fatti < byte; fatti += 65536) {
    hash.Aggiungi(blocco.data(), static_cast<std::size_t>(std::min<std::int64_t>(65536, byte - fatti)));
  }
  if (hash.Fine().empty()) std::exit(1);
}

// Each stretch read once, in 64 KiB pieces, into one SHA-256: the least a reader can do.
void LeggiESha(const std::vector<Tratto>& tratti) {
  static std::vector<char> blocco(65536);
  Sha256 hash;
  for (const auto& t : tratti) {
    const int fd = ::open(t.percorso.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) std::exit(1);
    for (std::int64_t fatti = 0; fatti < t.lunghezza;) {
      const auto n = ::pread(fd, blocco.data(), static_cast<std::size_t>(std::min<std::int64_t>(65536, t.lunghezza - fatti)),
                             t.da + fatti);
      if (n <= 0) std::exit(1);
      hash.Aggiungi(blocco.data(), static_cast<std::size_t>(n));
      fatti += n;
    }
    ::close(fd);
  }
  if (hash.Fine().empty()) std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [--ripeti N] [--freddo] [--scala F]\n", argv[0]);
    return 2;
  }
  const fs::path dir = fs::absolute(argv[1]);
  int ripeti = 3;
  bool freddo = false;
  double scala = 1;
  std::string wine;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--ripeti" && i + 1 < argc) ripeti = std::max(1, std::atoi(argv[++i]));
    else if (a == "--freddo") freddo = true;
    else if (a == "--scala" && i + 1 < argc) scala = std::atof(argv[++i]);
    else if (a == "--wine" && i + 1 < argc) wine = argv[++i];
    else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    }
  }

  const fs::path camminata = dir / "camminata";
  const fs::path utente = dir / "utente";
  if (!fs::exists(camminata / ".fatto")) {
    std::printf("building the walk tree in %s...\n", camminata.c_str());
    fs::remove_all(camminata);
    CreaCamminata(camminata, scala);
    Scrivi(camminata / ".fatto", "");
  }
  if (!fs::exists(dir / "utente.fatto")) {
    std::printf("building the user-folder tree in %s...\n", utente.c_str());
    fs::remove_all(utente);
    Conta conta;
    CreaUtente(utente, scala, conta);
    std::printf("  %d unique, %d exact copies, %d last-byte and %d middle near copies, %d same-size others, "
                "%d hard links, %d small files\n",
                conta.unici, conta.copie, conta.ultimoByte, conta.mezzo, conta.inizio, conta.collegamenti, conta.piccoli);
    Scrivi(dir / "utente.fatto", "");
  }
  std::fflush(stdout);

  const AmbienteBench ambiente((dir / "dati").string());
  const AmbienteSostituito sostituito(ambiente);
  Impostazioni::DimenticaCache();
  fs::create_directories(dir / "dati");
  Impostazioni::Salva(Json{{"dup_min_mb", 1}});
  const std::int64_t soglia = Impostazioni::SogliaDuplicati();

  const auto misura = [&](auto&& lavoro) {
    double migliore = 1e300;
    Io io{};
    for (int r = 0; r < ripeti; ++r) {
      if (freddo) SvuotaCache();
      const Io prima = LeggiIo();
      const auto inizio = std::chrono::steady_clock::now();
      lavoro();
      const double t = Secondi(std::chrono::steady_clock::now() - inizio);
      const Io dopo = LeggiIo();
      if (t < migliore) {
        migliore = t;
        io = {dopo.rchar - prima.rchar, dopo.readBytes - prima.readBytes};
      }
    }
    return std::make_pair(migliore, io);
  };

  std::int64_t fileCamminata = 0;
  const auto [tCamminata, ioC] = misura([&] { fileCamminata = Cammina({camminata.string()}); });
  std::printf("walk tree: %lld files in %.3f s, %.0f files/s%s\n", static_cast<long long>(fileCamminata), tCamminata,
              fileCamminata / tCamminata, freddo ? " (cold)" : "");

  const std::vector<std::string> radici = Radici(utente);
  std::int64_t fileUtente = 0;
  const auto [tUtente, ioU] = misura([&] { fileUtente = Cammina(radici); });
  std::printf("user tree walk: %lld files in %.3f s, %.0f files/s\n", static_cast<long long>(fileUtente), tUtente,
              fileUtente / tUtente);

  const std::vector<Tratto> tratti = TrattiNecessari(radici, soglia);
  const std::int64_t necessari = Totale(tratti);
  RitrovamentoPtr trovato;
  const auto [tDuplicati, ioD] = misura([&] {
    Camminata cammino;
    trovato = Scansione::Duplicati(cammino, radici, [](const std::string&) {}, Annullamento{});
  });
  std::size_t copie = 0;
  for (const auto& g : trovato->Gruppi) copie += g->Percorsi.size();
  std::printf("duplicates: %zu sets, %zu files, %lld bytes wasted; %.3f s, %.0f files/s\n", trovato->Gruppi.size(), copie,
              static_cast<long long>(trovato->Totale()), tDuplicati, fileUtente / tDuplicati);
  std::printf("  bytes read: %lld (the stages need %lld; %lld more), from storage %lld\n",
              static_cast<long long>(ioD.rchar), static_cast<long long>(necessari),
              static_cast<long long>(ioD.rchar - necessari), static_cast<long long>(ioD.readBytes));
  const double tSha = misura([&] { SoloSha(necessari); }).first;
  const double tLettura = misura([&] { LeggiESha(tratti); }).first;
  std::printf("  floor: walk %.3f s + SHA-256 of the %lld bytes in memory %.3f s = %.3f s; duplicates / floor = %.2f\n",
              tUtente, static_cast<long long>(necessari), tSha, tUtente + tSha, tDuplicati / (tUtente + tSha));
  std::printf("  with reading: walk %.3f s + those bytes read once and hashed %.3f s = %.3f s; duplicates / that = %.2f\n",
              tUtente, tLettura, tUtente + tLettura, tDuplicati / (tUtente + tLettura));

  // Side by side: one of each per round.
  const auto ora = [] { return std::chrono::steady_clock::now(); };
  std::string find = "find";
  for (const auto& r : radici) find += " '" + r + "'";
  find += " -printf '%s %T@\\n' >/dev/null";
  std::string comandoWine;
  if (!wine.empty()) {
    const auto windows = [](const std::string& p) {
      std::string w = "Z:" + p;
      std::replace(w.begin(), w.end(), '/', '\\');
      return "'" + w + "'";
    };
    comandoWine = "wine '" + wine + "' " + windows((dir / "dati").string());
    for (const auto& r : radici) comandoWine += " " + windows(r);
  }
  std::map<std::string, std::vector<double>> tempi;
  const auto tempo = [&](const std::string& nome, auto&& lavoro) {
    if (freddo) SvuotaCache();
    const auto inizio = ora();
    lavoro();
    tempi[nome].push_back(Secondi(ora() - inizio));
  };
  for (int r = 0; r < ripeti; ++r) {
    tempo("walk", [&] { Cammina(radici); });
    tempo("find -printf", [&] {
      if (std::system(find.c_str()) != 0) std::exit(1);
    });
    tempo("duplicates", [&] {
      Camminata cammino;
      trovato = Scansione::Duplicati(cammino, radici, [](const std::string&) {}, Annullamento{});
    });
    tempo("floor: walk + read once and hash", [&] {
      Cammina(radici);
      LeggiESha(tratti);
    });
    if (!comandoWine.empty()) {
      if (freddo) SvuotaCache();
      std::unique_ptr<FILE, int (*)(FILE*)> uscita(::popen(comandoWine.c_str(), "r"), ::pclose);
      std::size_t insiemi = 0, file = 0;
      double secondi = 0;
      if (!uscita || std::fscanf(uscita.get(), "%zu %zu %lf", &insiemi, &file, &secondi) != 3) {
        std::fprintf(stderr, "the Windows build's finder gave no figure: %s\n", comandoWine.c_str());
        return 1;
      }
      if (insiemi != trovato->Gruppi.size()) std::fprintf(stderr, "the Windows build found %zu sets\n", insiemi);
      tempi["duplicates, Windows build under wine"].push_back(secondi);
    }
  }
  const auto mediana = [&](const std::string& nome) {
    auto v = tempi[nome];
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::printf("side by side, medians of %d rounds%s:\n", ripeti, freddo ? " (cold)" : "");
  for (const auto& [nome, v] : tempi) std::printf("  %-40s %.3f s\n", nome.c_str(), mediana(nome));
  std::printf("  walk / find -printf = %.2f; duplicates / floor = %.2f", mediana("walk") / mediana("find -printf"),
              mediana("duplicates") / mediana("floor: walk + read once and hash"));
  if (!comandoWine.empty()) {
    std::printf("; Windows build / native = %.2f",
                mediana("duplicates, Windows build under wine") / mediana("duplicates"));
  }
  std::printf("\n");
  return 0;
}
