// The scanner behind each scan section. A section missing here runs nothing and finds nothing.

#include "engine/camminata.h"
#include "engine/sezioni/duplicati.h"
#include "engine/sezioni/grandi.h"
#include "engine/motore.h"
#include "engine/sezioni/applicazioni.h"
#include "engine/sezioni/avvio.h"
#include "engine/sezioni/privacy.h"
#include "engine/sezioni/pulizia.h"
#include "engine/sezioni/residui.h"
#include "engine/sezioni/sviluppo.h"

namespace torvin {

Motore::Scanners Motore::ScannerDelProgramma() {
  Scanners scanners;
  // A folder a section cannot walk whole is not offered, and counts among its unreadable folders.
  scanners["sviluppo"] = [](Lavoro& l) { return Sviluppo::Scansiona(l.Avanzamento, l.Flag, &l.Cammino); };
  scanners["applicazioni"] = [](Lavoro& l) { return Scansione::Applicazioni(l.Avanzamento, l.Flag, &l.Cammino); };
  scanners["avvio"] = [](Lavoro&) { return Scansione::Avvio(); };
  scanners["pulizia"] = [](Lavoro& l) {
    // A cache inside a leftover folder is offered with the leftovers, not here.
    Pulizia::Sorgenti sorgenti;
    sorgenti.Cammino = &l.Cammino;
    sorgenti.Residui = [](const Annullamento& flag) {
      const Residui::Insieme cartelle = Residui::DaEvitare(flag);
      return std::vector<std::string>(cartelle.begin(), cartelle.end());
    };
    return Pulizia::Scansiona(l.Avanzamento, l.Flag, sorgenti);
  };
  scanners["privacy"] = [](Lavoro& l) { return Privacy::Scansiona(l.Avanzamento, l.Flag, Elenco::DelSistema, &l.Cammino); };
  scanners["duplicati"] = [](Lavoro& l) {
    return std::vector<RitrovamentoPtr>{Scansione::Duplicati(l.Cammino, Regole::Radici(), l.Avanzamento, l.Flag)};
  };
  scanners["grandi"] = [](Lavoro& l) {
    auto [recenti, vecchi] = Scansione::Grandi(l.Cammino, Regole::Radici(), l.Avanzamento, l.Flag);
    return std::vector<RitrovamentoPtr>{recenti, vecchi};
  };
  return scanners;
}

}  // namespace torvin
