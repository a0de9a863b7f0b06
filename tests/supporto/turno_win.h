#pragma once
// Wine tests that change what the whole scratch prefix shares (the current user's registry
// values, the desktop trash that wine's shell recycles into) while CTest runs them side by side
// take turns: each holds a mutex named in the session for as long as it changes or reads it.

#include "engine/base/risorse_win.h"

#include <windows.h>

namespace torvin::prova {

class Turno {
 public:
  explicit Turno(const wchar_t* nome) : mutex_(::CreateMutexW(nullptr, FALSE, nome)) {
    // WAIT_ABANDONED (a test died holding it) hands it on all the same.
    if (mutex_) ::WaitForSingleObject(mutex_.get(), INFINITE);
  }
  ~Turno() {
    if (mutex_) ::ReleaseMutex(mutex_.get());
  }
  Turno(const Turno&) = delete;
  Turno& operator=(const Turno&) = delete;

 private:
  UnicoHandle mutex_;
};

// The current user's tweak values: held from before a test keeps them until they are back.
inline constexpr const wchar_t* TurnoRegolazioni = L"Local\\torvin-prove-regolazioni";
// The desktop trash: two tests recycling a file of the same name at once would each see the
// other's item take the name their own just left.
inline constexpr const wchar_t* TurnoCestino = L"Local\\torvin-prove-cestino";

}  // namespace torvin::prova
