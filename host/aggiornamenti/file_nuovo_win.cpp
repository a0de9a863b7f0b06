/*
 * Implements the fresh-file operations over the Win32 file API, each path first passed through
 * Elenco::Esteso. CREATE_NEW, CreateDirectoryW and MoveFileExW without the replace flag all fail
 * when anything stands at the target, so nothing existing is overwritten. Handles are kept as
 * std::intptr_t, with 0 for none; a constructor throws before it could store INVALID_HANDLE_VALUE.
 * Transfers go in pieces of at most 1 GiB to fit a DWORD, and FileTenuto gives every read and
 * write an explicit offset in an OVERLAPPED.
 */
#include "host/aggiornamenti/file_nuovo.h"

#include "engine/base/elenco_win.h"
#include "engine/base/errori_win.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace torvin::Aggiornamenti {

FileNuovo::FileNuovo(const std::string& percorso) : percorso_(percorso) {
  // Share mode 0: while this handle is open, nobody else can open the file at all.
  const HANDLE h = ::CreateFileW(Elenco::Esteso(percorso).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) LanciaUltimoErrore("non riesco a creare " + percorso);
  h_ = reinterpret_cast<std::intptr_t>(h);
}

FileNuovo::~FileNuovo() {
  if (h_) ::CloseHandle(reinterpret_cast<HANDLE>(h_));
}

void FileNuovo::Scrivi(const char* dati, std::size_t n) {
  while (n > 0) {
    DWORD scritti = 0;
    // 1u << 30 caps a piece at 1 GiB: a 3 GiB buffer goes out as three WriteFile calls, each
    // within a DWORD.
    const DWORD pezzo = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
    // A call that succeeds but writes nothing counts as failure, so the loop always advances.
    if (!::WriteFile(reinterpret_cast<HANDLE>(h_), dati, pezzo, &scritti, nullptr) || scritti == 0) {
      LanciaUltimoErrore("non riesco a scrivere " + percorso_);
    }
    dati += scritti;
    n -= scritti;
  }
}

void FileNuovo::Chiudi() {
  // Zeroed before CloseHandle, so the destructor never closes the same handle again, even when
  // this throws.
  const HANDLE h = reinterpret_cast<HANDLE>(std::exchange(h_, 0));
  if (h && !::CloseHandle(h)) LanciaUltimoErrore("non riesco a chiudere " + percorso_);
}

FileTenuto FileTenuto::Crea(const std::string& percorso) {
  // Others may read it; writing, renaming and deleting stay ours while it is held.
  const HANDLE h = ::CreateFileW(Elenco::Esteso(percorso).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                                 nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) LanciaUltimoErrore("non riesco a creare " + percorso);
  return FileTenuto(percorso, reinterpret_cast<std::intptr_t>(h));
}

FileTenuto FileTenuto::Apri(const std::string& percorso) {
  // Without write sharing the open fails while anyone else has the file open for writing, and
  // from then on nobody can open it so.
  const HANDLE h = ::CreateFileW(Elenco::Esteso(percorso).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) LanciaUltimoErrore("non riesco a tenere " + percorso);
  // Wrapping the handle first means the throws below close it through the destructor.
  FileTenuto file(percorso, reinterpret_cast<std::intptr_t>(h));
  BY_HANDLE_FILE_INFORMATION informazioni{};
  if (!::GetFileInformationByHandle(h, &informazioni)) LanciaUltimoErrore("non riesco a leggere " + percorso);
  if (informazioni.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) {
    throw std::runtime_error(percorso + " non e' un file semplice: non lo uso");
  }
  // The two 32-bit halves rebuild the 64-bit size: high 1 and low 0 give 4294967296 bytes.
  file.fine_ = (static_cast<std::int64_t>(informazioni.nFileSizeHigh) << 32) | informazioni.nFileSizeLow;
  return file;
}

FileTenuto::FileTenuto(FileTenuto&& altro) noexcept
    : percorso_(std::move(altro.percorso_)), h_(std::exchange(altro.h_, 0)), fine_(altro.fine_) {}

FileTenuto::~FileTenuto() {
  if (h_) ::CloseHandle(reinterpret_cast<HANDLE>(h_));
}

void FileTenuto::Scrivi(const char* dati, std::size_t n) {
  while (n > 0) {
    // At an explicit position: a read in between moves the handle's own pointer.
    OVERLAPPED dove{};
    dove.Offset = static_cast<DWORD>(fine_);
    dove.OffsetHigh = static_cast<DWORD>(fine_ >> 32);
    DWORD scritti = 0;
    const DWORD pezzo = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
    if (!::WriteFile(reinterpret_cast<HANDLE>(h_), dati, pezzo, &scritti, &dove) || scritti == 0) {
      LanciaUltimoErrore("non riesco a scrivere " + percorso_);
    }
    dati += scritti;
    n -= scritti;
    fine_ += scritti;
  }
}

std::size_t FileTenuto::Leggi(std::int64_t posizione, char* buffer, std::size_t n) {
  std::size_t totale = 0;
  while (totale < n) {
    OVERLAPPED dove{};
    const std::int64_t da = posizione + static_cast<std::int64_t>(totale);
    dove.Offset = static_cast<DWORD>(da);
    dove.OffsetHigh = static_cast<DWORD>(da >> 32);
    DWORD letti = 0;
    const DWORD pezzo = static_cast<DWORD>(std::min<std::size_t>(n - totale, 1u << 30));
    if (!::ReadFile(reinterpret_cast<HANDLE>(h_), buffer + totale, pezzo, &letti, &dove)) {
      // A read at an explicit offset past the end fails with ERROR_HANDLE_EOF, which here only
      // means the file ended.
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      LanciaUltimoErrore("non riesco a leggere " + percorso_);
    }
    // Zero bytes also means the end, so fewer than n bytes come back only there.
    if (letti == 0) break;
    totale += letti;
  }
  return totale;
}

void FileTenuto::Elimina() {
  FILE_DISPOSITION_INFO via{};
  via.DeleteFile = TRUE;
  // The file is removed once the last handle to it closes, this one included.
  if (!::SetFileInformationByHandle(reinterpret_cast<HANDLE>(h_), FileDispositionInfo, &via, sizeof via)) {
    LanciaUltimoErrore("non riesco a eliminare " + percorso_);
  }
}

bool SpostaSeLibero(const std::string& da, const std::string& a) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails when anything stands at `a`.
  if (::MoveFileExW(Elenco::Esteso(da).c_str(), Elenco::Esteso(a).c_str(), MOVEFILE_WRITE_THROUGH)) return true;
  const DWORD errore = ::GetLastError();
  // Both codes mean the target exists; the source stays where it was.
  if (errore == ERROR_ALREADY_EXISTS || errore == ERROR_FILE_EXISTS) return false;
  throw ErroreWindows("non riesco a spostare " + da, errore);
}

bool CreaCartellaNuova(const std::string& percorso) {
  if (::CreateDirectoryW(Elenco::Esteso(percorso).c_str(), nullptr)) return true;
  const DWORD errore = ::GetLastError();
  if (errore == ERROR_ALREADY_EXISTS || errore == ERROR_FILE_EXISTS) return false;
  throw ErroreWindows("non riesco a creare " + percorso, errore);
}

bool Rimando(const std::string& percorso) {
  // A path whose attributes cannot be read, a missing one included, counts as no reparse point.
  const DWORD attributi = ::GetFileAttributesW(Elenco::Esteso(percorso).c_str());
  return attributi != INVALID_FILE_ATTRIBUTES && (attributi & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace torvin::Aggiornamenti
