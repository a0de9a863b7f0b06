#pragma once
// For areas that switch the language: puts it back as the area found it, the current choice and
// lingua.txt with its exact former bytes, or no file at all when there was none (the user never
// chose a language). The file's former state is recorded first, so a start after a killed run
// puts it back too.

#include "engine/lingua.h"
#include "selfcheck/ripristino.h"

#include <string>

namespace torvin::Collaudo {

class RipristinoLingua {
 public:
  // A file that cannot be read, or a link in its place, ends the area before anything changes.
  RipristinoLingua()
      : codice_(torvin::Lingua::Corrente()),
        promemoria_(Json{{"cosa", "lingua"}, {"prima", ComeEra(torvin::Lingua::PercorsoFile())}}) {}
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

  std::string codice_;
  Promemoria promemoria_;
};

}  // namespace torvin::Collaudo
