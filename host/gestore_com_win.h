#pragma once
// The objects through which WebView2 calls back: one COM object per handler interface, whose
// Invoke forwards its two arguments to a function. Counted references; the object deletes
// itself when the last one goes. No exception leaves Invoke: a failure becomes E_FAIL, which
// WebView2 discards.

#include "engine/risorse_win.h"

#include <windows.h>

#include <atomic>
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
class Gestore final : public I {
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

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** oggetto) override {
    if (!oggetto) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, I::Iid)) {
      *oggetto = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *oggetto = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++riferimenti_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG resto = --riferimenti_;
    if (resto == 0) delete this;
    return resto;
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
  ~Gestore() = default;

  Funzione funzione_;
  std::atomic<ULONG> riferimenti_{1};
};

}  // namespace torvin
