/*
 * MacchinaFinta points TORVIN_MACCHINA at its own scratch folder for as long as it lives, then
 * restores the earlier value, or removes the variable if there was none. Scrivi and Leggi keep
 * files under that folder's "sistema" subfolder.
 */
#pragma once
// Native tests: the stand-in machine's system files (tools/processi/macchina_finta_posix.h) in a
// scratch folder that is $TORVIN_MACCHINA while this lives.

#include "engine/base/json.h"
#include "supporto/cartella_prova.h"

#include <cstdlib>
#include <string>

namespace torvin::prova {

class MacchinaFinta {
 public:
  MacchinaFinta() {
    if (const char* prima = std::getenv("TORVIN_MACCHINA")) prima_ = prima;
    ::setenv("TORVIN_MACCHINA", cartella.Percorso().c_str(), 1);
  }
  ~MacchinaFinta() {
    if (prima_) {
      ::setenv("TORVIN_MACCHINA", prima_->c_str(), 1);
    } else {
      ::unsetenv("TORVIN_MACCHINA");
    }
  }
  MacchinaFinta(const MacchinaFinta&) = delete;
  MacchinaFinta& operator=(const MacchinaFinta&) = delete;

  // Both overloads write the same file for the same name; the Json form stores the document's
  // compact dump.
  void Scrivi(const std::string& nome, const std::string& byte) { cartella.File("sistema/" + nome, byte); }
  void Scrivi(const std::string& nome, const Json& documento) { Scrivi(nome, documento.dump()); }
  // A file that is missing reads as JSON null.
  Json Leggi(const std::string& nome) const { return LeggiJson(LeggiTutto(cartella.Sotto("sistema/" + nome)).value_or("null")); }

  CartellaProva cartella{"torvin-macchina"};

 private:
  std::optional<std::string> prima_;
};

}  // namespace torvin::prova
