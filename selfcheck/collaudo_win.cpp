#include "selfcheck/ripristino.h"

#include "engine/base/elenco_win.h"
#include "engine/base/risorse_win.h"

#include <windows.h>

namespace torvin::Collaudo {

std::shared_ptr<void> ApriEsclusivo(const std::string& percorso, File::Nostro& esito) {
  // What stands there is looked at as itself before it is opened: under wine a link to a folder
  // shows only by its name.
  if (esito = File::FileSemplice(percorso); esito.Come == File::Esito::Collegamento || esito.Come == File::Esito::Estraneo) {
    return nullptr;
  }
  // No sharing at all, so a second opener fails for as long as this handle lives. Opened as
  // itself: a link put there is refused, never deleted through.
  UnicoHandle h(::CreateFileW(Elenco::Esteso(percorso).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h) {
    esito = {File::Esito::Fallito, percorso};
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION informazioni{};
  if (!::GetFileInformationByHandle(h.get(), &informazioni)) return nullptr;
  const bool rimando = (informazioni.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (rimando || (informazioni.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || informazioni.nNumberOfLinks > 1) {
    const File::Esito come = rimando ? File::Esito::Collegamento : File::Esito::Estraneo;
    esito = File::Rifiuto(percorso, come, false);
    return nullptr;
  }
  // Deleted once this handle closes, however the process ends; only now that it is known to be
  // a plain file of one name.
  FILE_DISPOSITION_INFO via{TRUE};
  if (!::SetFileInformationByHandle(h.get(), FileDispositionInfo, &via, sizeof via)) return nullptr;
  esito = {};
  return std::shared_ptr<void>(h.release(), [](void* aperto) { ::CloseHandle(aperto); });
}

}  // namespace torvin::Collaudo
