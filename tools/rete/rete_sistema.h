#pragma once
// What Rete asks of the system, one function per question; rete_win.cpp answers on Windows,
// rete_posix.cpp from a stand-in machine laid out under $TORVIN_MACCHINA.

#include "tools/rete/rete.h"

#include <optional>
#include <string>
#include <vector>

namespace torvin::Rete::Sistema {

// The raw buffer of one table; none when it cannot be read.
std::optional<std::string> LeggiTabella(Tabella tabella);
// The network interfaces in the system's order; none when the list cannot be read.
std::optional<std::vector<Interfaccia>> Interfacce();
// Bytes received and sent through an interface.
std::optional<std::pair<std::uint64_t, std::uint64_t>> Contatori(const Interfaccia& interfaccia);

}  // namespace torvin::Rete::Sistema
