#pragma once
// The elevated batch runner's platform for tests: the batch file named in cmd.exe's parameters,
// the commands of a batch and the report a run of it leaves, and a stand-in that keeps each
// batch's text and answers as told (by default every command succeeds). In force while the
// object lives.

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

// The lines of a batch's text.
inline std::vector<std::string> RigheDelBatch(const std::string& testo) {
  std::vector<std::string> righe;
  for (std::size_t a = 0, b; (b = testo.find("\r\n", a)) != std::string::npos; a = b + 2) righe.push_back(testo.substr(a, b - a));
  return righe;
}

// A line that writes a command's exit code to the report.
inline bool RigaDelPasso(const std::string& riga) {
  return riga.starts_with(">>") && riga.find(" echo passo ") != std::string::npos;
}

// The commands of a batch as its caller gave them: the lines the batch follows with their exit code.
inline std::vector<std::string> ComandiDelBatch(const std::string& testo) {
  const std::vector<std::string> righe = RigheDelBatch(testo);
  std::vector<std::string> comandi;
  for (std::size_t i = 0; i + 1 < righe.size(); ++i) {
    if (RigaDelPasso(righe[i + 1])) comandi.push_back(righe[i]);
  }
  return comandi;
}

// What a batch that ran to its end writes to its report: its first line, `prima` (what its
// commands wrote themselves), its commands having answered with `codici` in order (0 for those
// not given), its last line.
inline std::string ResocontoDelBatch(const std::string& testo, const std::vector<int>& codici = {},
                                     const std::string& prima = "") {
  std::string resoconto = "avviato\r\n" + prima;
  const std::size_t quanti = ComandiDelBatch(testo).size();
  for (std::size_t i = 0; i < quanti; ++i) {
    resoconto += "passo " + std::to_string(i + 1) + " " + std::to_string(i < codici.size() ? codici[i] : 0) + "\r\n";
  }
  return resoconto + "fatto\r\n";
}

// The report beside the batch.
inline std::string ResocontoAccanto(const std::string& batch) { return Testo(Fs(batch).parent_path() / "fatto.txt"); }

class ElevazioneFinta final : public Esecuzione::Sistema {
 public:
  // The batch ran to its end and every command succeeded.
  static Esecuzione::EsitoElevato Fatto(const std::string& batch) {
    ScriviTutto(ResocontoAccanto(batch), ResocontoDelBatch(LeggiTutto(batch).value_or("")));
    return {true, true, 0, {}};
  }

  std::function<Esecuzione::EsitoElevato(const std::string& batch)> elevato = Fatto;
  mutable std::vector<std::string> batch;  // each batch's text, in order

  ElevazioneFinta() : sostituito_(*this) {}

  // The command lines of a batch.
  std::vector<std::string> Comandi(std::size_t quale) const { return ComandiDelBatch(batch.at(quale)); }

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
