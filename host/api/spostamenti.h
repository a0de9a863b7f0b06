#pragma once
// What every route that moves found paths to the Recycle Bin shares: what the scan saw of them,
// checked against the disk first, and how a change since the scan is told to the page.

#include "engine/base/json.h"
#include "engine/ritrovamento.h"
#include "engine/verifica.h"
#include "host/api/api.h"

#include <string>
#include <vector>

namespace torvin::Spostamenti {

// Only a set of identical files is one copy of the same bytes at every path; other groups list
// what a kind gathers (a browser's caches, a program's data).
bool DiCopie(const Ritrovamento& r);

// What the scan saw of each of the finding's items. The caller holds the coordinator's lock.
std::vector<Verifica::Vista> Viste(const Ritrovamento& r);

// What the scan saw of each of the group's paths, in order: the section's record of that very
// path; else, in a set of identical files, a file of the set's size; else the path alone. The
// caller holds the coordinator's lock.
std::vector<Verifica::Vista> VisteDelGruppo(const Ritrovamento& r, const Gruppo& gruppo);

// Of what the scan saw of a group's paths, what a move of `via` rests on: every copy of a set of
// identical files, those that stay included (each must still be what the scan found identical);
// of another kind's group, the paths in `via` only.
std::vector<Verifica::Vista> DaVerificare(std::vector<Verifica::Vista> viste, bool copie,
                                          const std::vector<std::string>& via);

// Of what the scan saw, the display forms of those that changed since.
std::vector<std::string> Cambiati(const std::vector<Verifica::Vista>& viste, const std::vector<Verifica::Stato>& stati,
                                  const std::string& profilo);
// The same, checking them now.
std::vector<std::string> Cambiati(const std::vector<Verifica::Vista>& viste, const std::string& profilo);

// What was left where it is because it changed since the scan, and why, for the page.
void AggiungiCambiati(Json& risposta, const std::vector<std::string>& cambiati);
// A move refused whole, because what it would move changed since the scan: 409.
Risposta SoloCambiati(const std::vector<std::string>& cambiati);

}  // namespace torvin::Spostamenti
