/*
 * Turns paths into the "\\?\" extended form that wide Win32 calls accept past MAX_PATH, and lists
 * a folder's entries with name, attributes, size and write time. Relative paths are resolved
 * against the current folder through GetFullPathNameW before the prefix is added. A listing tells
 * a missing folder apart from one that cannot be read.
 */
#include "engine/elenco.h"
#include "engine/elenco_win.h"

#include "engine/percorsi.h"
#include "engine/risorse_win.h"
#include "engine/unicode_win.h"

#include <windows.h>

#include <algorithm>

namespace torvin::Elenco {

namespace {

// The first call asks for the needed length, counting the terminator, and the second fills the
// buffer; a second result that does not fit is treated as failure and gives an empty string.
std::wstring Pieno(const std::wstring& percorso) {
  const DWORD n = ::GetFullPathNameW(percorso.c_str(), 0, nullptr, nullptr);
  if (n == 0) return {};
  std::wstring pieno(n, L'\0');
  const DWORD scritti = ::GetFullPathNameW(percorso.c_str(), n, pieno.data(), nullptr);
  if (scritti == 0 || scritti >= n) return {};
  pieno.resize(scritti);
  return pieno;
}

bool Esiste(const std::wstring& esteso) {
  const DWORD a = ::GetFileAttributesW(esteso.c_str());
  // Only a directory counts; a file at the path reads as absent.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

std::wstring Esteso(std::string_view percorso) {
  std::wstring largo = Largo(percorso);
  std::replace(largo.begin(), largo.end(), L'/', L'\\');
  // Paths already in device or extended form pass unchanged.
  if (largo.rfind(L"\\\\?\\", 0) == 0 || largo.rfind(L"\\\\.\\", 0) == 0) return largo;
  const bool assoluto = (largo.size() >= 3 && largo[1] == L':' && largo[2] == L'\\') || largo.rfind(L"\\\\", 0) == 0;
  if (!assoluto) {
    largo = Pieno(largo);
    if (largo.empty()) return {};
  }
  // A UNC path "\\srv\share" becomes "\\?\UNC\srv\share".
  if (largo.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + largo.substr(2);
  return L"\\\\?\\" + largo;
}

Esito DelSistema(const std::string& cartella, std::vector<Voce>& voci) {
  voci.clear();
  const std::wstring esteso = Esteso(cartella);
  if (esteso.empty()) return Esito::Assente;
  std::wstring modello = esteso;
  if (modello.back() != L'\\') modello += L'\\';
  modello += L'*';

  WIN32_FIND_DATAW dati;
  UnicaRicerca ricerca(::FindFirstFileExW(modello.c_str(), FindExInfoBasic, &dati, FindExSearchNameMatch, nullptr,
                                          FIND_FIRST_EX_LARGE_FETCH));
  if (!ricerca) {
    const DWORD errore = ::GetLastError();
    // An empty volume root has not even "." to report.
    if (errore == ERROR_FILE_NOT_FOUND) return Esiste(esteso) ? Esito::Letto : Esito::Assente;
    if (errore == ERROR_PATH_NOT_FOUND || errore == ERROR_DIRECTORY || errore == ERROR_INVALID_NAME) return Esito::Assente;
    return Esito::Illeggibile;
  }
  do {
    const wchar_t* nome = dati.cFileName;
    if (nome[0] == L'.' && (nome[1] == L'\0' || (nome[1] == L'.' && nome[2] == L'\0'))) continue;
    Voce v;
    v.Nome = Stretto(nome);
    v.Attributi = dati.dwFileAttributes;
    v.Peso = static_cast<std::int64_t>((static_cast<std::uint64_t>(dati.nFileSizeHigh) << 32) | dati.nFileSizeLow);
    v.Scrittura = (static_cast<std::uint64_t>(dati.ftLastWriteTime.dwHighDateTime) << 32) | dati.ftLastWriteTime.dwLowDateTime;
    voci.push_back(std::move(v));
  } while (::FindNextFileW(ricerca.get(), &dati));
  // The loop ends on any FindNextFileW failure; anything but the end of the list discards the
  // partial entries.
  if (::GetLastError() != ERROR_NO_MORE_FILES) {
    voci.clear();
    return Esito::Illeggibile;
  }
  return Esito::Letto;
}

std::string Completo(const std::string& percorso) {
  std::wstring largo = Largo(percorso);
  if (largo.empty()) return {};
  return Stretto(Pieno(largo));
}

bool Assoluto(std::string_view percorso) { return Percorsi::DaRadice(percorso); }

}  // namespace torvin::Elenco
