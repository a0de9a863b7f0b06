#pragma once
// The tests that change the current user's tweak values in the real registry share the prefix's
// one HKEY_CURRENT_USER while CTest runs them side by side: each holds this lock, a mutex named in
// the session, from before it reads the values it will put back until it has put them back.

#include "engine/base/risorse_win.h"

#include <windows.h>

namespace torvin::prova {

class RegistroCondiviso {
 public:
  RegistroCondiviso() : mutex_(::CreateMutexW(nullptr, FALSE, L"Local\\torvin-prove-regolazioni")) {
    // WAIT_ABANDONED (a test died holding it) hands it on all the same.
    if (mutex_) ::WaitForSingleObject(mutex_.get(), INFINITE);
  }
  ~RegistroCondiviso() {
    if (mutex_) ::ReleaseMutex(mutex_.get());
  }
  RegistroCondiviso(const RegistroCondiviso&) = delete;
  RegistroCondiviso& operator=(const RegistroCondiviso&) = delete;

 private:
  UnicoHandle mutex_;
};

}  // namespace torvin::prova
