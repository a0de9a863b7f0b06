#include "host/programma_win.h"

#include "engine/errori_win.h"
#include "engine/file.h"
#include "engine/risorse_win.h"
#include "engine/unicode_win.h"
#include "host/programma.h"
#include "selfcheck/collaudo.h"

#include <windows.h>

namespace torvin::Programma {

namespace {

struct Letto {
  std::string byte;
  std::string errore;  // empty when the read succeeded
};

// The whole file, or the system's description of why it cannot be read.
Letto LeggiTutto(const std::string& percorso) {
  UnicoHandle file(::CreateFileW(Largo(percorso).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return {{}, MessaggioDiSistema(::GetLastError())};
  LARGE_INTEGER dimensione;
  if (!::GetFileSizeEx(file.get(), &dimensione)) return {{}, MessaggioDiSistema(::GetLastError())};
  if (dimensione.QuadPart > (1LL << 30)) return {{}, MessaggioDiSistema(ERROR_FILE_TOO_LARGE)};
  std::string byte(static_cast<std::size_t>(dimensione.QuadPart), '\0');
  std::size_t letti = 0;
  while (letti < byte.size()) {
    DWORD n = 0;
    if (!::ReadFile(file.get(), byte.data() + letti, static_cast<DWORD>(byte.size() - letti), &n, nullptr)) {
      return {{}, MessaggioDiSistema(::GetLastError())};
    }
    if (n == 0) break;
    letti += n;
  }
  byte.resize(letti);
  return {std::move(byte), {}};
}

}  // namespace

int Main(const std::vector<std::string>& argomenti) {
  return Main(argomenti, Finestra::ServiziDelSistema(), Collaudo::Esegui);
}

int Main(const std::vector<std::string>& argomenti, const Finestra::Servizi& servizi, const Autoverifica& collaudo) {
  const Modo modo = Scegli(argomenti);
  switch (modo.Tipo) {
    case TipoModo::Collaudo:
      return collaudo(modo.Report);
    case TipoModo::Sonda: {
      const Letto codice = LeggiTutto(modo.Codice);
      if (!codice.errore.empty()) {
        // Exit code 1 whether or not the error file could be written.
        File::Scrivi(modo.Uscita, std::string(CodiceIlleggibile) + codice.errore);
        return 1;
      }
      Finestra finestra(servizi);
      finestra.ImpostaSonda(TestoDelCodice(codice.byte), modo.Uscita);
      return finestra.Esegui();
    }
    case TipoModo::Finestra:
      break;
  }
  Finestra finestra(servizi);
  return finestra.Esegui();
}

}  // namespace torvin::Programma
