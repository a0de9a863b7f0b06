#pragma once
// The objects through which WebView2 calls back: one COM object per handler interface, whose
// Invoke forwards its two arguments to a function. No exception leaves Invoke: a failure
// becomes E_FAIL, which WebView2 discards.

#include "engine/base/risorse_win.h"
#include "host/finestra/oggetto_com_win.h"

#include <windows.h>

#include <functional>
#include <utility>

namespace torvin {

template <typename Metodo>
struct FirmaInvoke;

template <typename I, typename A, typename B>
struct FirmaInvoke<HRESULT (STDMETHODCALLTYPE I::*)(A, B)> {
  using Primo = A;
  using Secondo = B;
};

template <typename I>
class Gestore final : public OggettoCom<I> {
  using Firma = FirmaInvoke<decltype(&I::Invoke)>;

 public:
  using Primo = typename Firma::Primo;
  using Secondo = typename Firma::Secondo;
  using Funzione = std::function<HRESULT(Primo, Secondo)>;

  static Com<I> Crea(Funzione funzione) {
    Com<I> gestore;
    *gestore.put() = new Gestore(std::move(funzione));
    return gestore;
  }

  HRESULT STDMETHODCALLTYPE Invoke(Primo primo, Secondo secondo) override {
    try {
      return funzione_(primo, secondo);
    } catch (...) {
      return E_FAIL;
    }
  }

 private:
  explicit Gestore(Funzione funzione) : funzione_(std::move(funzione)) {}
  ~Gestore() override = default;

  Funzione funzione_;
};

}  // namespace torvin
