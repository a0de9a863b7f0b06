#pragma once
// For areas that switch the language: puts it back as the area found it, the current choice and
// lingua.txt with its exact former bytes, or no file at all when there was none (the user never
// chose a language). The file's former state is recorded first, so a start after a killed run
// puts it back too.

#include "engine/base/file_nostri.h"
#include "engine/lingua.h"
#include "selfcheck/ripristino.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace torvin::Collaudo {

class RipristinoLingua {
 public:
  RipristinoLingua()
      : codice_(torvin::Lingua::Corrente()),
        promemoria_(Voce()) {}
  ~RipristinoLingua() {
    torvin::Lingua::Imposta(codice_);
    try {
      promemoria_.Rimetti();
    } catch (...) {
      // A link put in the file's place meanwhile: left as it is.
    }
  }
  RipristinoLingua(const RipristinoLingua&) = delete;
  RipristinoLingua& operator=(const RipristinoLingua&) = delete;
  const std::string& Codice() const { return codice_; }

 private:
  // The file as it stands. One that cannot be read could not be put back, and a link or anything
  // else in its place is not ours to change: the area does not run. One past the bound is set
  // aside, as any start sets it aside, and counts as missing.
  static Json Voce() {
    std::string byte;
    const File::Nostro letto = File::LeggiProprio(torvin::Lingua::PercorsoFile(), byte);
    if (!letto && letto.Come != File::Esito::Assente && letto.Come != File::Esito::TroppoGrande) throw std::runtime_error("non riesco a leggere " + letto.Errore);
    return Json{{"cosa", "lingua"}, {"prima", ComeEra(letto ? std::optional<std::string>(byte) : std::nullopt)}};
  }

  std::string codice_;
  Promemoria promemoria_;
};

}  // namespace torvin::Collaudo
