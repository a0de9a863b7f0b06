// The firewall on the real platform (under wine): the COM reads end in a snapshot or in the
// failure the page is told, never in an exception; the owners of a VARIANT and a BSTR release
// what they hold; and a change list really runs as one elevated batch whose text is checked
// (wine's netsh changes nothing, so the batch and its report are what can be seen), a netsh
// line that fails making the reply not ok.

#include "tools/firewall/firewall.h"

#include "engine/base/file.h"
#include "engine/base/percorsi.h"
#include "engine/base/risorse_win.h"
#include "engine/base/unicode_win.h"
#include "engine/lingua.h"
#include "host/api/api.h"
#include "supporto/ambiente_finto.h"
#include "supporto/cartella_prova.h"
#include "supporto/elevazione_finta.h"
#include "supporto/firewall_finto.h"
#include "tools/esecuzione/esecuzione.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

// An object that counts its references.
class Contato final : public IDispatch {
 public:
  ULONG riferimenti = 1;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** p) override {
    if (iid != IID_IUnknown && iid != IID_IDispatch) {
      *p = nullptr;
      return E_NOINTERFACE;
    }
    *p = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++riferimenti; }
  ULONG STDMETHODCALLTYPE Release() override { return --riferimenti; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
};

TEST(FirewallReale, AVariantGivesBackWhatItHoldsWhenItsOwnerGoes) {
  Contato oggetto;
  VARIANT v;
  ::VariantInit(&v);
  V_VT(&v) = VT_DISPATCH;
  V_DISPATCH(&v) = &oggetto;
  oggetto.AddRef();
  { const VarianteRiempita tenuta(&v); }
  EXPECT_EQ(oggetto.riferimenti, 1u);
  EXPECT_EQ(V_VT(&v), VT_EMPTY);

  UnicoBstr testo(::SysAllocString(L"Torvin \u2014 x"));
  ASSERT_TRUE(testo);
  V_VT(&v) = VT_BSTR;
  V_BSTR(&v) = ::SysAllocString(L"altro");
  { const VarianteRiempita tenuta(&v); }
  EXPECT_EQ(V_VT(&v), VT_EMPTY);
  EXPECT_EQ(::SysStringLen(testo.get()), 10u);
  testo.reset();
  EXPECT_FALSE(testo);
}

TEST(FirewallReale, TheReadEndsInASnapshotOrInTheFailureThePageIsTold) {
  const StatoFirewall s = Firewall::Leggi();
  if (s.Ok) {
    EXPECT_EQ(s.Errore, "");
    ASSERT_EQ(s.Profili.size(), 3u);
    for (const ProgrammaFirewall& p : s.Programmi) EXPECT_FALSE(p.Percorso.empty());
  } else {
    EXPECT_FALSE(s.Errore.empty());
    EXPECT_TRUE(s.Profili.empty() || s.Profili.size() == 3u);
  }

  Api api;
  const Risposta r = api.Gestisci("/api/firewall", Json::object());
  EXPECT_EQ(r.Stato, 200);
  EXPECT_EQ(r.Corpo["disponibile"], s.Ok);
  if (s.Ok) {
    // Wine's object gives no profile in use and no rule: still three switches and the list read.
    EXPECT_EQ(r.Corpo["interruttori"].size(), 3u);
    EXPECT_EQ(r.Corpo["elenco"].size(), s.Programmi.size());
  } else {
    EXPECT_EQ(TestoJson(r.Corpo), TestoJson(Json{{"disponibile", false}, {"err", s.Errore}, {"codice", "firewall.lettura"},
                                                 {"valori", {s.Errore}}, {"ascolto", Json::array()}, {"elenco", Json::array()}}));
  }
  // Looking for our own rules reads the same rules: it never fails either.
  EXPECT_NO_THROW(Firewall::RegoleNostre("C:\\torvin\\finto-programma-regole.exe"));
}

