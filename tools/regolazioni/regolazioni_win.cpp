// The tweaks' registry calls under HKEY_CURRENT_USER, the real build number and the broadcast.

#include "tools/regolazioni/regolazioni.h"

#include "engine/base/errori_win.h"
#include "engine/base/risorse_win.h"
#include "engine/base/unicode_win.h"

#include <shlobj.h>

#include <vector>

namespace torvin::Regolazioni::Sistema {

Dato Leggi(const std::string& chiave, const std::string& nome) {
  const std::wstring k = Largo(chiave), n = Largo(nome);
  // RegGetValueW opens the key itself and expands REG_EXPAND_SZ (reported then as REG_SZ).
  std::vector<BYTE> dati(64);
  for (;;) {
    DWORD tipo = 0, misura = static_cast<DWORD>(dati.size());
    const LSTATUS esito = ::RegGetValueW(HKEY_CURRENT_USER, k.c_str(), n.c_str(), RRF_RT_ANY, &tipo, dati.data(), &misura);
    if (esito == ERROR_MORE_DATA) {
      dati.resize(misura + sizeof(wchar_t));
      continue;
    }
    if (esito == ERROR_FILE_NOT_FOUND) return {Presenza::Manca, 0, {}};
    if (esito != ERROR_SUCCESS) return {Presenza::Errore, 0, {}};
    Dato dato{Presenza::Letto, tipo, {}};
    if (tipo == REG_SZ || tipo == REG_EXPAND_SZ) {
      std::wstring testo(reinterpret_cast<const wchar_t*>(dati.data()), misura / sizeof(wchar_t));
      if (const auto nul = testo.find(L'\0'); nul != std::wstring::npos) testo.resize(nul);
      dato.Tipo = TipoTesto;
      dato.Byte = Stretto(testo);
    } else {
      dato.Byte.assign(reinterpret_cast<const char*>(dati.data()), misura);
    }
    return dato;
  }
}

Scrittura ScriviDword(const std::string& chiave, const std::vector<std::string>& nomi, std::uint32_t valore,
                      std::string& errore) {
  UnicaChiave aperta;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, Largo(chiave).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                        nullptr, aperta.put(), nullptr) != ERROR_SUCCESS ||
      !aperta) {
    return Scrittura::SenzaChiave;
  }
  const DWORD dword = valore;
  for (const std::string& nome : nomi) {
    const LSTATUS esito = ::RegSetValueExW(aperta.get(), Largo(nome).c_str(), 0, REG_DWORD,
                                           reinterpret_cast<const BYTE*>(&dword), sizeof(dword));
    if (esito != ERROR_SUCCESS) {
      errore = "non riesco a scrivere " + nome + ": " + MessaggioDiSistema(static_cast<DWORD>(esito));
      return Scrittura::Fallita;
    }
  }
  return Scrittura::Fatta;
}

std::uint32_t NumeroBuild() {
  // RtlGetVersion tells the truth where GetVersionEx answers what the manifest allows.
  using Funzione = LONG(WINAPI*)(PRTL_OSVERSIONINFOW);
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  // Through void*, as every export looked up by name here: FARPROC's own type is no real signature.
  const auto versione =
      ntdll ? reinterpret_cast<Funzione>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion"))) : nullptr;
  RTL_OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  if (!versione || versione(&info) != 0) return 0;
  return info.dwBuildNumber;
}

void Avvisa() {
  ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  for (const wchar_t* zona : {L"ImmersiveColorSet", L"Environment"}) {
    DWORD_PTR risultato = 0;
    ::SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(zona), SMTO_ABORTIFHUNG, 200,
                          &risultato);
  }
}

}  // namespace torvin::Regolazioni::Sistema
