// The tweaks on the real registry (under wine, the prefix's HKEY_CURRENT_USER): a change written
// as a REG_DWORD and read back, a missing key created, data that is not an integer read as null.
// Every value the test touches is put back as it was.

#include "tools/regolazioni/regolazioni.h"

#include "engine/lingua.h"
#include "supporto/turno_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace torvin {
namespace {

// Key paths shared by the tests and the Conserva guards in the fixture.
const wchar_t* Cabinet = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\CabinetState";
const wchar_t* Tema = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// The raw type and bytes of a value: enough to write it back exactly as it was.
struct Grezzo {
  DWORD tipo = 0;
  std::vector<BYTE> dati;
};

// Reads in two calls. The first, with no buffer, gets the size. The second reads into a buffer of
// that size. A missing value, or a failure of either call, returns nullopt.
std::optional<Grezzo> LeggiGrezzo(const wchar_t* chiave, const wchar_t* nome) {
  Grezzo g;
  DWORD misura = 0;
  if (::RegGetValueW(HKEY_CURRENT_USER, chiave, nome, RRF_RT_ANY | RRF_NOEXPAND, &g.tipo, nullptr, &misura) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  g.dati.resize(misura);
  if (::RegGetValueW(HKEY_CURRENT_USER, chiave, nome, RRF_RT_ANY | RRF_NOEXPAND, &g.tipo, g.dati.data(), &misura) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // Trims to the size the second call reports, which may be smaller than the first.
  g.dati.resize(misura);
  return g;
}

// nullopt means the value did not exist, so it is deleted. Otherwise it is written with its own
// type and bytes. Return codes are not checked.
void Scrivi(const wchar_t* chiave, const wchar_t* nome, const std::optional<Grezzo>& g) {
  if (!g) {
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, chiave, nome);
    return;
  }
  ::RegSetKeyValueW(HKEY_CURRENT_USER, chiave, nome, g->tipo, g->dati.data(), static_cast<DWORD>(g->dati.size()));
}

// Keeps a value as the test found it and puts it back at the end.
class Conserva {
 public:
  // Captures the value at construction. The destructor writes it back, or deletes it if it was
  // absent.
  Conserva(const wchar_t* chiave, const wchar_t* nome) : chiave_(chiave), nome_(nome), prima_(LeggiGrezzo(chiave, nome)) {}
  ~Conserva() { Scrivi(chiave_, nome_, prima_); }

 private:
  // Pointers only: the caller's strings must outlive the guard. The fixture passes literals and
  // namespace-level constants.
  const wchar_t* chiave_;
  const wchar_t* nome_;
  std::optional<Grezzo> prima_;
};

// Yields a value only for a REG_DWORD of exactly 4 bytes, so a wrong type or size fails the
// comparison instead of being misread.
std::optional<DWORD> Dword(const wchar_t* chiave, const wchar_t* nome) {
  const auto g = LeggiGrezzo(chiave, nome);
  if (!g || g->tipo != REG_DWORD || g->dati.size() != 4) return std::nullopt;
  return *reinterpret_cast<const DWORD*>(g->dati.data());
}

class RegistroReale : public ::testing::Test {
 protected:
  RegistroReale() { Lingua::DimenticaCorrente(); }
  ~RegistroReale() override { Lingua::DimenticaCorrente(); }

  prova::Turno uso{prova::TurnoRegolazioni};  // first: held before the values are kept, until they are back
  Conserva percorso{Cabinet, L"FullPath"};
  Conserva chiaro{Tema, L"AppsUseLightTheme"};
  // Kept as well because turning tema_scuro on also writes the system theme value, as checked
  // below.
  Conserva sistema{Tema, L"SystemUsesLightTheme"};
};

TEST_F(RegistroReale, ASwitchIsWrittenAsADwordAndReadBack) {
  const Json si = true, no = false;
  // On, off, then on again: each direction is written and read back through Stato.
  for (const Json* valore : {&si, &no, &si}) {
    const Json esito = Regolazioni::Applica("percorso_completo", valore);
    ASSERT_EQ(esito["ok"], true) << esito;
    EXPECT_EQ(Dword(Cabinet, L"FullPath"), valore->get<bool>() ? 1u : 0u);
    EXPECT_EQ(Regolazioni::Stato()["valori"]["percorso_completo"], *valore);
  }
  // tema_scuro's Acceso is 0, and 0 is written to both the apps value and the system value.
  ASSERT_EQ(Regolazioni::Applica("tema_scuro", &si)["ok"], true);
  EXPECT_EQ(Dword(Tema, L"AppsUseLightTheme"), 0u);
  EXPECT_EQ(Dword(Tema, L"SystemUsesLightTheme"), 0u);
  EXPECT_EQ(Regolazioni::Stato()["valori"]["tema_scuro"], true);
}

// The raw registry calls bypass Regolazioni to plant each kind of data before reading it through
// Stato.
TEST_F(RegistroReale, AMissingValueReadsItsDefaultAndOtherDataReadsNull) {
  ::RegDeleteKeyValueW(HKEY_CURRENT_USER, Cabinet, L"FullPath");
  // A missing value reads as predefinito 0. That equals Spento, so the switch shows false.
  EXPECT_EQ(Regolazioni::Stato()["valori"]["percorso_completo"], false);
  const BYTE binario[] = {1, 0, 0, 0};
  ::RegSetKeyValueW(HKEY_CURRENT_USER, Cabinet, L"FullPath", REG_BINARY, binario, sizeof(binario));
  // REG_BINARY is never read as an integer, even though these bytes would make 1.
  EXPECT_TRUE(Regolazioni::Stato()["valori"]["percorso_completo"].is_null());
  // sizeof includes the terminating null. The blank is trimmed and the text parses as 1, which is
  // Acceso, so the switch shows true.
  const wchar_t testo[] = L" 1";
  ::RegSetKeyValueW(HKEY_CURRENT_USER, Cabinet, L"FullPath", REG_SZ, testo, sizeof(testo));
  EXPECT_EQ(Regolazioni::Stato()["valori"]["percorso_completo"], true);
  // Above the int32 range, so it reads as null rather than being truncated to 1.
  const ULONGLONG grande = 0x100000001ULL;
  ::RegSetKeyValueW(HKEY_CURRENT_USER, Cabinet, L"FullPath", REG_QWORD, &grande, sizeof(grande));
  EXPECT_TRUE(Regolazioni::Stato()["valori"]["percorso_completo"].is_null());
}

// The tree is deleted before and after, so a leftover from an earlier run cannot make the key
// already exist.
TEST(RegistroRealeChiave, AKeyThatDoesNotExistIsCreatedByTheFirstChange) {
  // A key of the test's own, so nothing of the prefix is removed.
  const std::string chiave = "Software\\TorvinProva\\Regolazioni\\Nuova";
  ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TorvinProva");
  std::string errore;
  EXPECT_EQ(Regolazioni::Sistema::Leggi(chiave, "Valore").Esito, Regolazioni::Sistema::Presenza::Manca);
  // One call writes both names and creates the missing key. All bits set must read back as -1
  // through DaRegistro.
  EXPECT_EQ(Regolazioni::Sistema::ScriviDword(chiave, {"Valore", "Secondo"}, 0xFFFFFFFF, errore),
            Regolazioni::Sistema::Scrittura::Fatta)
      << errore;
  const Regolazioni::Sistema::Dato letto = Regolazioni::Sistema::Leggi(chiave, "Secondo");
  EXPECT_EQ(letto.Esito, Regolazioni::Sistema::Presenza::Letto);
  EXPECT_EQ(Regolazioni::DaRegistro(letto.Tipo, letto.Byte), -1);
  ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TorvinProva");
}

TEST(RegistroRealeVersione, TheBuildNumberIsTheSystemsOwnAndDecidesTheList) {
  const std::uint32_t build = Regolazioni::Sistema::NumeroBuild();
  EXPECT_GT(build, 0u);
  // A build above 21999 lists all seven tweaks. Otherwise the Windows 11 only one is left out.
  EXPECT_EQ(Regolazioni::Stato()["regole"].size(), build > 21999 ? 7u : 6u);
}

}  // namespace
}  // namespace torvin
