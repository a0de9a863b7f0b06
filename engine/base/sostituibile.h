#pragma once
// A facility that tests can replace: the program uses the machine's own unless a test has put a
// stand-in in its place, for as long as a Sostituzione lives.

#include <atomic>

namespace torvin {

template <class T>
class Sostituzione {
 public:
  // While alive, makes `sostituto` the one in use (tests only; not meant to be swapped while
  // other threads read it).
  explicit Sostituzione(const T& sostituto) : precedente_(InUso().exchange(&sostituto)) {}
  ~Sostituzione() { InUso().store(precedente_); }
  Sostituzione(const Sostituzione&) = delete;
  Sostituzione& operator=(const Sostituzione&) = delete;

  // The stand-in in use, or `delSistema` when no test put one there.
  static const T& Attuale(const T& (*delSistema)()) {
    const T* sostituto = InUso().load();
    return sostituto ? *sostituto : delSistema();
  }

 private:
  static std::atomic<const T*>& InUso() {
    static std::atomic<const T*> inUso{nullptr};
    return inUso;
  }
  const T* precedente_;
};

}  // namespace torvin
