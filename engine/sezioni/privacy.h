#pragma once
// The privacy section: per browser profile its cache folders and its history, cookie and
// form-data files, and the shortcut files of the recent-document lists. Nothing here reads a
// browser's files: they are found and measured. A link or junction is never followed, so
// nothing behind one is counted or offered.

#include "engine/annullamento.h"
#include "engine/base/elenco.h"
#include "engine/camminata.h"
#include "engine/ritrovamento.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace torvin::Browser {

struct Profilo {
  std::string Nome;        // display name
  std::string Cartella;    // full path of the profile folder
  std::string Eseguibile;  // full path of the browser's program; empty when none was found

  friend bool operator==(const Profilo&, const Profilo&) = default;
  friend std::ostream& operator<<(std::ostream& o, const Profilo& p) {
    return o << "Profilo { Nome = " << p.Nome << ", Cartella = " << p.Cartella << ", Eseguibile = " << p.Eseguibile << " }";
  }
};

// The profiles of the five Chromium-family browsers (local root before roaming root, each root's
// "Default" and "Profile N" folders in listing order, then the root itself when it is a profile)
// and then Firefox's.
std::vector<Profilo> Profili(const Elenco::Funzione& elenco = Elenco::DelSistema);

// The first of the relative program paths that exists as a file in Program Files, Program Files
// (x86) or the local application data, in that order; "" when none does.
std::string TrovaEseguibile(const std::vector<std::string>& relativi, const Elenco::Funzione& elenco = Elenco::DelSistema);

// The names sought in each profile folder, in their fixed order ("/" stands for a subfolder).
const std::vector<std::string>& NomiCache();
const std::vector<std::string>& NomiPrivacy();

}  // namespace torvin::Browser

namespace torvin::Privacy {

// Three findings in this order: "browser-cache" and "browser-privacy" (one group per profile
// with anything found) and "recent-items". A folder left out because it cannot be walked whole
// is counted in `cammino`'s unreadable folders.
std::vector<RitrovamentoPtr> Scansiona(const std::function<void(const std::string&)>& avanzamento,
                                       const Annullamento& flag, const Elenco::Funzione& elenco = Elenco::DelSistema,
                                       Camminata* cammino = nullptr);

}  // namespace torvin::Privacy
