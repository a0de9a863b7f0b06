#include "engine/base/diritti.h"

namespace torvin {

namespace {

// The native build runs no elevated step.
class DirittiNativi final : public Diritti {
 public:
  bool Amministratore() const override { return false; }
};

}  // namespace

const Diritti& DirittiDelSistema() {
  static const DirittiNativi diritti;
  return diritti;
}

}  // namespace torvin
