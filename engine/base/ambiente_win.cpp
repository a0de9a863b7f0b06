#include "engine/base/ambiente.h"

#include "engine/base/file.h"
#include "engine/base/percorsi.h"
#include "engine/base/risorse_win.h"
#include "engine/base/tempo_file.h"
#include "engine/base/unicode_win.h"

#include <knownfolders.h>
#include <shlobj.h>

namespace torvin {

namespace {

std::string SenzaSeparatoreFinale(std::string percorso) {
  // "C:\" keeps its separator: without it the text would mean the current folder on C:.
  while (percorso.size() > 3 && (percorso.back() == '\\' || percorso.back() == '/')) percorso.pop_back();
  return percorso;
}

std::string Nota(REFKNOWNFOLDERID id) {
  UnicoCoTask<wchar_t> percorso;
  if (FAILED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, percorso.put())) || !percorso) return {};
  std::string stretto = Stretto(percorso.get());
  // A redirection written by hand may hold a relative path: it would name whatever the current
  // folder holds.
  if (!Percorsi::DaRadice(stretto) || !File::EsisteCartella(stretto)) return {};
  return SenzaSeparatoreFinale(std::move(stretto));
}

std::string Temporanea() {
  // GetTempPath2W (newer systems) gives SYSTEM its own folder; elsewhere GetTempPathW is the same.
  using Funzione = DWORD(WINAPI*)(DWORD, LPWSTR);
  static const Funzione temp2 = reinterpret_cast<Funzione>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W")));
  wchar_t buffer[MAX_PATH + 2];
  const DWORD n = temp2 ? temp2(MAX_PATH + 1, buffer) : ::GetTempPathW(MAX_PATH + 1, buffer);
  if (n == 0 || n > MAX_PATH + 1) return {};
  std::string temp = Stretto(std::wstring_view(buffer, n));
  if (!Percorsi::DaRadice(temp)) return {};  // from TMP or TEMP as written: never the current folder
  return SenzaSeparatoreFinale(std::move(temp));
}

std::int64_t DaFileTime(const FILETIME& ft) {
  const std::int64_t centinaiaNs = (static_cast<std::int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return centinaiaNs - Dal1601Al1970;  // 100 ns units since 1970
}

// Local time of a UTC time under the zone's rule for that year. Windows 10 has the dynamic-zone
// call; where it is missing (older builds, wine) the zone's rule of that year does the same.
bool LocaleDa(const SYSTEMTIME& utc, SYSTEMTIME& locale) {
  using Dinamica = BOOL(WINAPI*)(const DYNAMIC_TIME_ZONE_INFORMATION*, const SYSTEMTIME*, LPSYSTEMTIME);
  static const Dinamica dinamica = reinterpret_cast<Dinamica>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SystemTimeToTzSpecificLocalTimeEx")));
  if (dinamica) {
    DYNAMIC_TIME_ZONE_INFORMATION zona{};
    return ::GetDynamicTimeZoneInformation(&zona) != TIME_ZONE_ID_INVALID && dinamica(&zona, &utc, &locale);
  }
  TIME_ZONE_INFORMATION zona{};
  if (!::GetTimeZoneInformationForYear(utc.wYear, nullptr, &zona)) return false;
  return ::SystemTimeToTzSpecificLocalTime(&zona, &utc, &locale) != 0;
}

class AmbienteWindows final : public Ambiente {
 public:
  std::string Cartella(CartellaNota quale) const override {
    switch (quale) {
      case CartellaNota::Profilo: return Nota(FOLDERID_Profile);
      case CartellaNota::DatiLocali: return Nota(FOLDERID_LocalAppData);
      case CartellaNota::DatiRoaming: return Nota(FOLDERID_RoamingAppData);
      case CartellaNota::Temp: return Temporanea();
      case CartellaNota::Desktop: return Nota(FOLDERID_Desktop);
      case CartellaNota::Documenti: return Nota(FOLDERID_Documents);
      case CartellaNota::Musica: return Nota(FOLDERID_Music);
      case CartellaNota::Immagini: return Nota(FOLDERID_Pictures);
      case CartellaNota::Video: return Nota(FOLDERID_Videos);
      case CartellaNota::Download: return Nota(FOLDERID_Downloads);
      case CartellaNota::Recenti: return Nota(FOLDERID_Recent);
      case CartellaNota::DatiLocaliBassi: return Nota(FOLDERID_LocalAppDataLow);
      case CartellaNota::DatiProgrammi: return Nota(FOLDERID_ProgramData);
      case CartellaNota::Programmi: return Nota(FOLDERID_ProgramFiles);
      case CartellaNota::Programmi86: return Nota(FOLDERID_ProgramFilesX86);
      case CartellaNota::Windows: return Nota(FOLDERID_Windows);
      case CartellaNota::Sistema: return Nota(FOLDERID_System);
    }
    return {};
  }

  std::int64_t OraUnixMs() const override {
    FILETIME ft;
    ::GetSystemTimePreciseAsFileTime(&ft);
    return DaFileTime(ft) / 10000;
  }

  std::int64_t ScostamentoLocale(std::int64_t unixSecondi) const override {
    // The time zone's rule for that date and year, not today's bias.
    const std::int64_t centinaiaNs = unixSecondi * 10000000LL + Dal1601Al1970;
    if (centinaiaNs < 0) return 0;
    FILETIME ft{static_cast<DWORD>(centinaiaNs & 0xFFFFFFFF), static_cast<DWORD>(centinaiaNs >> 32)};
    SYSTEMTIME utc, locale;
    if (!::FileTimeToSystemTime(&ft, &utc) || !LocaleDa(utc, locale)) return 0;
    FILETIME ftLocale;
    if (!::SystemTimeToFileTime(&locale, &ftLocale)) return 0;
    return (DaFileTime(ftLocale) - DaFileTime(ft)) / 10000000LL;
  }

  std::string Locale() const override {
    wchar_t nome[LOCALE_NAME_MAX_LENGTH];
    const int n = ::GetUserDefaultLocaleName(nome, LOCALE_NAME_MAX_LENGTH);
    return n > 1 ? Stretto(std::wstring_view(nome, static_cast<std::size_t>(n - 1))) : std::string();
  }

  std::string Variabile(const std::string& nome) const override {
    const std::wstring largo = Largo(nome);
    const DWORD n = ::GetEnvironmentVariableW(largo.c_str(), nullptr, 0);
    if (n == 0) return {};
    std::wstring valore(n, L'\0');
    const DWORD scritti = ::GetEnvironmentVariableW(largo.c_str(), valore.data(), n);
    valore.resize(scritti < n ? scritti : 0);
    return Stretto(valore);
  }
};

}  // namespace

const Ambiente& AmbienteDelSistema() {
  static const AmbienteWindows sistema;
  return sistema;
}

}  // namespace torvin
