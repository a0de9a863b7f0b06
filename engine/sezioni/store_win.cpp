// The Store package manager (Windows.Management.Deployment.PackageManager) reached through
// RoActivateInstance, with the few WinRT interfaces it needs declared here in their vtable order:
// the SDK's headers for them are not part of this build. The WinRT entry points are looked up in
// combase.dll at the call, so a system without them simply has no Store.

#include "engine/sezioni/store_win.h"

#include "engine/base/errori_win.h"
#include "engine/base/risorse_win.h"
#include "engine/base/unicode_win.h"

#include <hstring.h>
#include <inspectable.h>

#include <optional>
#include <string>
#include <utility>

namespace torvin::Programmi::Store {

namespace {

// Four 16-bit fields filled by get_Version. Leggi prints them as "major.minor.build.revision".
struct VersionePacchetto {
  UINT16 Major, Minor, Build, Revision;
};

// Windows.Foundation.Collections.IIterator<Windows.ApplicationModel.Package>
struct IIteratorePacchetti : IInspectable {
  // HasCurrent tells whether Current is valid, and MoveNext advances and reports whether a new
  // current exists. PerOgni relies on this protocol.
  virtual HRESULT STDMETHODCALLTYPE get_Current(IInspectable** valore) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_HasCurrent(boolean* valore) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveNext(boolean* valore) = 0;
};

// Windows.Foundation.Collections.IIterable<Windows.ApplicationModel.Package>
struct IElencoPacchetti : IInspectable {
  // An empty list gives an iterator whose HasCurrent is false.
  virtual HRESULT STDMETHODCALLTYPE First(IIteratorePacchetti** primo) = 0;
};

// Windows.Management.Deployment.IPackageManager; the methods not called hold their places.
struct IPackageManager : IInspectable {
  // These are never called. Only their place in the vtable matters, so their parameters are left
  // out.
  virtual HRESULT STDMETHODCALLTYPE AddPackageAsync() = 0;
  virtual HRESULT STDMETHODCALLTYPE UpdatePackageAsync() = 0;
  virtual HRESULT STDMETHODCALLTYPE RemovePackageAsync() = 0;
  virtual HRESULT STDMETHODCALLTYPE StagePackageAsync() = 0;
  virtual HRESULT STDMETHODCALLTYPE RegisterPackageAsync() = 0;
  virtual HRESULT STDMETHODCALLTYPE FindPackages() = 0;
  virtual HRESULT STDMETHODCALLTYPE FindPackagesByUserSecurityId(HSTRING utente, IElencoPacchetti** pacchetti) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindPackagesByNamePublisher() = 0;
  virtual HRESULT STDMETHODCALLTYPE FindPackagesByUserSecurityIdNamePublisher() = 0;
  virtual HRESULT STDMETHODCALLTYPE FindUsers() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetPackageState() = 0;
  virtual HRESULT STDMETHODCALLTYPE FindPackageByPackageFullName() = 0;
  virtual HRESULT STDMETHODCALLTYPE CleanupPackageForUserAsync() = 0;
  virtual HRESULT STDMETHODCALLTYPE FindPackagesByPackageFamilyName() = 0;
  // HaPacchetto uses this slot to list the current user's packages of one family.
  virtual HRESULT STDMETHODCALLTYPE FindPackagesByUserSecurityIdPackageFamilyName(HSTRING utente, HSTRING famiglia,
                                                                                  IElencoPacchetti** pacchetti) = 0;
};

// Windows.ApplicationModel.IPackageId
struct IPackageId : IInspectable {
  // The slots are kept in order, but Leggi reads only Name, Version and FamilyName.
  virtual HRESULT STDMETHODCALLTYPE get_Name(HSTRING* valore) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Version(VersionePacchetto* valore) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Architecture(INT32* valore) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ResourceId(HSTRING* valore) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Publisher(HSTRING* valore) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_PublisherId(HSTRING* valore) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FullName(HSTRING* valore) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FamilyName(HSTRING* valore) = 0;
};

// Windows.ApplicationModel.IPackage
struct IPackage : IInspectable {
  // Leggi calls get_Id and get_IsFramework; InstalledLocation only holds its place.
  virtual HRESULT STDMETHODCALLTYPE get_Id(IPackageId** valore) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_InstalledLocation(IInspectable** valore) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsFramework(boolean* valore) = 0;
};

// Windows.ApplicationModel.IPackage2
struct IPackage2 : IInspectable {
  // Leggi reads DisplayName, PublisherDisplayName and IsResourcePackage from this interface.
  virtual HRESULT STDMETHODCALLTYPE get_DisplayName(HSTRING* valore) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_PublisherDisplayName(HSTRING* valore) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Description(HSTRING* valore) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Logo(IInspectable** valore) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsResourcePackage(boolean* valore) = 0;
};

// Windows.ApplicationModel.IPackage4
struct IPackage4 : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_SignatureKind(INT32* valore) = 0;
};

// Windows.ApplicationModel.IPackage8 (Windows 10 build 19041 and later)
struct IPackage8 : IInspectable {
  // Only InstalledPath is read, and only when DalBuild19041 holds.
  virtual HRESULT STDMETHODCALLTYPE get_EffectiveExternalLocation(IInspectable** valore) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MachineExternalLocation(IInspectable** valore) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_UserExternalLocation(IInspectable** valore) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_InstalledPath(HSTRING* valore) = 0;
};

// Each identifier is passed to Chiedi together with the interface declared above that bears the
// same name.
constexpr IID IidPackageManager = {0x9A7D4B65, 0x5E8F, 0x4FC7, {0xA2, 0xE5, 0x7F, 0x69, 0x25, 0xCB, 0x8B, 0x53}};
constexpr IID IidPackage = {0x163C792F, 0xBD75, 0x413C, {0xBF, 0x23, 0xB1, 0xFE, 0x7B, 0x95, 0xD8, 0x25}};
constexpr IID IidPackage2 = {0xA6612FB6, 0x7688, 0x4ACE, {0x95, 0xFB, 0x35, 0x95, 0x38, 0xE7, 0xAA, 0x01}};
constexpr IID IidPackage4 = {0x65AED1AE, 0xB95B, 0x450C, {0x88, 0x2B, 0x62, 0x55, 0x18, 0x7F, 0x39, 0x7E}};
constexpr IID IidPackage8 = {0x2C584F7B, 0xCE2A, 0x4BE6, {0xA0, 0x93, 0x77, 0xCF, 0xBB, 0x2A, 0x7E, 0xA1}};

constexpr INT32 FirmaDiSistema = 4;  // PackageSignatureKind.System

// The WinRT entry points of combase.dll.
struct WinRt {
  using Attiva = HRESULT(WINAPI*)(HSTRING, IInspectable**);
  using Crea = HRESULT(WINAPI*)(LPCWSTR, UINT32, HSTRING*);
  using Elimina = HRESULT(WINAPI*)(HSTRING);
  using Leggi = PCWSTR(WINAPI*)(HSTRING, UINT32*);
  // Each pointer stays null when combase.dll cannot be loaded or lacks the export. Gestore refuses
  // to run unless all four are set.
  Attiva RoActivateInstance = nullptr;
  Crea WindowsCreateString = nullptr;
  Elimina WindowsDeleteString = nullptr;
  Leggi WindowsGetStringRawBuffer = nullptr;
};

template <typename F>
F Funzione(HMODULE modulo, const char* nome) {
  // Converts through void* to the requested function-pointer type. A missing export gives null.
  return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(modulo, nome)));
}

