#pragma once
// The environment the benchmarks run in: the machine's own, with the program's data folder (and,
// where given, the profile folder) inside the benchmark's folder, never the user's.

#include "engine/base/ambiente.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace torvin {

class AmbienteBench final : public Ambiente {
 public:
  explicit AmbienteBench(std::string dati, std::string profilo = {}) : dati_(std::move(dati)), profilo_(std::move(profilo)) {}
  std::string Cartella(CartellaNota quale) const override {
    if (quale == CartellaNota::DatiLocali) return dati_;
    if (quale == CartellaNota::Profilo && !profilo_.empty()) return profilo_;
    return AmbienteDelSistema().Cartella(quale);
  }
  std::int64_t OraUnixMs() const override { return AmbienteDelSistema().OraUnixMs(); }
  std::int64_t ScostamentoLocale(std::int64_t s) const override { return AmbienteDelSistema().ScostamentoLocale(s); }
  std::string Locale() const override { return AmbienteDelSistema().Locale(); }
  std::string Variabile(const std::string& nome) const override { return AmbienteDelSistema().Variabile(nome); }

 private:
  std::string dati_, profilo_;
};

// The machine a benchmark that moves files runs on, laid out afresh under `dir`: a profile
// "macchina/Users/prova" (returned) and the data folder "dati". Natively the stand-in's drive is
// "macchina" and its Recycle Bin, or with `desktop` the desktop trash that wine recycles to, lies
// under it; under Windows the Recycle Bin is the system's own.
inline std::filesystem::path MacchinaDiBanco(const std::filesystem::path& dir, bool desktop) {
  const std::filesystem::path macchina = dir / "macchina";
  std::filesystem::remove_all(macchina);
  std::filesystem::remove_all(dir / "dati");
#ifdef _WIN32
  (void)desktop;
#else
  std::filesystem::remove_all(dir / "xdg");
  ::setenv("TORVIN_MACCHINA", macchina.string().c_str(), 1);
  if (desktop) {
    ::setenv("TORVIN_CESTINO_DESKTOP", "1", 1);
    ::setenv("XDG_DATA_HOME", (dir / "xdg").string().c_str(), 1);
  }
#endif
  const std::filesystem::path casa = macchina / "Users" / "prova";
  std::filesystem::create_directories(casa);
  std::filesystem::create_directories(dir / "dati");
  return casa;
}

}  // namespace torvin
