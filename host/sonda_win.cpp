#include "engine/file.h"
#include "host/finestra_win.h"

namespace torvin {

void Finestra::AvviaSonda() {
  if (!codiceSonda_ || !uscitaSonda_) return;
  const Sonda::Ospite ospite{
      [this](int millisecondi, std::function<void()> poi) { Attendi(millisecondi, std::move(poi)); },
      [this](const std::string& script, std::function<void(const EsitoScript&)> poi) {
        EseguiScript(script, std::move(poi));
      }};
  Sonda::Avvia(ospite, servizi_.TempiSonda, *codiceSonda_, [this, viva = viva_](const std::string& testo) {
    if (!*viva) return;
    File::Scrivi(*uscitaSonda_, std::string(File::Bom) + testo);  // an unwritable file is not reported
    ::PostMessageW(hwnd_.load(), WM_CLOSE, 0, 0);
  });
}

}  // namespace torvin
