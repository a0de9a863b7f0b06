#pragma once
// Where a path's thing is, as the file system says it, whatever the path's spelling (a short 8.3
// name, a link or junction on the way, a doubled separator, "." and "..", another letter case):
// its identity and, where the volume gives none, its canonical long form. Each folder on a
// path's real way up is read once per request, however many paths share it.

#include "engine/base/elenco.h"
#include "engine/base/hash_testo.h"

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace torvin::Piano {

struct Luogo {
  Elenco::Identita Identita;
  std::optional<std::string> Canonico;  // read only where the identity is unknown

  // Whether anything tells where it is.
  bool Noto() const { return Identita.Nota() || Canonico.has_value(); }
};

class Luoghi {
 public:
  // The thing at the path, a link at its end as itself; `letta`: the identity a scan read there.
  Luogo Di(const std::string& percorso, const Elenco::Identita& letta = {});
  // The folders from the path's real parent up to its root, nearest first (each by its identity,
  // or its canonical form where the volume gives none); none when the parent cannot be resolved.
  std::optional<std::vector<const Luogo*>> Risalita(const std::string& percorso);

 private:
  std::unordered_map<std::string, std::optional<std::string>, HashTestoFn, std::equal_to<>> madri_;  // parent as spelled -> canonical
  std::unordered_map<std::string, Luogo, HashTestoFn, std::equal_to<>> cartelle_;  // canonical path -> the folder
};

// Planned things, found again by where they are.
template <class Valore>
class PerLuogo {
 public:
  void Metti(const Luogo& luogo, Valore valore) {
    if (luogo.Identita.Nota()) perIdentita_.try_emplace(luogo.Identita, valore);
    if (luogo.Canonico) perCanonico_.try_emplace(*luogo.Canonico, valore);
  }
  const Valore* Trova(const Luogo& luogo) const {
    if (luogo.Identita.Nota()) {
      if (const auto t = perIdentita_.find(luogo.Identita); t != perIdentita_.end()) return &t->second;
    }
    if (luogo.Canonico) {
      if (const auto t = perCanonico_.find(*luogo.Canonico); t != perCanonico_.end()) return &t->second;
    }
    return nullptr;
  }
  bool Vuoto() const { return perIdentita_.empty() && perCanonico_.empty(); }

 private:
  std::unordered_map<Elenco::Identita, Valore, Elenco::HashIdentita> perIdentita_;
  std::unordered_map<std::string, Valore, HashTestoFn, std::equal_to<>> perCanonico_;
};

}  // namespace torvin::Piano
