// The native stand-in: sessions and identifiers of the stand-in machine's processes, and its
// accounts ("conti").

#include "tools/processi/utenti.h"

#include "tools/processi/macchina_finta_posix.h"

namespace torvin::Utenti {

std::map<int, std::string> PerPid() {
  const auto documento = MacchinaFinta::LeggiJson("processi.json");
  // A missing file, or a "processi" member that is not an array, gives an empty map, the same as
  // no known users.
  if (!documento || !documento->contains("processi") || !(*documento)["processi"].is_array()) return {};
  std::vector<Record> record;
  for (const Json& p : (*documento)["processi"]) {
    if (!p.is_object()) continue;
    Record r;
    r.Pid = p.value("pid", 0);
    r.Sessione = p.value("sessione", 0u);
    // A record without a text "sid" stays without identifier, so Mappa names it "sistema" only
    // when its session is 0.
    if (auto sid = MembroTesto(p, "sid")) r.Sid = std::move(sid);
    record.push_back(std::move(r));
  }
  return Mappa(record, [](const std::string& sid) { return NomeSid(sid); });
}

std::string NomeSid(std::string_view sid) {
  // The three service identifiers are answered before the file is read, so "conti" cannot rename
  // them.
  if (auto noto = NomeNoto(sid)) return *noto;
  const auto documento = MacchinaFinta::LeggiJson("processi.json");
  if (!documento || !documento->contains("conti") || !(*documento)["conti"].is_object()) return {};
  // The identifier text is the key exactly as given. A missing account gives "", which Mappa turns
  // into no entry.
  const auto account = MembroTesto((*documento)["conti"], sid);
  return account ? SenzaDominio(*account) : std::string();
}

}  // namespace torvin::Utenti
