#include "tools/mappa/mappa.h"

namespace torvin {

void Mappa::Svuota() {
  std::lock_guard<std::mutex> tieni(blocco_);
}

}  // namespace torvin
