#include "engine/base/file.h"
#include "host/finestra/finestra_win.h"

#include <utility>

namespace torvin {

void Finestra::AvviaSonda() {
  // Every completed navigation calls this, a refused one or a reload too: the probe runs once.
  const auto sonda = std::exchange(sonda_, std::nullopt);
  if (!sonda) return;
  const Sonda::Ospite ospite{
      [this](int millisecondi, std::function<void()> poi) { Attendi(millisecondi, std::move(poi)); },
      [this](const std::string& script, std::function<void(const EsitoScript&)> poi) {
        EseguiScript(script, std::move(poi));
      }};
  Sonda::Avvia(ospite, servizi_.TempiSonda, sonda->Codice,
               [this, viva = viva_, uscita = sonda->Uscita](const std::string& testo) {
                 if (!*viva) return;
                 File::Scrivi(uscita, std::string(File::Bom) + testo);  // an unwritable file is not reported
                 ::PostMessageW(hwnd_.load(), WM_CLOSE, 0, 0);
               });
}

}  // namespace torvin
