// The native stand-in: the tables and adapters of the stand-in machine.

#include "tools/rete/rete_sistema.h"

#include "tools/processi/macchina_finta_posix.h"

namespace torvin::Rete::Sistema {

// Any value other than Tcp4 and Tcp6 reads udp4.bin, so Udp4 falls into the last branch.
std::optional<std::string> LeggiTabella(Tabella tabella) {
  return MacchinaFinta::LeggiByte(tabella == Tabella::Tcp4 ? "tcp4.bin" : tabella == Tabella::Tcp6 ? "tcp6.bin" : "udp4.bin");
}

std::optional<std::vector<Interfaccia>> Interfacce() {
  const auto documento = MacchinaFinta::LeggiJson("schede.json");
  // A missing file, a missing "schede" key or a non-array value all give none rather than an empty
  // list.
  if (!documento || !documento->contains("schede") || !(*documento)["schede"].is_array()) return std::nullopt;
  std::vector<Interfaccia> interfacce;
  std::uint32_t indice = 0;
  for (const Json& s : (*documento)["schede"]) {
    // The counter advances before the object check, so Indice is the 1-based position in the
    // array, skipped entries included; Contatori relies on this to find the same entry at Indice -
    // 1. For example, the third element gets Indice 3 even when the second is not an object.
    ++indice;
    if (!s.is_object()) continue;
    Interfaccia i;
    i.Nome = s.value("nome", "");
    i.Descrizione = s.value("descrizione", "");
    i.Attiva = s.value("attiva", false);
    // An absent "tipo" gives 6, which is neither 24 (loopback) nor 131 (tunnel).
    i.Tipo = s.value("tipo", 6u);
    i.IndirizzoFisico = s.value("fisico", false);
    i.Gateway = s.value("gateway", false);
    i.Ipv4 = s.value("ipv4", "");
    i.Indice = indice;
    interfacce.push_back(std::move(i));
  }
  return interfacce;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> Contatori(const Interfaccia& interfaccia) {
  // The file is read again on each call, so the counters match the file as it is at that moment.
  const auto documento = MacchinaFinta::LeggiJson("schede.json");
  if (!documento || !documento->contains("schede") || !(*documento)["schede"].is_array()) return std::nullopt;
  const Json& schede = (*documento)["schede"];
  // Indice 0 or a position past the end, as happens when the file shrank after Interfacce, gives
  // none.
  if (interfaccia.Indice == 0 || interfaccia.Indice > schede.size()) return std::nullopt;
  const Json& s = schede[interfaccia.Indice - 1];
  // Only "ricevuti" is required; a missing "inviati" counts as 0 sent.
  if (!s.is_object() || !s.contains("ricevuti")) return std::nullopt;
  return std::pair{s.value("ricevuti", std::uint64_t{0}), s.value("inviati", std::uint64_t{0})};
}

}  // namespace torvin::Rete::Sistema
