#pragma once
// The environment the benchmarks run in: the machine's own, with the program's data folder (and,
// where given, the profile folder) inside the benchmark's folder, never the user's.

#include "engine/base/ambiente.h"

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

}  // namespace torvin
