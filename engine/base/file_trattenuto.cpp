// The hold's ownership, the same on every platform; writing and closing are per platform.

#include "engine/base/file_trattenuto.h"

#include <utility>

namespace torvin::File {

Trattenuto::~Trattenuto() { Rilascia(); }

Trattenuto& Trattenuto::operator=(Trattenuto&& altro) noexcept {
  if (this != &altro) {
    Rilascia();
    std::swap(maniglia_, altro.maniglia_);
  }
  return *this;
}

void Trattenuto::Rilascia() {
  if (maniglia_ == Nessuna) return;
  Chiudi(maniglia_);
  maniglia_ = Nessuna;
}

}  // namespace torvin::File
