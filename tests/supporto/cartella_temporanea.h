#pragma once
// A scratch folder under the machine's temporary folder, removed with its content at the end.

#include "engine/ambiente.h"
#include "engine/file.h"
#include "engine/percorsi.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>

namespace torvin::prova {

class CartellaTemporanea {
 public:
  CartellaTemporanea() {
    static std::atomic<int> contatore{0};
    const auto istante = std::chrono::steady_clock::now().time_since_epoch().count();
    percorso_ = Percorsi::Unisci(AmbienteDelSistema().Cartella(CartellaNota::Temp),
                                 "torvin-prova-" + std::to_string(istante) + "-" + std::to_string(contatore++));
    if (!File::CreaCartelle(percorso_)) throw std::runtime_error("cartella di prova non creata: " + percorso_);
  }
  ~CartellaTemporanea() { File::CancellaAlbero(percorso_); }
  CartellaTemporanea(const CartellaTemporanea&) = delete;
  CartellaTemporanea& operator=(const CartellaTemporanea&) = delete;

  const std::string& Percorso() const { return percorso_; }
  std::string operator/(const std::string& nome) const { return Percorsi::Unisci(percorso_, nome); }

 private:
  std::string percorso_;
};

}  // namespace torvin::prova
