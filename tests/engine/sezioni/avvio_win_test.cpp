// Startup entries in the real registry and Startup folder (under wine, whose shell runs "runas"
// without asking): listed, switched off and on through their StartupApproved values, and a
// machine-wide entry switched by the elevated reg.exe command, checked by the value it wrote.

#include "engine/sezioni/avvio.h"

#include "engine/lingua.h"
#include "engine/base/percorsi.h"
#include "engine/base/risorse_win.h"
#include "engine/base/unicode_win.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <optional>

namespace torvin {
namespace {

// The key paths are relative to HKCU or HKLM. Run holds the command, while StartupApproved holds
// the on/off bytes, under the value name for Run entries and the file name for shortcuts.
const wchar_t* const ChiaveRun = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t* const ApprovatoRun = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
const wchar_t* const ApprovatoCartella = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\StartupFolder";

// The size includes the terminating null, as REG_SZ expects. KEY_WOW64_64KEY picks the same 64-bit
// view as /reg:64. An ASSERT failing here only leaves this helper; the test goes on.
void ScriviTesto(HKEY radice, const wchar_t* chiave, const std::wstring& nome, const std::wstring& testo) {
  UnicaChiave k;
  ASSERT_EQ(::RegCreateKeyExW(radice, chiave, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, k.put(), nullptr), ERROR_SUCCESS);
  ASSERT_EQ(::RegSetValueExW(k.get(), nome.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(testo.c_str()),
                             static_cast<DWORD>((testo.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

// Failures are ignored so cleanup also works when the key or value was never created.
void Togli(HKEY radice, const wchar_t* chiave, const std::wstring& nome) {
  UnicaChiave k;
  if (::RegOpenKeyExW(radice, chiave, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, k.put()) == ERROR_SUCCESS) {
    ::RegDeleteValueW(k.get(), nome.c_str());
  }
}

// The value's type and bytes; none when missing.
std::optional<std::pair<DWORD, std::string>> Valore(HKEY radice, const wchar_t* chiave, const std::wstring& nome) {
  UnicaChiave k;
  if (::RegOpenKeyExW(radice, chiave, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, k.put()) != ERROR_SUCCESS) return std::nullopt;
  // 64 bytes is ample for the 12-byte values; a larger value makes the query fail and yields none.
  BYTE dati[64];
  DWORD tipo = 0, misura = sizeof dati;
  if (::RegQueryValueExW(k.get(), nome.c_str(), nullptr, &tipo, dati, &misura) != ERROR_SUCCESS) return std::nullopt;
  // misura now holds the bytes actually read, so the string has the value's true length.
  return std::make_pair(tipo, std::string(reinterpret_cast<const char*>(dati), misura));
}

// REG_BINARY 03 00 00 00 and a FILETIME within a minute of now.
void SpentaOra(const std::optional<std::pair<DWORD, std::string>>& v) {
  ASSERT_TRUE(v);
  EXPECT_EQ(v->first, static_cast<DWORD>(REG_BINARY));
  ASSERT_EQ(v->second.size(), 12u);
  EXPECT_EQ(v->second.substr(0, 4), std::string("\x03\0\0\0", 4));
  std::uint64_t quando = 0;
  // Bytes 4 to 11 are assembled least significant first into one 64-bit count, in the units
  // GetSystemTimeAsFileTime gives.
  for (int i = 7; i >= 0; --i) quando = (quando << 8) | static_cast<unsigned char>(v->second[4 + i]);
  FILETIME ora;
  ::GetSystemTimeAsFileTime(&ora);
  const std::uint64_t adesso = (static_cast<std::uint64_t>(ora.dwHighDateTime) << 32) | ora.dwLowDateTime;
  // The subtraction is unsigned, so a time later than now wraps to a huge number and also fails.
  EXPECT_LT(adesso - quando, 600000000ULL);  // 60 s
}

// The returned pointer points into elenco, so elenco must outlive it.
const VoceAvvio* Trova(const std::vector<VoceAvvio>& elenco, const std::string& nome) {
  for (const auto& v : elenco) {
    if (v.Nome == nome) return &v;
  }
  return nullptr;
}

class AvvioReale : public ::testing::Test {
 protected:
  AvvioReale() : com(COINIT_APARTMENTTHREADED) { Lingua::DimenticaCorrente(); }
  ~AvvioReale() override {
    for (HKEY radice : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      // A test may change nome, so teardown removes whatever name was actually written, from both
      // hives.
      for (const wchar_t* chiave : {ChiaveRun, ApprovatoRun}) Togli(radice, chiave, Largo(nome));
      Togli(radice, ApprovatoCartella, Largo(nome) + L".lnk");
    }
    if (!collegamento.empty()) ::DeleteFileW(Largo(collegamento).c_str());
    Lingua::DimenticaCorrente();
  }

  // A real shortcut to cmd.exe in the user's Startup folder.
  void Collegamento() {
    UnicoCoTask<wchar_t> cartella;
    // KF_FLAG_CREATE makes the Startup folder if it does not exist yet.
    ASSERT_TRUE(SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Startup, KF_FLAG_CREATE, nullptr, cartella.put())));
    collegamento = Percorsi::Unisci(Stretto(cartella.get()), nome + ".lnk");
    Com<IShellLinkW> link;
    ASSERT_TRUE(SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void())));
    link->SetPath(L"C:\\windows\\system32\\cmd.exe");
    Com<IPersistFile> file = link.Chiedi<IPersistFile>(IID_IPersistFile);
    ASSERT_TRUE(file);
    ASSERT_TRUE(SUCCEEDED(file->Save(Largo(collegamento).c_str(), TRUE)));
  }

  ApartamentoCom com;
  std::string nome = "TorvinProvaAvvio";
  std::string collegamento;
};

// Applica(false) writes off bytes with the current time into each StartupApproved key, and
// Applica(true) writes the on bytes. Once the sources are gone the entry leaves the list, even
// though its StartupApproved values remain.
TEST_F(AvvioReale, AUserRunValueAndAStartupShortcutGoOffAndOnAndLeaveTheList) {
  ScriviTesto(HKEY_CURRENT_USER, ChiaveRun, Largo(nome), L"C:\\windows\\system32\\cmd.exe /c exit");
  Collegamento();

  std::vector<VoceAvvio> elenco = Avvio::Elenco();
  std::vector<VoceAvvio> nostre;
  for (const auto& v : elenco) {
    if (v.Nome == nome) nostre.push_back(v);
  }
  ASSERT_EQ(nostre.size(), 2u);
  // Elenco's order is not assumed: the Run entry is the one whose value name is the bare name.
  const VoceAvvio& run = nostre[0].NomeValore == nome ? nostre[0] : nostre[1];
  const VoceAvvio& lnk = nostre[0].NomeValore == nome ? nostre[1] : nostre[0];
  EXPECT_EQ(run.Chiave, "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run");
  EXPECT_TRUE(UgualeIC(run.Percorso, "C:\\windows\\system32\\cmd.exe")) << run.Percorso;
  EXPECT_EQ(run.Origine, Lingua::Testo("av.run.utente"));
  EXPECT_EQ(lnk.NomeValore, nome + ".lnk");
  EXPECT_EQ(lnk.Comando, collegamento);
  EXPECT_EQ(lnk.Chiave, "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\StartupFolder");
  EXPECT_FALSE(run.Disabilitato);
  EXPECT_FALSE(lnk.Disabilitato);

  EXPECT_EQ(Avvio::Applica(nostre, false), std::make_pair(std::optional<Rifiuto>(), 2));
  SpentaOra(Valore(HKEY_CURRENT_USER, ApprovatoRun, Largo(nome)));
  SpentaOra(Valore(HKEY_CURRENT_USER, ApprovatoCartella, Largo(nome + ".lnk")));
  elenco = Avvio::Elenco();
  int spente = 0;
  // The bool adds as 0 or 1.
  for (const auto& v : elenco) spente += v.Nome == nome && v.Disabilitato;
  EXPECT_EQ(spente, 2);

  EXPECT_EQ(Avvio::Applica(nostre, true), std::make_pair(std::optional<Rifiuto>(), 2));
  const auto accesa = Valore(HKEY_CURRENT_USER, ApprovatoRun, Largo(nome));
  ASSERT_TRUE(accesa);
  EXPECT_EQ(accesa->second, Avvio::ValoreAcceso());
  for (const auto& v : Avvio::Elenco()) {
    if (v.Nome == nome) {
      EXPECT_FALSE(v.Disabilitato) << v.NomeValore;
    }
  }

  // Only the sources are removed; the StartupApproved values stay until teardown.
  Togli(HKEY_CURRENT_USER, ChiaveRun, Largo(nome));
  ::DeleteFileW(Largo(collegamento).c_str());
  EXPECT_EQ(Trova(Avvio::Elenco(), nome), nullptr);
}

TEST_F(AvvioReale, AMachineEntryIsSwitchedByTheElevatedRegCommand) {
  // A name that cmd and reg.exe would both misread if written carelessly.
  nome = "Torvin & ^ (prova) !x!\\";
  ScriviTesto(HKEY_LOCAL_MACHINE, ChiaveRun, Largo(nome), L"C:\\windows\\system32\\cmd.exe /c exit");
  const VoceAvvio* voce = nullptr;
  const std::vector<VoceAvvio> elenco = Avvio::Elenco();
  // elenco lives to the end of the test, so *voce stays valid for both Applica calls.
  voce = Trova(elenco, nome);
  ASSERT_NE(voce, nullptr);
  EXPECT_TRUE(voce->Sistema);
  EXPECT_EQ(voce->Chiave, "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run");

  // An elevated command counts once it is sent, so the HKLM value is read back to confirm that
  // reg.exe wrote it.
  EXPECT_EQ(Avvio::Applica({*voce}, false), std::make_pair(std::optional<Rifiuto>(), 1));
  SpentaOra(Valore(HKEY_LOCAL_MACHINE, ApprovatoRun, Largo(nome)));
  EXPECT_TRUE(Trova(Avvio::Elenco(), nome)->Disabilitato);

  EXPECT_EQ(Avvio::Applica({*voce}, true), std::make_pair(std::optional<Rifiuto>(), 1));
  const auto accesa = Valore(HKEY_LOCAL_MACHINE, ApprovatoRun, Largo(nome));
  ASSERT_TRUE(accesa);
  EXPECT_EQ(accesa->second, Avvio::ValoreAcceso());
  EXPECT_FALSE(Trova(Avvio::Elenco(), nome)->Disabilitato);
}

}  // namespace
}  // namespace torvin
