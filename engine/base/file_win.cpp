/*
 * Implements the file helpers on Windows with wide-character Win32 calls, passing every path
 * through Elenco::Esteso first. LeggiEntro caps a read by size and returns a system error code
 * along with the bytes. Writes loop until every byte is accepted. CreaCartelleOErrore climbs the
 * parents through Percorsi::Madre by recursion. CancellaAlbero walks folders with a find handle,
 * clearing read-only bits and removing links without entering them. EsisteFile and EsisteCartella
 * rest on one attribute query, so any failed query counts as absent.
 */
#include "engine/base/file.h"
#include "engine/base/file_win.h"

#include "engine/base/elenco_win.h"
#include "engine/base/errori_win.h"
#include "engine/base/percorsi.h"
#include "engine/base/risorse_win.h"
#include "engine/base/unicode_win.h"

#include <windows.h>

namespace torvin::File {

namespace {

// WriteFile takes a DWORD length, so at most 1 GiB goes in each call.
bool ScriviTutto(HANDLE h, std::string_view byte) {
  while (!byte.empty()) {
    const DWORD pezzo = static_cast<DWORD>(std::min<std::size_t>(byte.size(), 1u << 30));
    DWORD scritti = 0;
    // A short write only shrinks the view and the loop sends the rest; zero bytes written ends
    // with false.
    if (!::WriteFile(h, byte.data(), pezzo, &scritti, nullptr) || scritti == 0) return false;
    byte.remove_prefix(scritti);
  }
  return true;
}

}  // namespace

Lettura LeggiEntro(const std::string& percorso, std::int64_t massimo) {
  // Sharing write and delete lets the file be read while another program still has it open.
  UnicoHandle h(::CreateFileW(Elenco::Esteso(percorso).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) return {std::nullopt, ::GetLastError()};
  LARGE_INTEGER dimensione;
  if (!::GetFileSizeEx(h.get(), &dimensione)) return {std::nullopt, ::GetLastError()};
  // The size is checked before allocating, so an oversized file never gets a buffer, and the
  // caller sees ERROR_FILE_TOO_LARGE.
  if (dimensione.QuadPart > massimo) return {std::nullopt, ERROR_FILE_TOO_LARGE};
  std::string dati(static_cast<std::size_t>(dimensione.QuadPart), '\0');
  std::size_t letti = 0;
  while (letti < dati.size()) {
    DWORD n = 0;
    if (!::ReadFile(h.get(), dati.data() + letti, static_cast<DWORD>(dati.size() - letti), &n, nullptr)) {
      return {std::nullopt, ::GetLastError()};
    }
    // A file that shrank since its size was taken ends the loop early; resize then keeps only the
    // bytes actually read.
    if (n == 0) break;
    letti += n;
  }
  dati.resize(letti);
  return {std::move(dati), ERROR_SUCCESS};
}

std::optional<std::string> Leggi(const std::string& percorso) {
  // Plain reads are capped at 2 GiB, and the error code is dropped.
  return LeggiEntro(percorso, std::int64_t{1} << 31).Byte;
}

bool Scrivi(const std::string& percorso, std::string_view byte) {
  // CREATE_ALWAYS truncates or replaces an existing file; share mode 0 keeps everyone else out
  // while writing.
  UnicoHandle h(::CreateFileW(Elenco::Esteso(percorso).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  return h && ScriviTutto(h.get(), byte);
}

bool Accoda(const std::string& percorso, std::string_view byte) {
  // With FILE_APPEND_DATA alone, every write lands at the end; OPEN_ALWAYS creates the file when
  // it is missing.
  UnicoHandle h(::CreateFileW(Elenco::Esteso(percorso).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  return h && ScriviTutto(h.get(), byte);
}

std::optional<std::string> CreaCartelleOErrore(const std::string& percorso) {
  // Checked first, so an existing chain costs one attribute query and no recursion.
  if (EsisteCartella(percorso)) return std::nullopt;
  const std::string madre = Percorsi::Madre(percorso);
  // Madre returning empty or the path itself marks a root, which stops the recursion.
  if (!madre.empty() && madre != percorso) {
    if (auto errore = CreaCartelleOErrore(madre)) return errore;
  }
  if (!::CreateDirectoryW(Elenco::Esteso(percorso).c_str(), nullptr)) {
    const DWORD codice = ::GetLastError();
    // ERROR_ALREADY_EXISTS is accepted only when a folder is really there, such as one made
    // meanwhile; a file of that name still fails.
    if (codice != ERROR_ALREADY_EXISTS || !EsisteCartella(percorso)) return MessaggioDiSistema(codice);
  }
  return std::nullopt;
}

bool Elimina(const std::string& percorso) { return Cancella(percorso) != Eliminazione::Fallita; }

Eliminazione Cancella(const std::string& percorso) {
  const std::wstring largo = Elenco::Esteso(percorso);
  if (::DeleteFileW(largo.c_str())) return Eliminazione::Fatta;
  const DWORD errore = ::GetLastError();
  // A missing file or a missing parent both mean nothing to delete; any other code, such as access
  // denied, is a failure.
  return (errore == ERROR_FILE_NOT_FOUND || errore == ERROR_PATH_NOT_FOUND) ? Eliminazione::Assente : Eliminazione::Fallita;
}

namespace {

bool CancellaAlberoLargo(const std::wstring& cartella) {
  WIN32_FIND_DATAW dati;
  UnicaRicerca ricerca(::FindFirstFileExW((cartella + L"\\*").c_str(), FindExInfoBasic, &dati, FindExSearchNameMatch,
                                          nullptr, 0));
  if (ricerca) {
    do {
      const std::wstring nome = dati.cFileName;
      if (nome == L"." || nome == L"..") continue;
      const std::wstring figlio = cartella + L"\\" + nome;
      // A read-only entry would refuse deletion, so its bit is cleared first.
      if (dati.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
        ::SetFileAttributesW(figlio.c_str(), dati.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
      }
      const bool cartellaFiglia = (dati.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      const bool rimando = (dati.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      // Real subfolders are emptied and removed recursively; a reparse-point folder is never
      // entered.
      if (cartellaFiglia && !rimando) {
        CancellaAlberoLargo(figlio);
      } else if (cartellaFiglia) {
        ::RemoveDirectoryW(figlio.c_str());  // a junction or folder link: the link goes, its target stays
      } else {
        ::DeleteFileW(figlio.c_str());
      }
    } while (::FindNextFileW(ricerca.get(), &dati));
  }
  ::SetFileAttributesW(cartella.c_str(), FILE_ATTRIBUTE_NORMAL);
  // A folder already gone counts as removed.
  return ::RemoveDirectoryW(cartella.c_str()) != 0 || ::GetLastError() == ERROR_FILE_NOT_FOUND;
}

}  // namespace

bool CancellaAlbero(const std::string& cartella) {
  const std::wstring largo = Elenco::Esteso(cartella);
  const DWORD attributi = ::GetFileAttributesW(largo.c_str());
  // Nothing at the path means nothing to delete, so the result is true.
  if (attributi == INVALID_FILE_ATTRIBUTES) return true;
  // A link at the top is removed itself, never walked into.
  if (attributi & FILE_ATTRIBUTE_REPARSE_POINT) return ::RemoveDirectoryW(largo.c_str()) != 0;
  CancellaAlberoLargo(largo);
  // Success means the folder is no longer there, whatever the walk reported.
  return !EsisteCartella(cartella);
}

std::vector<std::string> NomiInCartella(const std::string& cartella) {
  std::vector<std::string> nomi;
  WIN32_FIND_DATAW dati;
  UnicaRicerca ricerca(::FindFirstFileExW((Elenco::Esteso(cartella) + L"\\*").c_str(), FindExInfoBasic, &dati,
                                          FindExSearchNameMatch, nullptr, 0));
  // A missing or unreadable folder yields an empty list.
  if (!ricerca) return nomi;
  do {
    const std::wstring nome = dati.cFileName;
    // The entries "." and ".." are left out; every other name is passed through Stretto.
    if (nome != L"." && nome != L"..") nomi.push_back(Stretto(nome));
  } while (::FindNextFileW(ricerca.get(), &dati));
  return nomi;
}

bool EsisteFile(const std::string& percorso) {
  const DWORD a = ::GetFileAttributesW(Elenco::Esteso(percorso).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool EsisteCartella(const std::string& percorso) {
  const DWORD a = ::GetFileAttributesW(Elenco::Esteso(percorso).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace torvin::File
