#pragma once
// The area functions of the self-test, one per area, grouped by what they check.

#include "engine/base/json.h"

#include <string>
#include <vector>

namespace torvin::Collaudo {

// Engine: files, sizes and the Recycle Bin.
void Duplicati(const std::string& cartellaProva);
void Grandi(const std::string& cartellaProva);
void Cestino();
void Peso(const std::string& cartellaProva);
void Percorsi();
void Conti();
// Engine: the cleaning, privacy and developer-cache sections on this machine's profile.
void Pulizia();
void Privacy();
void Sviluppo();

// Engine: installed programs, leftovers and Store apps on this machine and on made-up folders.
void Programmi();
void Residui(const std::string& cartellaProva);
void Store();

// Host: the splitting of uninstall command lines.
void Disinstallatore();

// System tools: processes, their users, network connections and named IP ranges.
void Processi();
void Utenti();
void Rete();
void Intervalli();

// System tools: the icon of a program file, the startup entries, the firewall.
void Icone();
void Avvio();
void Firewall();

// System tools: maintenance actions, tweaks (one switched and back), battery readings.
void Manutenzione();
void Regolazioni();
void Batteria();

// Host: the language choice and the text table.
void Lingua();

// Host: updates. Area 20 serves its feeds on `porta` of 127.0.0.1 (the tests pass 0: any free one).
inline constexpr int PortaDelCanaleFinto = 8749;
void Aggiornamenti(int porta = PortaDelCanaleFinto);
void CanaleFinto(int porta = PortaDelCanaleFinto);
// Area 21.
void Firma(const std::string& cartellaProva);
// The built-in signed sample feed, parsed afresh on every call.
Json FeedDiProva();

// How each change the areas record is put back, at the end of its area or at the next start after
// a killed run; true when it is back.
bool RimettiCanale(const Json& voce);
bool RimettiFileLingua(const Json& voce);
bool RimettiNpm(const Json& voce);
bool RimettiAvvio(const Json& voce);
bool RimettiRegolazione(const Json& voce);
bool RimettiFirewall();
// `detti`: what it removed that the report names (a Recycle Bin record left without its item).
bool RimettiCestino(const Json& voce, std::vector<std::string>& detti);
// What a killed run could have left in the npm cache without a record: the area's folder, when it
// is ours (marked, or empty). True when nothing of ours is there.
bool SpazzaNpm();

}  // namespace torvin::Collaudo
