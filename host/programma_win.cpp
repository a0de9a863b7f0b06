#include "host/programma_win.h"

#include "engine/base/errori_win.h"
#include "engine/base/file.h"
#include "engine/base/file_win.h"
#include "engine/registro.h"
#include "host/programma.h"
#include "selfcheck/collaudo.h"
#include "selfcheck/ripristino.h"
#include "tools/esecuzione/esecuzione.h"

#include <windows.h>

namespace torvin::Programma {

void SenzaDialoghiDiErrore() {
  ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

namespace {

LONG WINAPI TerminaSubito(EXCEPTION_POINTERS* eccezione) {
  const DWORD codice = eccezione && eccezione->ExceptionRecord ? eccezione->ExceptionRecord->ExceptionCode : 3;
  ::TerminateProcess(::GetCurrentProcess(), codice);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void FineAlCrollo() { ::SetUnhandledExceptionFilter(TerminaSubito); }

int Main(const std::vector<std::string>& argomenti) {
  SenzaDialoghiDiErrore();
  // Whatever the mode, the work folders of batches that no program runs any more go (refused,
  // never started, ended, or left by a program killed meanwhile), and a self-test that was killed
  // must not leave its changes behind; a self-test puts them back itself, under its lock, and
  // reports the entries it had to drop.
  Esecuzione::SpazzaCartelleRimaste();
  // What a killed run left in the data folder: the temporaries of a replace, and the side files
  // of moves and restores, folded into the journal.
  Registro::AllAvvio();
  if (Scegli(argomenti).Tipo != TipoModo::Collaudo) Collaudo::RimettiRimasti();
  return Main(argomenti, Finestra::ServiziDelSistema(), Collaudo::Esegui);
}

int Main(const std::vector<std::string>& argomenti, const Finestra::Servizi& servizi, const Autoverifica& collaudo) {
  const Modo modo = Scegli(argomenti);
  switch (modo.Tipo) {
    case TipoModo::Collaudo:
      return collaudo(modo.Report);
    case TipoModo::Sonda: {
      const File::Lettura codice = File::LeggiEntro(modo.Codice, std::int64_t{1} << 30);
      if (!codice.Byte) {
        // Exit code 1 whether or not the error file could be written.
        File::Scrivi(modo.Uscita, std::string(CodiceIlleggibile) + MessaggioDiSistema(codice.Errore));
        return 1;
      }
      Finestra finestra(servizi);
      finestra.ImpostaSonda(TestoDelCodice(*codice.Byte), modo.Uscita);
      return finestra.Esegui();
    }
    case TipoModo::Finestra:
      break;
  }
  Finestra finestra(servizi);
  return finestra.Esegui();
}

}  // namespace torvin::Programma