// The machine's own elevation, with the batch's text kept before it runs.
class Spia final : public Esecuzione::Sistema {
 public:
  mutable std::string batch;
  Esecuzione::EsitoElevato Elevato(const std::string& programma, const std::string& parametri,
                                   std::uint32_t attesa) const override {
    batch = prova::LeggiTutto(prova::FileDelBatch(parametri)).value_or("?");
    return Esecuzione::SistemaDelProgramma().Elevato(programma, parametri, attesa);
  }
  Esecuzione::EsitoProcesso Nascosto(const std::string& programma, const std::string& argomenti,
                                     std::uint32_t attesa) const override {
    return Esecuzione::SistemaDelProgramma().Nascosto(programma, argomenti, attesa);
  }
};

TEST(FirewallReale, AChangeListRunsAsOneElevatedBatchToItsEnd) {
  Lingua::DimenticaCorrente();
  Spia spia;
  const Esecuzione::SistemaSostituito sostituito(spia);
  Api api;
  const Risposta r = api.Gestisci(
      "/api/firewall/applica",
      LeggiJson(R"({"azioni":[{"tipo":"programma","percorso":"C:\\torvin\\100% & co\\finto.exe","valore":false},)"
                R"({"tipo":"crea","percorso":"C:\\torvin\\finto.exe","valore":false,"verso":"uscita"}]})"));
  EXPECT_EQ(r.Stato, 200);
  EXPECT_EQ(TestoJson(r.Corpo), R"({"ok":true})");
  EXPECT_EQ(prova::ComandiDelBatch(spia.batch),
            (std::vector<std::string>{
                prova::Netsh() + " advfirewall firewall set rule name=all program=\"C:\\torvin\\100%% & co\\finto.exe\" new enable=no",
                prova::Netsh() + " advfirewall firewall add rule name=\"Torvin \xE2\x80\x94 finto (in uscita, blocca)\" dir=out "
                                 "action=block program=\"C:\\torvin\\finto.exe\" enable=yes profile=any"}))
      << spia.batch;
}

std::string Qui(const char* nome) {
  wchar_t io[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, io, MAX_PATH);
  return Percorsi::Unisci(Percorsi::Madre(Stretto(std::wstring_view(io, n))), nome);
}

TEST(FirewallReale, ANetshLineThatFailsInARealBatchMakesTheReplyNotOkAndIsNamed) {
  // Wine's netsh answers 0 to everything: a stand-in one that fails (exit code 2) sits in a
  // system folder of the test's own, beside the system's own cmd.exe and chcp.com.
  Lingua::DimenticaCorrente();
  prova::CartellaProva t;
  prova::AmbienteDiProva ambiente;
  wchar_t sistema[MAX_PATH];
  const std::string vero = Stretto(std::wstring_view(sistema, ::GetSystemDirectoryW(sistema, MAX_PATH)));
  const std::string finto = t.Cartella("System32");
  for (const char* nome : {"cmd.exe", "chcp.com"}) {
    ASSERT_TRUE(::CopyFileW(Largo(Percorsi::Unisci(vero, nome)).c_str(), Largo(Percorsi::Unisci(finto, nome)).c_str(), TRUE));
  }
  ASSERT_TRUE(::CopyFileW(Largo(Qui("torvin_bambino.exe")).c_str(), Largo(Percorsi::Unisci(finto, "netsh.exe")).c_str(), TRUE));
  ambiente.finto.cartelle[CartellaNota::Sistema] = finto;
  ambiente.finto.cartelle[CartellaNota::Temp] = t.Cartella("temp");

  Api api;
  const Risposta r = api.Gestisci(
      "/api/firewall/applica",
      LeggiJson(R"({"azioni":[{"tipo":"dominio","valore":true},)"
                R"({"tipo":"programma","percorso":"C:\\torvin\\100% & co\\finto.exe","valore":false}]})"));
  EXPECT_EQ(r.Stato, 200);
  const std::string passi =
      "il comando netsh advfirewall set domainprofile state on non è riuscito (codice di uscita 2); "
      "il comando netsh advfirewall firewall set rule name=all program=\"C:\\torvin\\100% & co\\finto.exe\" "
      "new enable=no non è riuscito (codice di uscita 2)";
  EXPECT_EQ(TestoJson(r.Corpo),
            TestoJson(Json{{"ok", false}, {"err", passi}, {"codice", "manutenzione.passi"}, {"valori", {passi}}}));
  // The run's folder went with it.
  EXPECT_TRUE(File::NomiInCartella(t.Sotto("temp")).empty());
}

}  // namespace
}  // namespace torvin
