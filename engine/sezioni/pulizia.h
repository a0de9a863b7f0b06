#pragma once
// The general cleaning section: old entries of the temporary folder, old program caches, old
// installers at the top of the download folders, crash dumps and error reports, and the system
// folders that only Windows can clean (reported, never moved).

#include "engine/annullamento.h"
#include "engine/base/elenco.h"
#include "engine/camminata.h"
#include "engine/ritrovamento.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace torvin::Pulizia {

// Items below this size are left out of the cache, installer and system findings.
inline constexpr std::int64_t Soglia = 524288;

// What the section reads besides the environment and the settings; tests put stand-ins here.
struct Sorgenti {
  Elenco::Funzione Elenco = Elenco::DelSistema;
  // The leftover candidate folders (full paths): a cache inside one belongs to the leftovers.
  std::function<std::vector<std::string>(const Annullamento&)> Residui;
  // Whether a folder is, holds or lies inside a developer cache, which has its own section.
  std::function<bool(const std::string&)> Sviluppo;
  // The section's walk, which counts the folders that kept an entry from being offered.
  Camminata* Cammino = nullptr;
};

// The five findings, always all five and in this order: "temp-utente", "cache-app",
// "installer-vecchi", "rapporti-errore", "spazio-sistema".
std::vector<RitrovamentoPtr> Scansiona(const std::function<void(const std::string&)>& avanzamento,
                                       const Annullamento& flag, const Sorgenti& sorgenti = {});

// The six cache folder names, the application-data folders never searched, the installer
// extensions (with the dot); all matched ignoring case.
bool NomeCache(std::string_view nome);
bool CartellaEsclusa(std::string_view nome);
bool EstensioneInstaller(std::string_view estensione);

}  // namespace torvin::Pulizia
