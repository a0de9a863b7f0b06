#pragma once
// For areas that switch the language: puts it back as the area found it, the current choice and
// lingua.txt with its exact former bytes, or no file at all when there was none (the user never
// chose a language).

#include "engine/base/file.h"
#include "engine/lingua.h"

#include <optional>
#include <string>

namespace torvin::Collaudo {

class RipristinoLingua {
 public:
  RipristinoLingua()
      : codice_(torvin::Lingua::Corrente()),
        file_(torvin::Lingua::PercorsoFile()),
        byte_(File::Leggi(file_)) {}
  ~RipristinoLingua() {
    torvin::Lingua::Imposta(codice_);
    if (byte_) {
      File::Scrivi(file_, *byte_);
    } else {
      File::Elimina(file_);
    }
  }
  RipristinoLingua(const RipristinoLingua&) = delete;
  RipristinoLingua& operator=(const RipristinoLingua&) = delete;
  const std::string& Codice() const { return codice_; }

 private:
  std::string codice_;
  std::string file_;
  std::optional<std::string> byte_;
};

}  // namespace torvin::Collaudo
