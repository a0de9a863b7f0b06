/*
 * Platform-independent pieces of the per-process user lookup. NomeNoto gives fixed names for the
 * three service identifiers and SenzaDominio strips the domain from an account. Mappa turns
 * enumeration records into a pid-to-name map, naming each distinct identifier only once through
 * the supplied callback.
 */
#include "tools/processi/utenti.h"

#include "engine/base/hash_testo.h"

#include <functional>
#include <unordered_map>

namespace torvin::Utenti {

std::optional<std::string> NomeNoto(std::string_view sid) {
  if (sid == "S-1-5-18") return "sistema";
  if (sid == "S-1-5-19") return "servizio locale";
  if (sid == "S-1-5-20") return "servizio di rete";
  return std::nullopt;
}

std::string SenzaDominio(std::string_view account) {
  const std::size_t barra = account.rfind('\\');
  // With no backslash the whole text is kept. Only the last backslash counts, so "A\B\c" gives
  // "c".
  return std::string(barra == std::string_view::npos ? account : account.substr(barra + 1));
}

std::map<int, std::string> Mappa(const std::vector<Record>& record,
                                 const std::function<std::string(const std::string& sid)>& nomeSid) {
  std::map<int, std::string> utenti;
  std::unordered_map<std::string, std::string, HashTestoFn, std::equal_to<>> nomi;  // also the identifiers that have no name
  for (const Record& r : record) {
    if (!r.Sid) {
      // Session 0 is where services run; a process there without an identifier is the system's.
      if (r.Sessione == 0) utenti[r.Pid] = "sistema";
      continue;
    }
    auto trovato = nomi.find(*r.Sid);
    // An empty name is cached too, so an identifier that cannot be named is asked only once, and
    // its processes get no entry.
    if (trovato == nomi.end()) trovato = nomi.emplace(*r.Sid, nomeSid(*r.Sid)).first;
    if (!trovato->second.empty()) utenti[r.Pid] = trovato->second;
  }
  return utenti;
}

}  // namespace torvin::Utenti
