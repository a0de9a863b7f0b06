#pragma once
// One owner type per kind of Windows resource: move-only, closes what it holds.
// put() releases the current value first and hands out its address for an API to fill.

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <unknwn.h>

#include <utility>

namespace torvin {

template <typename Tratti>
class Unico {
 public:
  using Tipo = typename Tratti::Tipo;

  Unico() noexcept = default;
  explicit Unico(Tipo valore) noexcept : valore_(valore) {}
  ~Unico() { reset(); }

  Unico(Unico&& altro) noexcept : valore_(altro.release()) {}
  Unico& operator=(Unico&& altro) noexcept {
    if (this != &altro) reset(altro.release());
    return *this;
  }
  Unico(const Unico&) = delete;
  Unico& operator=(const Unico&) = delete;

  Tipo get() const noexcept { return valore_; }
  explicit operator bool() const noexcept { return Tratti::Valido(valore_); }

  Tipo release() noexcept { return std::exchange(valore_, Tratti::Nullo()); }
  void reset(Tipo nuovo = Tratti::Nullo()) noexcept {
    const Tipo vecchio = std::exchange(valore_, nuovo);
    if (Tratti::Valido(vecchio)) Tratti::Chiudi(vecchio);
  }
  Tipo* put() noexcept {
    reset();
    return &valore_;
  }

 private:
  Tipo valore_ = Tratti::Nullo();
};

struct TrattiHandle {
  using Tipo = HANDLE;
  static Tipo Nullo() noexcept { return nullptr; }
  // Both conventions of "no handle" occur: CreateFile gives INVALID_HANDLE_VALUE, others null.
  static bool Valido(Tipo h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Chiudi(Tipo h) noexcept { ::CloseHandle(h); }
};

struct TrattiChiave {
  using Tipo = HKEY;
  static Tipo Nullo() noexcept { return nullptr; }
  static bool Valido(Tipo h) noexcept { return h != nullptr; }
  static void Chiudi(Tipo h) noexcept { ::RegCloseKey(h); }
};

struct TrattiRicerca {
  using Tipo = HANDLE;
  static Tipo Nullo() noexcept { return INVALID_HANDLE_VALUE; }
  static bool Valido(Tipo h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Chiudi(Tipo h) noexcept { ::FindClose(h); }
};

struct TrattiIcona {
  using Tipo = HICON;
  static Tipo Nullo() noexcept { return nullptr; }
  static bool Valido(Tipo h) noexcept { return h != nullptr; }
  static void Chiudi(Tipo h) noexcept { ::DestroyIcon(h); }
};

// Bitmaps, brushes and the other GDI objects that DeleteObject releases.
template <typename T>
struct TrattiOggettoGdi {
  using Tipo = T;
  static Tipo Nullo() noexcept { return nullptr; }
  static bool Valido(Tipo h) noexcept { return h != nullptr; }
  static void Chiudi(Tipo h) noexcept { ::DeleteObject(h); }
};

// A memory device context of CreateCompatibleDC.
struct TrattiDc {
  using Tipo = HDC;
  static Tipo Nullo() noexcept { return nullptr; }
  static bool Valido(Tipo h) noexcept { return h != nullptr; }
  static void Chiudi(Tipo h) noexcept { ::DeleteDC(h); }
};

struct TrattiModulo {
  using Tipo = HMODULE;
  static Tipo Nullo() noexcept { return nullptr; }
  static bool Valido(Tipo h) noexcept { return h != nullptr; }
  static void Chiudi(Tipo h) noexcept { ::FreeLibrary(h); }
};

// A handle of the service manager, or of one service.
struct TrattiServizio {
  using Tipo = SC_HANDLE;
  static Tipo Nullo() noexcept { return nullptr; }
  static bool Valido(Tipo h) noexcept { return h != nullptr; }
  static void Chiudi(Tipo h) noexcept { ::CloseServiceHandle(h); }
};

using UnicoHandle = Unico<TrattiHandle>;
using UnicaChiave = Unico<TrattiChiave>;
using UnicaRicerca = Unico<TrattiRicerca>;
using UnicaIcona = Unico<TrattiIcona>;
using UnicoModulo = Unico<TrattiModulo>;
using UnicaBitmap = Unico<TrattiOggettoGdi<HBITMAP>>;
using UnicoDc = Unico<TrattiDc>;
using UnicoServizio = Unico<TrattiServizio>;

// Memory that a COM or shell API allocated with CoTaskMemAlloc (known-folder paths and the like).
template <typename T>
struct TrattiCoTask {
  using Tipo = T*;
  static Tipo Nullo() noexcept { return nullptr; }
  static bool Valido(Tipo p) noexcept { return p != nullptr; }
  static void Chiudi(Tipo p) noexcept { ::CoTaskMemFree(p); }
};
template <typename T>
using UnicoCoTask = Unico<TrattiCoTask<T>>;

// A string that a COM property handed out (SysAllocString).
struct TrattiBstr {
  using Tipo = BSTR;
  static Tipo Nullo() noexcept { return nullptr; }
  static bool Valido(Tipo p) noexcept { return p != nullptr; }
  static void Chiudi(Tipo p) noexcept { ::SysFreeString(p); }
};
using UnicoBstr = Unico<TrattiBstr>;

// Clears a VARIANT that a call filled, releasing what it holds (an object, a string), when the
// owner goes; the VARIANT's storage itself belongs to someone else.
class VarianteRiempita {
 public:
  explicit VarianteRiempita(VARIANT* v) noexcept : v_(v) {}
  ~VarianteRiempita() {
    if (v_) ::VariantClear(v_);
  }
  VarianteRiempita(const VarianteRiempita&) = delete;
  VarianteRiempita& operator=(const VarianteRiempita&) = delete;
  VARIANT* get() const noexcept { return v_; }

