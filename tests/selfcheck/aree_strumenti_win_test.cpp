// The tweak area on the real registry (under wine): a test subject stored as REG_EXPAND_SZ keeps
// its type and its unexpanded bytes, at the end of a run and after a start that plays back the
// record a killed run left.

#include "engine/base/file.h"
#include "engine/base/unicode_win.h"
#include "selfcheck/aree.h"
#include "selfcheck/collaudo.h"
#include "selfcheck/ripristino.h"
#include "supporto/ambiente_finto.h"
#include "supporto/cartella_prova.h"
#include "supporto/turno_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace torvin {
namespace {

constexpr const wchar_t* Cabinet = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\CabinetState";

struct Grezzo {
  DWORD tipo = 0;
  std::vector<BYTE> byte;
  friend bool operator==(const Grezzo&, const Grezzo&) = default;
};

// FullPath as stored, read without expansion; none when there is no value.
std::optional<Grezzo> FullPath() {
  HKEY chiave = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, Cabinet, 0, KEY_QUERY_VALUE, &chiave) != ERROR_SUCCESS) return std::nullopt;
  Grezzo g;
  DWORD misura = 0;
  std::optional<Grezzo> letto;
  if (::RegQueryValueExW(chiave, L"FullPath", nullptr, &g.tipo, nullptr, &misura) == ERROR_SUCCESS) {
    g.byte.resize(misura);
    if (::RegQueryValueExW(chiave, L"FullPath", nullptr, &g.tipo, g.byte.data(), &misura) == ERROR_SUCCESS) {
      g.byte.resize(misura);
      letto = g;
    }
  }
  ::RegCloseKey(chiave);
  return letto;
}

void ScriviFullPath(const std::optional<Grezzo>& valore) {
  HKEY chiave = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, Cabinet, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &chiave, nullptr),
            ERROR_SUCCESS);
  if (valore) {
    ::RegSetValueExW(chiave, L"FullPath", 0, valore->tipo, valore->byte.data(), static_cast<DWORD>(valore->byte.size()));
  } else {
    ::RegDeleteValueW(chiave, L"FullPath");
  }
  ::RegCloseKey(chiave);
}

// Keeps the record as the run wrote it right after the change, as a kill there would leave it.
class SostaCheCopia final : public Collaudo::Sosta {
 public:
  mutable std::optional<std::string> record;
  void DopoIlCambio(const std::string& cosa) const override {
    if (cosa == "regolazione") record = File::Leggi(Collaudo::FileDiRipristino());
  }
};

class RegolazioneEsatta : public ::testing::Test {
 protected:
  RegolazioneEsatta() : primaDelTest(FullPath()) {
    ambiente.finto.cartelle[CartellaNota::DatiLocali] = t.Cartella("Local");
    ambiente.finto.cartelle[CartellaNota::Temp] = t.Cartella("temp");
    ::SetEnvironmentVariableW(L"TORVIN_UNO", L"1");
    // "%TORVIN_UNO%" with its NUL: it reads as on, through its variable.
    const std::wstring testo = L"%TORVIN_UNO%";
    espandibile.tipo = REG_EXPAND_SZ;
    const auto* inizio = reinterpret_cast<const BYTE*>(testo.c_str());
    espandibile.byte.assign(inizio, inizio + (testo.size() + 1) * sizeof(wchar_t));
    ScriviFullPath(espandibile);
  }
  ~RegolazioneEsatta() override {
    ScriviFullPath(primaDelTest);
    ::SetEnvironmentVariableW(L"TORVIN_UNO", nullptr);
  }

  int Area() {
    return Collaudo::EseguiAree(t.Sotto("collaudo.txt"), {{"regolazioni", [](const std::string&) { Collaudo::Regolazioni(); }}});
  }

  prova::Turno uso{prova::TurnoRegolazioni};  // first: held before the value is kept, until it is back
  const std::optional<Grezzo> primaDelTest;
  prova::CartellaProva t;
  prova::AmbienteDiProva ambiente;
  Grezzo espandibile;
};

TEST_F(RegolazioneEsatta, ARunEndsWithTheSubjectsOwnTypeAndBytes) {
  const SostaCheCopia sosta;
  const Collaudo::SostaSostituita sostituita(sosta);
  EXPECT_EQ(Area(), 0) << File::Leggi(t.Sotto("collaudo.txt")).value_or("");
  EXPECT_EQ(FullPath(), espandibile);
  EXPECT_FALSE(File::EsisteFile(Collaudo::FileDiRipristino()));

  // The record of the change, played back by a later start after the value was left switched.
  ASSERT_TRUE(sosta.record);
  ScriviFullPath(Grezzo{REG_DWORD, {0, 0, 0, 0}});
  ASSERT_TRUE(File::Scrivi(Collaudo::FileDiRipristino(), *sosta.record));
  Collaudo::RimettiRimasti();
  EXPECT_EQ(FullPath(), espandibile);
  EXPECT_FALSE(File::EsisteFile(Collaudo::FileDiRipristino()));
}

}  // namespace
}  // namespace torvin
