#include "engine/base/file_trattenuto.h"

#include "engine/base/elenco_win.h"
#include "engine/base/errori_win.h"
#include "engine/base/file.h"
#include "engine/base/percorsi.h"
#include "engine/base/risorse_win.h"

#include <windows.h>

#include <algorithm>

namespace torvin::File {

namespace {

// Opened with FILE_FLAG_OPEN_REPARSE_POINT, a link is the handle's own object: ours must not be one.
std::optional<std::string> NonCollegamento(HANDLE maniglia, const std::string& percorso) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(maniglia, &info)) return MessaggioDiSistema(::GetLastError());
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return "al posto di " + percorso + " c'è un collegamento: rifiutato";
  return std::nullopt;
}

}  // namespace

void Trattenuto::Chiudi(std::intptr_t maniglia) { ::CloseHandle(reinterpret_cast<HANDLE>(maniglia)); }

std::optional<std::string> Trattenuto::Cartella(const std::string& percorso, Trattenuto& tenuta) {
  tenuta.Rilascia();
  const std::string madre = Percorsi::Madre(percorso);
  if (!madre.empty() && madre != percorso) {
    if (auto errore = CreaCartelleOErrore(madre)) return errore;
  }
  const std::wstring largo = Elenco::Esteso(percorso);
  if (!::CreateDirectoryW(largo.c_str(), nullptr)) return MessaggioDiSistema(::GetLastError());
  // Read access, so that the share mode counts: without delete sharing nobody can take the folder
  // away and put a link to somewhere else in its place.
  UnicoHandle cartella(::CreateFileW(largo.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!cartella) return MessaggioDiSistema(::GetLastError());
  if (auto errore = NonCollegamento(cartella.get(), percorso)) return errore;
  tenuta = Trattenuto(reinterpret_cast<std::intptr_t>(cartella.release()));
  return std::nullopt;
}

std::optional<std::string> Trattenuto::Scrivi(const std::string& percorso, std::string_view byte, Trattenuto& tenuto) {
  tenuto.Rilascia();
  const std::wstring largo = Elenco::Esteso(percorso);
  {
    // Our write access would oblige every reader to share writing, which PowerShell does not:
    // the file is written, closed, and held again for reading alone.
    UnicoHandle scrittura(::CreateFileW(largo.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!scrittura) return MessaggioDiSistema(::GetLastError());
    for (std::string_view resto = byte; !resto.empty();) {
      DWORD scritti = 0;
      const DWORD pezzo = static_cast<DWORD>(std::min<std::size_t>(resto.size(), 1u << 30));
      if (!::WriteFile(scrittura.get(), resto.data(), pezzo, &scritti, nullptr) || scritti == 0) {
        return MessaggioDiSistema(::GetLastError());
      }
      resto.remove_prefix(scritti);
    }
  }
  UnicoHandle tenuta(::CreateFileW(largo.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!tenuta) return MessaggioDiSistema(::GetLastError());
  if (auto errore = NonCollegamento(tenuta.get(), percorso)) return errore;
  Trattenuto letto(reinterpret_cast<std::intptr_t>(tenuta.release()));
  // One byte more than written would show a file grown since.
  if (letto.Leggi(byte.size() + 1) != byte) return "il file è stato cambiato da un altro programma: " + percorso;
  tenuto = std::move(letto);
  return std::nullopt;
}

std::optional<std::string> Trattenuto::Resoconto(const std::string& percorso, Trattenuto& tenuto) {
  tenuto.Rilascia();
  UnicoHandle file(::CreateFileW(Elenco::Esteso(percorso).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) return MessaggioDiSistema(::GetLastError());
  if (auto errore = NonCollegamento(file.get(), percorso)) return errore;
  tenuto = Trattenuto(reinterpret_cast<std::intptr_t>(file.release()));
  return std::nullopt;
}

std::optional<std::string> Trattenuto::Leggi(std::size_t massimo) const {
  if (!Tiene()) return std::nullopt;
  const HANDLE file = reinterpret_cast<HANDLE>(maniglia_);
  std::string dati;
  char pezzo[16384];
  for (;;) {
    // Each read says where it starts, so the handle's own position does not matter.
    OVERLAPPED dove{};
    dove.Offset = static_cast<DWORD>(dati.size());
    dove.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(dati.size()) >> 32);
    DWORD letti = 0;
    if (!::ReadFile(file, pezzo, sizeof pezzo, &letti, &dove)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      return std::nullopt;
    }
    if (letti == 0) break;
    if (letti > massimo - dati.size()) return std::nullopt;
    dati.append(pezzo, letti);
  }
  return dati;
}

}  // namespace torvin::File
