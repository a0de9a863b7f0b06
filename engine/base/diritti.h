#pragma once
// What the process may do on the machine. Tests put a stand-in here.

#include "engine/base/sostituibile.h"

namespace torvin {

class Diritti {
 public:
  virtual ~Diritti() = default;
  // True when the process token counts as a member of the built-in Administrators group: under
  // User Account Control only an elevated process does. Any failure counts as no.
  virtual bool Amministratore() const = 0;

  // The process's own, unless a test put a stand-in in its place.
  static const Diritti& Attuali();
};

using DirittiSostituiti = Sostituzione<Diritti>;

// The process's own rights, defined per platform.
const Diritti& DirittiDelSistema();

}  // namespace torvin
