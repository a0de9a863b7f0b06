#include "engine/base/elenco.h"
#include "engine/base/elenco_win.h"

#include "engine/base/risorse_win.h"
#include "engine/base/unicode_win.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace torvin::Elenco {

namespace {

std::wstring Pieno(const std::wstring& percorso) {
  const DWORD n = ::GetFullPathNameW(percorso.c_str(), 0, nullptr, nullptr);
  if (n == 0) return {};
  std::wstring pieno(n, L'\0');
  const DWORD scritti = ::GetFullPathNameW(percorso.c_str(), n, pieno.data(), nullptr);
  if (scritti == 0 || scritti >= n) return {};
  pieno.resize(scritti);
  return pieno;
}

}  // namespace

std::wstring Esteso(std::string_view percorso) {
  std::wstring largo = Largo(percorso);
  std::replace(largo.begin(), largo.end(), L'/', L'\\');
  if (largo.rfind(L"\\\\?\\", 0) == 0 || largo.rfind(L"\\\\.\\", 0) == 0) return largo;
  const bool assoluto = (largo.size() >= 3 && largo[1] == L':' && largo[2] == L'\\') || largo.rfind(L"\\\\", 0) == 0;
  if (!assoluto) {
    largo = Pieno(largo);
    if (largo.empty()) return {};
  }
  if (largo.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + largo.substr(2);
  return L"\\\\?\\" + largo;
}

Esito DelSistema(const std::string& cartella, std::vector<Voce>& voci, Identita& propria) {
  Dettagli dettagli;
  const Esito esito = DelSistemaConDettagli(cartella, voci, dettagli);
  propria = dettagli.Propria;
  return esito;
}

// The directory records carry every entry's attributes and length, so no entry is ever left out
// here.
Esito DelSistemaConDettagli(const std::string& cartella, std::vector<Voce>& voci, Dettagli& dettagli) {
  voci.clear();
  dettagli = {};
  Identita& propria = dettagli.Propria;
  const std::wstring esteso = Esteso(cartella);
  if (esteso.empty()) return Esito::Assente;

  // One handle gives the folder's own identity and its entries with their ids, at the cost of
  // the listing alone: the walk tells a folder reached again through a link without a further
  // open, and the scans tell one file under two names apart from two files.
  UnicoHandle h(::CreateFileW(esteso.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h) {
    const DWORD errore = ::GetLastError();
    if (errore == ERROR_FILE_NOT_FOUND || errore == ERROR_PATH_NOT_FOUND || errore == ERROR_DIRECTORY ||
        errore == ERROR_INVALID_NAME) {
      return Esito::Assente;
    }
    dettagli.Negato = errore == ERROR_ACCESS_DENIED;
    return Esito::Illeggibile;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileInformationByHandle(h.get(), &info)) {
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return Esito::Assente;  // a file, not a folder
    propria = {info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  }

  // 64 KiB, as FIND_FIRST_EX_LARGE_FETCH asks of the file system; the records are 8-byte aligned.
  std::vector<std::uint64_t> spazio(8192);
  auto* const buffer = reinterpret_cast<unsigned char*>(spazio.data());
  const auto dimensione = static_cast<DWORD>(spazio.size() * sizeof(std::uint64_t));
  for (bool primo = true;; primo = false) {
    if (!::GetFileInformationByHandleEx(h.get(), primo ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo, buffer,
                                        dimensione)) {
      const DWORD errore = ::GetLastError();
      if (errore == ERROR_NO_MORE_FILES) break;
      // An empty volume root has not even "." to report.
      if (primo && errore == ERROR_FILE_NOT_FOUND) break;
      voci.clear();
      dettagli.Negato = errore == ERROR_ACCESS_DENIED;
      return Esito::Illeggibile;
    }
    for (std::size_t posto = 0;;) {
      const auto* dati = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + posto);
      const std::wstring_view nome(dati->FileName, dati->FileNameLength / sizeof(wchar_t));
      if (nome != L"." && nome != L"..") {
        Voce v;
        v.Nome = Stretto(nome);
        v.Attributi = dati->FileAttributes;
        v.Peso = dati->EndOfFile.QuadPart;
        v.Scrittura = static_cast<std::uint64_t>(dati->LastWriteTime.QuadPart);
        v.Id = static_cast<std::uint64_t>(dati->FileId.QuadPart);
        voci.push_back(std::move(v));
      }
      if (dati->NextEntryOffset == 0) break;
      posto += dati->NextEntryOffset;
    }
  }
  return Esito::Letto;
}

Identita IdentitaDi(const std::string& percorso, bool segui) {
  const std::wstring esteso = Esteso(percorso);
  if (esteso.empty()) return {};
  UnicoHandle h(::CreateFileW(esteso.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | (segui ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!h || !::GetFileInformationByHandle(h.get(), &info)) return {};
  return {info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::string Completo(const std::string& percorso) {
  std::wstring largo = Largo(percorso);
  if (largo.empty()) return {};
  return Stretto(Pieno(largo));
}

}  // namespace torvin::Elenco
