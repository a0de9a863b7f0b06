#pragma once
// Data folders left behind by removed programs: a direct subfolder of the roaming or local
// application data whose name matches no installed program, that is no well-known system or
// vendor folder, and that nobody has written to for a number of days. Nothing records which
// program made a folder, so the match is by name only.
//
// The matching is plain logic over Programma records and folder listings, callable on its own:
// the general cleaning section asks DaEvitare once per scan, then Dentro for each cache folder it
// would offer, and leaves out the ones inside a leftover.

#include "engine/annullamento.h"
#include "engine/base/elenco.h"
#include "engine/camminata.h"
#include "engine/ritrovamento.h"
#include "engine/sezioni/programmi.h"
#include "engine/base/unicode.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace torvin::Residui {

using Insieme = std::set<std::string, MinoreIC>;

// A folder that passed every test but the size floor.
struct Candidato {
  std::string Percorso;
  std::int64_t Ultima = 0;  // its newest write time, local wall-clock time in 100 ns units since 1970
  Elenco::Voce Voce;        // as its parent's listing gave it
  Elenco::Identita Madre;   // the identity of that parent
};

// The 132 folder names never reported, whatever their age.
const Insieme& CartelleNote();

// The folders searched, in order: the roaming, then the local application data.
std::vector<std::string> Contenitori();

// The letters and digits of a name, lower-cased: "Visual Studio Code 2022" -> "visualstudiocode2022".
std::string Normalizza(std::string_view testo);
// What the installed programs are called: names, publishers, folder names, first words, each
// normalised and at least 3 characters long.
std::set<std::string> Gettoni(const std::vector<Programma>& programmi);
// Whether a folder name belongs to an installed program: equal to a token, or one begins with
// the other when the shorter has at least 4 characters.
bool Somiglia(std::string_view nome, const std::set<std::string>& gettoni);
// Whether the path lies inside the user's profile folder.
bool NelProfilo(const std::string& percorso);
// The newest write time among the folder's own (given by its parent's listing) and that of its
// first 4000 files, at any depth; folders that cannot be listed are passed over.
std::int64_t UltimaModifica(const std::string& cartella, std::uint64_t scritturaPropria, const Annullamento& flag,
                            const Elenco::Funzione& elenco = Elenco::DelSistema);

// The candidates among the direct subfolders of `cartelle`, in the order found.
std::vector<Candidato> Trova(const std::vector<Programma>& programmi, const std::vector<std::string>& cartelle,
                             const Annullamento& flag, const Elenco::Funzione& elenco = Elenco::DelSistema);

// The finding "app-leftovers": the candidates of at least 5 MiB, largest first, one group each.
// A candidate left out because it cannot be walked whole is counted in `cammino`'s unreadable
// folders.
RitrovamentoPtr Scansiona(const std::vector<Programma>& programmi, const std::vector<std::string>& cartelle,
                          const std::function<void(const std::string&)>& avanzamento, const Annullamento& flag,
                          const Elenco::Funzione& elenco = Elenco::DelSistema, Camminata* cammino = nullptr);

// Every candidate of this machine, whatever its size, without trailing separators: what the
// cleaning section must not offer. Reads the programs without measuring anything.
Insieme DaEvitare(const Annullamento& flag);

// Whether the path is a member of the set or lies inside one.
bool Dentro(const Insieme& insieme, const std::string& percorso);

}  // namespace torvin::Residui
