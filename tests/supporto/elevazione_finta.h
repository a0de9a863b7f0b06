#pragma once
// The elevated batch runner's platform for tests: the batch file named in cmd.exe's parameters,
// and a stand-in that keeps each batch's text and answers as told (by default the batch reaches
// its marker). In force while the object lives.

#include "supporto/cartella_prova.h"
#include "engine/base/processi_esterni.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace torvin::prova {

// The batch file in the elevated cmd.exe's parameters: /d /v:off /s /c ""<batch>""
inline std::string FileDelBatch(const std::string& parametri) {
  const auto inizio = parametri.find("\"\"") + 2;
  return parametri.substr(inizio, parametri.size() - inizio - 2);
}

class ElevazioneFinta final : public Esecuzione::Sistema {
 public:
  // The batch ran to its end: its marker file is there.
  static Esecuzione::EsitoElevato Fatto(const std::string& batch) {
    ScriviTutto(Testo(Fs(batch).parent_path() / "fatto.txt"), "fatto\r\n");
    return {true, true, 0, {}};
  }

  std::function<Esecuzione::EsitoElevato(const std::string& batch)> elevato = Fatto;
  mutable std::vector<std::string> batch;  // each batch's text, in order

  ElevazioneFinta() : sostituito_(*this) {}

  // The command lines of a batch: without its two opening lines and its marker line.
  std::vector<std::string> Comandi(std::size_t quale) const {
    std::vector<std::string> righe;
    const std::string& testo = batch.at(quale);
    for (std::size_t a = 0, b; (b = testo.find("\r\n", a)) != std::string::npos; a = b + 2) righe.push_back(testo.substr(a, b - a));
    return righe.size() < 3 ? std::vector<std::string>{} : std::vector<std::string>(righe.begin() + 2, righe.end() - 1);
  }

  Esecuzione::EsitoElevato Elevato(const std::string&, const std::string& parametri, std::uint32_t) const override {
    const std::string file = FileDelBatch(parametri);
    batch.push_back(LeggiTutto(file).value_or("?"));
    return elevato(file);
  }
  Esecuzione::EsitoProcesso Nascosto(const std::string&, const std::string&, std::uint32_t) const override {
    throw std::runtime_error("nessun processo nascosto qui");
  }

 private:
  Esecuzione::SistemaSostituito sostituito_;
};

}  // namespace torvin::prova
