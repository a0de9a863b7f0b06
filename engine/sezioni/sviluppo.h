#pragma once
// The developer-cache section: one finding per developer tool whose cache folders exist, listing
// each top-level entry of those folders with its measured size.

#include "engine/annullamento.h"
#include "engine/camminata.h"
#include "engine/ritrovamento.h"

#include <functional>
#include <string>
#include <vector>

namespace torvin::Sviluppo {

struct Categoria {
  std::string Id;
  std::string Nome;
  std::string Nota;
  std::vector<std::string> Dove;  // candidate folders, full paths, in order

  friend bool operator==(const Categoria&, const Categoria&) = default;
};

// The eleven categories, texts in the current language, folders from the current environment.
std::vector<Categoria> Categorie();

// One "delete" finding per category with at least one existing folder, in category order. An
// entry left out because it cannot be walked whole is counted in `cammino`'s unreadable folders.
std::vector<RitrovamentoPtr> Scansiona(const std::function<void(const std::string&)>& avanzamento,
                                       const Annullamento& flag, Camminata* cammino = nullptr);

// Whether the path is a developer cache folder, lies inside one, or contains one.
bool Riguarda(const std::string& percorso);

}  // namespace torvin::Sviluppo
