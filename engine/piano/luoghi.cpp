/*
 * Resolves a path to where its thing lies, by identity or else canonical form, and lists the
 * folders above it; each parent spelling is canonicalized once and each canonical folder is read
 * once, both cached across calls.
 */
#include "engine/piano/luoghi.h"

#include "engine/base/canonico.h"
#include "engine/base/percorsi.h"

namespace torvin::Piano {

Luogo Luoghi::Di(const std::string& percorso, const Elenco::Identita& letta) {
  Luogo luogo{letta.Nota() ? letta : Elenco::IdentitaDi(percorso)};
  // The canonical form is read only when neither the scan nor the file system gave an identity.
  if (!luogo.Identita.Nota()) luogo.Canonico = Elenco::Canonico(percorso);
  return luogo;
}

std::optional<std::vector<const Luogo*>> Luoghi::Risalita(const std::string& percorso) {
  std::vector<const Luogo*> su;
  const std::string madre = Percorsi::Madre(percorso);
  // A path with no parent yields an empty list, not nullopt.
  if (madre.empty()) return su;
  auto [madreReale, nuova] = madri_.try_emplace(madre);
  // A failed result is cached too, so an unresolvable parent returns nullopt again without another
  // read.
  if (nuova) madreReale->second = Elenco::Canonico(madre);
  const std::optional<std::string>& reale = madreReale->second;
  if (!reale) return std::nullopt;
  for (std::string q = *reale; !q.empty(); q = Percorsi::Madre(q)) {
    auto [posto, nuovo] = cartelle_.try_emplace(q);
    if (nuovo) {
      // A canonical path has no link on the way: its folders are what the path lies in.
      posto->second.Identita = Elenco::IdentitaDi(q, true);
      posto->second.Canonico = q;
    }
    su.push_back(&posto->second);
  }
  return su;
}

}  // namespace torvin::Piano
