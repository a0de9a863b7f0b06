#pragma once
// The IUnknown half of every COM object the program implements itself (WebView2 handlers, the
// Chromium stand-in for WebView2, the test stand-ins): counted references, the object deletes
// itself when the last one goes, and it answers for its interface and the ones that interface
// extends. A subclass that answers for more overrides Risponde.

#include "engine/base/risorse_win.h"

#include <windows.h>

#include <unknwn.h>

#include <algorithm>
#include <atomic>
#include <string_view>
#include <utility>

namespace torvin {

template <class I>
class OggettoCom : public I {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** oggetto) override {
    if (!oggetto) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || Risponde(iid)) {
      *oggetto = static_cast<I*>(this);
      this->AddRef();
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

 protected:
  virtual bool Risponde(REFIID iid) const { return IsEqualIID(iid, I::Iid); }
  // Virtual here, after the interface's own slots: the COM layout the caller sees is unchanged.
  virtual ~OggettoCom() = default;

 private:
  std::atomic<ULONG> riferimenti_{1};
};

// A new object of ours, handed out as its first counted reference.
template <class T, class... A>
Com<T> NuovoCom(A&&... argomenti) {
  Com<T> oggetto;
  *oggetto.put() = new T(std::forward<A>(argomenti)...);
  return oggetto;
}

// A copy of the text in CoTaskMemAlloc memory, as an interface hands out its strings; null when
// out of memory.
inline wchar_t* CopiaCoTask(std::wstring_view testo) {
  auto* copia = static_cast<wchar_t*>(::CoTaskMemAlloc((testo.size() + 1) * sizeof(wchar_t)));
  if (!copia) return nullptr;
  std::copy(testo.begin(), testo.end(), copia);
  copia[testo.size()] = L'\0';
  return copia;
}

}  // namespace torvin

// A method of an interface that the implementation does not offer.
#define TORVIN_NON_FATTO(nome, ...) \
  HRESULT STDMETHODCALLTYPE nome(__VA_ARGS__) override { return E_NOTIMPL; }
