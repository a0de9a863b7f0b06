#include "engine/base/file_trattenuto.h"

#include "engine/base/elenco_win.h"
#include "engine/base/errori_win.h"
#include "engine/base/file.h"
#include "engine/base/percorsi.h"
#include "engine/base/risorse_win.h"

#include <windows.h>

#include <algorithm>

namespace torvin::File {

std::optional<std::string> CreaCartellaNuova(const std::string& percorso) {
  const std::string madre = Percorsi::Madre(percorso);
  if (!madre.empty() && madre != percorso) {
    if (auto errore = CreaCartelleOErrore(madre)) return errore;
  }
  if (!::CreateDirectoryW(Elenco::Esteso(percorso).c_str(), nullptr)) return MessaggioDiSistema(::GetLastError());
  return std::nullopt;
}

void Trattenuto::Chiudi(std::intptr_t maniglia) { ::CloseHandle(reinterpret_cast<HANDLE>(maniglia)); }

std::optional<std::string> Trattenuto::Scrivi(const std::string& percorso, std::string_view byte, Trattenuto& tenuto) {
  tenuto.Rilascia();
  const std::wstring largo = Elenco::Esteso(percorso);
  {
    // Our write access would oblige every reader to share writing, which PowerShell does not:
    // the file is written, closed, and held again for reading alone.
    UnicoHandle scrittura(::CreateFileW(largo.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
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
  // A link put in its place is opened as itself, and then reads as nothing like the bytes.
  UnicoHandle tenuta(::CreateFileW(largo.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!tenuta) return MessaggioDiSistema(::GetLastError());
  std::string letti(byte.size() + 1, '\0');
  std::size_t n = 0;
  for (;;) {
    DWORD pezzo = 0;
    if (!::ReadFile(tenuta.get(), letti.data() + n, static_cast<DWORD>(letti.size() - n), &pezzo, nullptr)) {
      return MessaggioDiSistema(::GetLastError());
    }
    if (pezzo == 0) break;
    n += pezzo;
    if (n == letti.size()) break;  // longer than what was written
  }
  if (std::string_view(letti.data(), n) != byte) return "il file è stato cambiato da un altro programma: " + percorso;
  LARGE_INTEGER inizio{};
  if (!::SetFilePointerEx(tenuta.get(), inizio, nullptr, FILE_BEGIN)) return MessaggioDiSistema(::GetLastError());
  tenuto = Trattenuto(reinterpret_cast<std::intptr_t>(tenuta.release()));
  return std::nullopt;
}

}  // namespace torvin::File
