#pragma once
// A stand-in environment for tests: folders, clock, time zone and locale set by the test.

#include "engine/base/ambiente.h"

#include <functional>
#include <map>
#include <string>

namespace torvin::prova {

class AmbienteFinto final : public Ambiente {
 public:
  std::map<CartellaNota, std::string> cartelle;
  std::int64_t oraMs = 1'700'000'000'000;
  // Local time minus UTC at an instant; by default a fixed offset.
  std::function<std::int64_t(std::int64_t)> scostamento = [](std::int64_t) { return std::int64_t{0}; };
  std::string locale = "it-IT";

  std::string Cartella(CartellaNota quale) const override {
    const auto trovata = cartelle.find(quale);
    return trovata != cartelle.end() ? trovata->second : std::string();
  }
  std::int64_t OraUnixMs() const override { return oraMs; }
  std::int64_t ScostamentoLocale(std::int64_t unixSecondi) const override { return scostamento(unixSecondi); }
  std::string Locale() const override { return locale; }
};

// A stand-in environment that is in force for the lifetime of the object.
class AmbienteDiProva {
 public:
  AmbienteDiProva() : sostituito_(finto) {}
  AmbienteFinto finto;

 private:
  AmbienteSostituito sostituito_;
};

}  // namespace torvin::prova
