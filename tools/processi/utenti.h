#pragma once
// The user every running process of every session runs as: a short account name, or an Italian
// word for the service accounts. One enumeration and one account lookup per distinct identifier
// per call; nothing is kept between calls.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvin::Utenti {

// Process id -> user name; a process without a known user has no entry.
std::map<int, std::string> PerPid();

// The name of a security identifier ("S-1-5-18" -> "sistema"); "" when it cannot be translated.
std::string NomeSid(std::string_view sid);

// ---- the pieces, for the platform halves and for tests ----

// One process record of the enumeration.
struct Record {
  std::uint32_t Sessione = 0;
  int Pid = 0;
  std::optional<std::string> Sid;  // upper-case text form; none when the record carries none
};

// The service accounts' names, or none for any other identifier.
std::optional<std::string> NomeNoto(std::string_view sid);
// "DOMINIO\utente" -> "utente".
std::string SenzaDominio(std::string_view account);

// The map over the records in order, each distinct identifier named once through `nomeSid`.
std::map<int, std::string> Mappa(const std::vector<Record>& record,
                                 const std::function<std::string(const std::string& sid)>& nomeSid);

}  // namespace torvin::Utenti
