#include "selfcheck/collaudo.h"

#include <cstdio>

namespace torvin::Collaudo {

// The checks are not in this build yet: nothing is written, and the run must not look passed.
int Esegui(const std::string&) {
  std::fputs("collaudo: i controlli non sono ancora presenti in questa versione; nessun report scritto\n", stderr);
  return 1;
}

}  // namespace torvin::Collaudo