const WinRt& Entrate() {
  // Filled once, on the first call, by a static initialiser. A failed load leaves all four
  // pointers null for the rest of the process.
  static const WinRt api = [] {
    WinRt a;
    // Kept loaded for the life of the process, as WinRT objects may come from it at any time.
    const HMODULE combase = ::LoadLibraryExW(L"combase.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Only the system directory is searched; if the load fails, the table stays all null.
    if (!combase) return a;
    a.RoActivateInstance = Funzione<WinRt::Attiva>(combase, "RoActivateInstance");
    a.WindowsCreateString = Funzione<WinRt::Crea>(combase, "WindowsCreateString");
    a.WindowsDeleteString = Funzione<WinRt::Elimina>(combase, "WindowsDeleteString");
    a.WindowsGetStringRawBuffer = Funzione<WinRt::Leggi>(combase, "WindowsGetStringRawBuffer");
    return a;
  }();
  return api;
}

// An HSTRING owned: deleted when it goes.
class Stringa {
 public:
  Stringa() = default;
  // Throws on failure, so a Stringa never holds a handle from a failed create. Every Stringa here
  // is built after a Gestore exists, and Gestore has already checked that the entry points are
  // present.
  explicit Stringa(std::wstring_view testo) {
    const HRESULT esito = Entrate().WindowsCreateString(testo.data(), static_cast<UINT32>(testo.size()), &h_);
    if (FAILED(esito)) throw ErroreWindows("stringa WinRT", static_cast<DWORD>(esito));
  }
  ~Stringa() {
    // Deletes only a non-null handle, so a default-constructed Stringa that was never filled costs
    // nothing.
    if (h_) Entrate().WindowsDeleteString(h_);
  }
  Stringa(const Stringa&) = delete;
  Stringa& operator=(const Stringa&) = delete;
  HSTRING get() const { return h_; }
  // Releases any current string before handing out its slot, so reusing a Stringa as an
  // out-parameter never leaves the old handle undeleted.
  HSTRING* put() {
    if (h_) Entrate().WindowsDeleteString(std::exchange(h_, nullptr));
    return &h_;
  }
  std::string Testo() const {
    UINT32 n = 0;
    const PCWSTR dati = Entrate().WindowsGetStringRawBuffer(h_, &n);
    // The text is narrowed by Stretto; when no buffer comes back, the result is an empty string.
    return dati ? Stretto(std::wstring_view(dati, n)) : std::string();
  }

 private:
  HSTRING h_ = nullptr;
};

// Turns a failing HRESULT into an ErroreWindows that carries `cosa` as its context; success does
// nothing.
void Verifica(HRESULT esito, const char* cosa) {
  if (FAILED(esito)) throw ErroreWindows(cosa, static_cast<DWORD>(esito));
}

// The package manager, on a thread that takes part in COM for as long as this lives.
class Gestore {
 public:
  // apartamento_ is declared before gestore_, so COM is joined before activation. The manager is
  // also released before the apartment ends.
  Gestore() : apartamento_(COINIT_MULTITHREADED) {
    const WinRt& api = Entrate();
    if (!api.RoActivateInstance || !api.WindowsCreateString || !api.WindowsDeleteString || !api.WindowsGetStringRawBuffer) {
      throw ErroreWindows("WinRT non disponibile", static_cast<DWORD>(E_NOTIMPL));
    }
    // A thread that is already a single-threaded apartment (the self-test's) stays one.
    if (FAILED(apartamento_.Esito()) && apartamento_.Esito() != RPC_E_CHANGED_MODE) {
      Verifica(apartamento_.Esito(), "COM");
    }
    const Stringa classe(L"Windows.Management.Deployment.PackageManager");
    Com<IInspectable> istanza;
    // Activation yields only an IInspectable, which is then asked for IPackageManager.
    Verifica(api.RoActivateInstance(classe.get(), istanza.put()), "gestore dei pacchetti");
    gestore_ = istanza.Chiedi<IPackageManager>(IidPackageManager);
    // Chiedi gives an empty pointer when the interface is missing; this is turned into
    // E_NOINTERFACE.
    if (!gestore_) throw ErroreWindows("gestore dei pacchetti", static_cast<DWORD>(E_NOINTERFACE));
  }
  IPackageManager* operator->() const { return gestore_.get(); }

 private:
  ApartamentoCom apartamento_;
  Com<IPackageManager> gestore_;
};

// Calls `f` with each package of the list, in its order.
template <typename F>
void PerOgni(IElencoPacchetti* elenco, F f) {
  // A failure at any step throws and ends the walk. Packages already passed to `f` keep their
  // effects.
  Com<IIteratorePacchetti> i;
  Verifica(elenco->First(i.put()), "elenco dei pacchetti");
  boolean c = false;
  Verifica(i->get_HasCurrent(&c), "elenco dei pacchetti");
  while (c) {
    Com<IInspectable> pacchetto;
    Verifica(i->get_Current(pacchetto.put()), "elenco dei pacchetti");
    // `f` gets the bare IInspectable, and Leggi asks it for the interfaces it needs.
    f(pacchetto);
    Verifica(i->MoveNext(&c), "elenco dei pacchetti");
  }
}

bool DalBuild19041() {
  using Versione = LONG(WINAPI*)(OSVERSIONINFOW*);
  // RtlGetVersion reports the real system version. The result is cached for the process, and a
  // failed call counts as an older system.
  static const bool recente = [] {
    const auto leggi = Funzione<Versione>(::GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion");
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof(v);
    if (!leggi || leggi(&v) != 0) return false;
    // 10.0.19045 gives true, 10.0.18363 gives false, and any major version above 10 gives true.
    return v.dwMajorVersion > 10 || (v.dwMajorVersion == 10 && (v.dwMinorVersion > 0 || v.dwBuildNumber >= 19041));
  }();
  return recente;
}

// One package, or none when its identity cannot be read.
std::optional<Pacchetto> Leggi(const Com<IInspectable>& oggetto) {
  const auto pacchetto = oggetto.Chiedi<IPackage>(IidPackage);
  if (!pacchetto) return std::nullopt;
  Com<IPackageId> id;
  if (FAILED(pacchetto->get_Id(id.put())) || !id) return std::nullopt;
  Pacchetto p;
  Stringa famiglia, nome;
  VersionePacchetto versione{};
  // A failure reading the family, the name or the version drops the whole package; the checks stop
  // at the first failure.
  if (FAILED(id->get_FamilyName(famiglia.put())) || FAILED(id->get_Name(nome.put())) ||
      FAILED(id->get_Version(&versione))) {
    return std::nullopt;
  }
  p.Famiglia = famiglia.Testo();
  p.Nome = nome.Testo();
  p.Versione = std::to_string(versione.Major) + "." + std::to_string(versione.Minor) + "." +
               std::to_string(versione.Build) + "." + std::to_string(versione.Revision);

  boolean si = false;
  // Framework is true only when the call succeeds and answers true.
  p.Framework = SUCCEEDED(pacchetto->get_IsFramework(&si)) && si;
  if (const auto p2 = oggetto.Chiedi<IPackage2>(IidPackage2)) {
    Stringa mostrato, editore;
    // The display name replaces the identity name only when it is not empty.
    if (SUCCEEDED(p2->get_DisplayName(mostrato.put())) && !mostrato.Testo().empty()) p.Nome = mostrato.Testo();
    if (SUCCEEDED(p2->get_PublisherDisplayName(editore.put()))) p.Editore = editore.Testo();
    // Reset so that a failed call cannot carry over the earlier IsFramework answer.
    si = false;
    p.Risorsa = SUCCEEDED(p2->get_IsResourcePackage(&si)) && si;
  }
  if (const auto p4 = oggetto.Chiedi<IPackage4>(IidPackage4)) {
    INT32 firma = 0;
    // When IPackage4 is missing, DiSistema keeps its default.
    p.DiSistema = SUCCEEDED(p4->get_SignatureKind(&firma)) && firma == FirmaDiSistema;
  }
  // On older builds IPackage8 is not even requested, and Cartella stays empty.
  if (DalBuild19041()) {
    if (const auto p8 = oggetto.Chiedi<IPackage8>(IidPackage8)) {
      Stringa cartella;
      if (SUCCEEDED(p8->get_InstalledPath(cartella.put()))) p.Cartella = cartella.Testo();
    }
  }
  return p;
}

}  // namespace

std::vector<Pacchetto> Pacchetti() {
  // Each call makes its own Gestore, so the COM apartment and the manager last only as long as the
  // call.
  Gestore gestore;
  Com<IElencoPacchetti> elenco;
  // An empty user id: the current user.
  Verifica(gestore->FindPackagesByUserSecurityId(nullptr, elenco.put()), "pacchetti dell'utente");
  std::vector<Pacchetto> pacchetti;
  PerOgni(elenco.get(), [&](const Com<IInspectable>& oggetto) {
    // Packages that Leggi cannot read are skipped without error.
    if (auto p = Leggi(oggetto)) pacchetti.push_back(std::move(*p));
  });
  return pacchetti;
}

bool HaPacchetto(const std::string& famiglia) {
  Gestore gestore;
  const Stringa nome(Largo(famiglia));
  Com<IElencoPacchetti> elenco;
  Verifica(gestore->FindPackagesByUserSecurityIdPackageFamilyName(nullptr, nome.get(), elenco.put()),
           "pacchetti della famiglia");
  bool trovato = false;
  // Any package at all counts as a match. The list is still walked to its end after the first one
  // is found.
  PerOgni(elenco.get(), [&](const Com<IInspectable>&) { trovato = true; });
  return trovato;
}

}  // namespace torvin::Programmi::Store
