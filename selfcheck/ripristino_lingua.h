#pragma once
// For areas that switch the language: puts it back as the area found it, the current choice and
// lingua.txt with its exact former bytes, or no file at all when there was none (the user never
// chose a language). The file's former state is recorded first, so a start after a killed run
// puts it back too.

#include "engine/base/file.h"
#include "engine/lingua.h"
#include "selfcheck/ripristino.h"

#include <string>

namespace torvin::Collaudo {

class RipristinoLingua {
 public:
  RipristinoLingua()
      : codice_(torvin::Lingua::Corrente()),
        promemoria_(Json{{"cosa", "lingua"}, {"prima", ComeEra(File::Leggi(torvin::Lingua::PercorsoFile()))}}) {}
  ~RipristinoLingua() {
    torvin::Lingua::Imposta(codice_);
    promemoria_.Rimetti();
  }
  RipristinoLingua(const RipristinoLingua&) = delete;
  RipristinoLingua& operator=(const RipristinoLingua&) = delete;
  const std::string& Codice() const { return codice_; }

 private:
  std::string codice_;
  Promemoria promemoria_;
};

}  // namespace torvin::Collaudo