 private:
  VARIANT* v_;
};

// A counted reference to a COM object.
template <typename T>
class Com {
 public:
  Com() noexcept = default;
  Com(std::nullptr_t) noexcept {}
  // Takes a new reference to an object someone else owns.
  static Com Copia(T* p) noexcept {
    Com c;
    c.p_ = p;
    if (p) p->AddRef();
    return c;
  }
  ~Com() { reset(); }

  Com(const Com& altro) noexcept : p_(altro.p_) {
    if (p_) p_->AddRef();
  }
  Com& operator=(const Com& altro) noexcept {
    if (this != &altro) {
      if (altro.p_) altro.p_->AddRef();
      reset();
      p_ = altro.p_;
    }
    return *this;
  }
  Com(Com&& altro) noexcept : p_(std::exchange(altro.p_, nullptr)) {}
  Com& operator=(Com&& altro) noexcept {
    if (this != &altro) {
      reset();
      p_ = std::exchange(altro.p_, nullptr);
    }
    return *this;
  }

  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

  void reset() noexcept {
    if (T* vecchio = std::exchange(p_, nullptr)) vecchio->Release();
  }
  T** put() noexcept {
    reset();
    return &p_;
  }
  void** put_void() noexcept { return reinterpret_cast<void**>(put()); }
  T* release() noexcept { return std::exchange(p_, nullptr); }

  template <typename U>
  Com<U> Chiedi(const IID& iid) const noexcept {
    Com<U> altro;
    if (p_) p_->QueryInterface(iid, altro.put_void());
    return altro;
  }

 private:
  T* p_ = nullptr;
};

// CoInitializeEx on this thread for the owner's lifetime.
class ApartamentoCom {
 public:
  explicit ApartamentoCom(DWORD modello) noexcept : esito_(::CoInitializeEx(nullptr, modello)) {}
  ~ApartamentoCom() {
    if (SUCCEEDED(esito_)) ::CoUninitialize();
  }
  ApartamentoCom(const ApartamentoCom&) = delete;
  ApartamentoCom& operator=(const ApartamentoCom&) = delete;
  HRESULT Esito() const noexcept { return esito_; }

 private:
  HRESULT esito_;
};

}  // namespace torvin
