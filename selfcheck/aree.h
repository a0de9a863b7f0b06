#pragma once
// The area functions of the self-test, one per area, grouped by what they check.

#include <string>

namespace torvin::Collaudo {

// Engine: files, sizes and the Recycle Bin.
void Duplicati(const std::string& cartellaProva);
void Grandi(const std::string& cartellaProva);
void Cestino();
void Peso(const std::string& cartellaProva);
void Percorsi();
void Conti();

// System tools: processes, their users, network connections and named IP ranges.
void Processi();
void Utenti();
void Rete();
void Intervalli();
// System tools: the icon of a program file, the startup entries, the firewall.
void Icone();
void Avvio();
void Firewall();

// Host: the language choice and the text table.
void Lingua();

}  // namespace torvin::Collaudo
