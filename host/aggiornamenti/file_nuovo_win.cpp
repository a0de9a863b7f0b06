#include "host/aggiornamenti/file_nuovo.h"

#include "engine/base/elenco_win.h"
#include "engine/base/errori_win.h"

#include <windows.h>

#include <algorithm>
#include <utility>

namespace torvin::Aggiornamenti {

FileNuovo::FileNuovo(const std::string& percorso) : percorso_(percorso) {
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
    const DWORD pezzo = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
    if (!::WriteFile(reinterpret_cast<HANDLE>(h_), dati, pezzo, &scritti, nullptr) || scritti == 0) {
      LanciaUltimoErrore("non riesco a scrivere " + percorso_);
    }
    dati += scritti;
    n -= scritti;
  }
}

void FileNuovo::Chiudi() {
  const HANDLE h = reinterpret_cast<HANDLE>(std::exchange(h_, 0));
  if (h && !::CloseHandle(h)) LanciaUltimoErrore("non riesco a chiudere " + percorso_);
}

bool SpostaSeLibero(const std::string& da, const std::string& a) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails when anything stands at `a`.
  if (::MoveFileExW(Elenco::Esteso(da).c_str(), Elenco::Esteso(a).c_str(), MOVEFILE_WRITE_THROUGH)) return true;
  const DWORD errore = ::GetLastError();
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
  const DWORD attributi = ::GetFileAttributesW(Elenco::Esteso(percorso).c_str());
  return attributi != INVALID_FILE_ATTRIBUTES && (attributi & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace torvin::Aggiornamenti
