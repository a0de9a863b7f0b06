#include "engine/base/file.h"
#include "host/finestra/finestra_win.h"

#include <utility>

namespace torvin {

void Finestra::AvviaSonda() {
  // Every successful load of the page calls this: a page reloaded by the probe's own script runs
  // it again, and the later run is the one that answers.
  if (!sonda_) return;
  if (!giriSonda_) {
    const Sonda::Ospite ospite{
        [this](int millisecondi, std::function<void()> poi) { Attendi(millisecondi, std::move(poi)); },
        [this](const std::string& script, std::function<void(const EsitoScript&)> poi) {
          EseguiScript(script, std::move(poi));
        }};
    giriSonda_ = std::make_unique<Sonda::Giri>(
        ospite, servizi_.TempiSonda, sonda_->Codice, [this, viva = viva_, uscita = sonda_->Uscita](const std::string& testo) {
          if (!*viva) return;
          File::Scrivi(uscita, std::string(File::Bom) + testo);  // an unwritable file is not reported
          ::PostMessageW(hwnd_.load(), WM_CLOSE, 0, 0);
        });
  }
  giriSonda_->PaginaCaricata();
}

}  // namespace torvin
