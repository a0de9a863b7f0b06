// The firewall's COM reads: INetFwPolicy2's profile properties and rule collection, each rule
// through IEnumVARIANT. Only property reads: nothing here changes the firewall.

#include "tools/firewall/firewall_com.h"

#include "engine/base/risorse_win.h"
#include "engine/base/unicode_win.h"
#include "engine/base/variabili.h"

#include <netfw.h>

#include <cstring>
#include <new>

namespace torvin::FirewallCom {

namespace {

// CLSID_NetFwPolicy2.
constexpr CLSID ClasseNetFwPolicy2 = {0xE2B3C97F, 0x6AE1, 0x41AC, {0x81, 0x7A, 0xF6, 0xF9, 0x21, 0x66, 0xD7, 0xDD}};

std::string Testo(const UnicoBstr& bstr) {
  // The length comes from SysStringLen rather than from a terminator. A null BSTR gives "".
  return bstr ? Stretto(std::wstring_view(bstr.get(), ::SysStringLen(bstr.get()))) : std::string();
}

// Each property on its own: a failing read leaves its default.
Regola Leggi(INetFwRule* r) {
  Regola regola;
  UnicoBstr testo;
  if (SUCCEEDED(r->get_Name(testo.put()))) regola.Nome = Testo(testo);
  if (SUCCEEDED(r->get_ApplicationName(testo.put()))) regola.Applicazione = Testo(testo);
  VARIANT_BOOL attiva = VARIANT_FALSE;
  if (SUCCEEDED(r->get_Enabled(&attiva))) regola.Attiva = attiva != VARIANT_FALSE;
  NET_FW_RULE_DIRECTION direzione{};
  // An unreadable direction stays 0, which Conta counts as outbound. An unreadable action stays 0,
  // which is block.
  if (SUCCEEDED(r->get_Direction(&direzione))) regola.Direzione = static_cast<std::int32_t>(direzione);
  NET_FW_ACTION azione{};
  if (SUCCEEDED(r->get_Action(&azione))) regola.Azione = static_cast<std::int32_t>(azione);
  return regola;
}

class PolicyCom final : public Policy {
 public:
  explicit PolicyCom(Com<INetFwPolicy2> p) : p_(std::move(p)) {}

  std::int32_t ProfiliCorrenti() const override {
    long tipi = 0;
    // 0 means no profile is reported as in use.
    return SUCCEEDED(p_->get_CurrentProfileTypes(&tipi)) ? static_cast<std::int32_t>(tipi) : 0;
  }

  LetturaProfilo Profilo(std::int32_t tipo) const override {
    // tipo is a profile bit from TabellaProfili: 1, 2 or 4.
    const auto profilo = static_cast<NET_FW_PROFILE_TYPE2>(tipo);
    LetturaProfilo letto;
    VARIANT_BOOL si = VARIANT_FALSE;
    if (SUCCEEDED(p_->get_FirewallEnabled(profilo, &si))) letto.Acceso = si != VARIANT_FALSE;
    si = VARIANT_FALSE;
    if (SUCCEEDED(p_->get_BlockAllInboundTraffic(profilo, &si))) letto.BloccaTutto = si != VARIANT_FALSE;
    NET_FW_ACTION azione{};
    if (SUCCEEDED(p_->get_DefaultInboundAction(profilo, &azione))) letto.AzioneEntrata = static_cast<std::int32_t>(azione);
    // On a failed read the assignment is skipped, so the action keeps its -1 from LetturaProfilo.
    if (SUCCEEDED(p_->get_DefaultOutboundAction(profilo, &azione))) letto.AzioneUscita = static_cast<std::int32_t>(azione);
    return letto;
  }

  void Regole(const std::function<void(const Regola&)>& ciascuna) const override {
    Com<INetFwRules> regole;
    if (FAILED(p_->get_Rules(regole.put())) || !regole) return;
    Com<IUnknown> enumeratore;
    if (FAILED(regole->get__NewEnum(enumeratore.put())) || !enumeratore) return;
    const Com<IEnumVARIANT> voci = enumeratore.Chiedi<IEnumVARIANT>(__uuidof(IEnumVARIANT));
    // The enumerator is released once its IEnumVARIANT has been obtained, so only voci keeps the
    // walk alive.
    enumeratore.reset();
    if (!voci) return;

    // One VARIANT for the whole walk, freed however the walk ends.
    UnicoCoTask<VARIANT> buffer(static_cast<VARIANT*>(::CoTaskMemAlloc(sizeof(VARIANT))));
    // The bad_alloc leaves through Regole; Firewall::Leggi catches it as a std::exception and
    // stores it in Errore.
    if (!buffer) throw std::bad_alloc();
    for (;;) {
      // An all-zero VARIANT is VT_EMPTY, so Next always starts from an empty slot.
      std::memset(buffer.get(), 0, sizeof(VARIANT));
      ULONG prese = 0;
      // Next returns S_FALSE at the end of the collection. Any result other than S_OK, or zero
      // items taken, stops the walk.
      if (voci->Next(1, buffer.get(), &prese) != S_OK || prese == 0) break;
      Com<INetFwRule> regola;
      {
        // The inner block ends voce's scope before the rule is read. regola holds its own
        // reference from QueryInterface, so it outlives the VARIANT's contents.
        const VarianteRiempita voce(buffer.get());
        if (V_VT(voce.get()) == VT_DISPATCH && V_DISPATCH(voce.get())) {
          V_DISPATCH(voce.get())->QueryInterface(__uuidof(INetFwRule), regola.put_void());
        }
      }
      // Entries of any other kind are skipped.
      if (regola) ciascuna(Leggi(regola.get()));
    }
  }

 private:
  Com<INetFwPolicy2> p_;
};

class SistemaWin final : public Sistema {
 public:
  std::unique_ptr<Policy> CreaPolicy() const override {
    // A thread that already has an apartment, as the UI thread does, keeps it.
    ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    Com<IUnknown> oggetto;
    // The object is created as IUnknown and then asked for INetFwPolicy2. If either step fails,
    // the result is null, which Firewall::Leggi reports as the firewall not answering.
    if (FAILED(::CoCreateInstance(ClasseNetFwPolicy2, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, oggetto.put_void())) ||
        !oggetto) {
      return nullptr;
    }
    Com<INetFwPolicy2> policy = oggetto.Chiedi<INetFwPolicy2>(__uuidof(INetFwPolicy2));
    if (!policy) return nullptr;
    return std::make_unique<PolicyCom>(std::move(policy));
  }

  std::optional<std::string> EspandiVariabili(std::string_view testo) const override {
    return torvin::EspandiVariabili(testo);
  }
};

}  // namespace

const Sistema& SistemaDelProgramma() {
  static const SistemaWin sistema;
  return sistema;
}

}  // namespace torvin::FirewallCom
