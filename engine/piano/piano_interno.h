#pragma once
// The plan between its three stages, each handing its result to the next: a request resolved into
// picks (risolvi.cpp, by its route's rules in rotte.cpp), the picks moved (muovi.cpp), and what
// came of them applied to the findings, the journal and the reply (applica.cpp).

#include "engine/cestino.h"
#include "engine/piano/piano.h"
#include "engine/registro.h"
#include "engine/verifica.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace torvin::Piano {

// Paths told apart by their exact name: a folder that tells letter case apart may hold both
// "a.bin" and "A.bin".
using InsiemeEsatto = std::unordered_set<std::string, HashTestoFn, std::equal_to<>>;

// Only a set of identical files is one copy of the same bytes at every path; other groups list
// what a kind gathers (a browser's caches, a program's data).
inline bool DiCopie(const Ritrovamento& r) { return r.Tipo.empty(); }

// What became of one pick.
enum class Fine {
  DaFare,
  Spostata,
  ConLaCartella,   // it lay inside a folder the request moved, and went with it
  Doppia,          // another pick names the same thing: planned once
  Fallita,         // the shell left it where it is
  Cambiata,        // not what the scan saw
  Sparita,         // nothing there any more
  Trattenuta,      // held with its set or its group, which stayed whole
  UltimaCopia,     // its set would have lost its last copy
  NonRegistrata,   // the journal could not take its line first: it stays where it is
};

struct Mossa {
  Verifica::Vista Vista;
  RitrovamentoPtr Ritrovamento;
  GruppoPtr Gruppo;  // null for a loose item
  std::int64_t Byte = 0;
  std::vector<std::size_t> Insiemi;     // the sets of identical files it touches
  std::optional<std::size_t> Cartella;  // the planned folder it lies in
  std::optional<std::size_t> Prima;     // a repeat: the pick that names the same thing first
};

// A set of identical files the request touches.
struct Insieme {
  GruppoPtr Gruppo;
  std::vector<Verifica::Vista> Copie;  // every copy, as the scan saw it
  // Per copy: the request reaches it (a pick, the same file as one, inside a planned folder, or
  // where that cannot be told): it is no copy that stays.
  std::vector<bool> Raggiunte;
  std::vector<std::optional<std::size_t>> DaMossa;  // the pick that reaches it, where one is known
  std::optional<std::string> Tenuta;  // the copy the request keeps, when it names one
};

struct Regole;

// What the user named, against the findings: the picks, each once, with the sets they touch and
// the planned folders they lie in.
struct Pianificato {
  const Regole* Via = nullptr;
  std::string Profilo;
  RitrovamentoPtr Duplicati;
  std::size_t Parti = 0;  // the parts the request named, each once
  std::vector<Mossa> Mosse;
  std::vector<Insieme> Insiemi;
  std::vector<std::string> Saltati;  // entries that name nothing, as sent
  Elencati Doppi;                    // namings of what another pick names already

  std::string Mostrato(const std::string& percorso) const;
};

// A request resolved: its plan, or the refusal that stopped it before anything was planned.
struct Risolto {
  Pianificato Piano;
  std::optional<Esito> Rifiutato;
};

Risolto Risolvi(Motore& motore, const Richiesta& richiesta);

// What moving the picks came to.
struct Mosso {
  std::vector<Fine> Fini;            // per pick
  std::vector<std::size_t> Turni;    // the picks whose turn came, in that order
  std::vector<Cestino::Spostato> Spostati;  // what the Recycle Bin took
  std::vector<std::string> Cambiati;  // display paths of the picks that changed, as found
  bool CartellaCambiata = false;      // a folder among them: a program may be using it
  Elencati TenuteCambiate;            // the copies to keep whose change held their sets
  std::optional<Rifiuto> NonRegistrato;  // why the journal could not take a line first
  // Refused whole before anything moved: its status and reason.
  std::optional<std::pair<int, Rifiuto>> Rifiutato;
};

// Each pick in turn, a folder before what it holds, the copy a set keeps looked at right before
// each move of the set, and each pick's journal line written right before its own move.
Mosso Muovi(const Pianificato& piano, Registro::Aperto& registro);
// The journal could not be opened: nothing moves, every pick is told as not moved, and why.
Mosso NienteMosso(const Pianificato& piano, Rifiuto perche);

// The journal's entry for what moved, the findings that lose what left its place, and the reply.
Esito Applica(Motore& motore, const Pianificato& piano, Mosso mosso, Registro::Aperto* registro);

// What a route's journal entry is made of.
struct DaRegistrare {
  const Pianificato& Piano;
  std::vector<std::size_t> Spostate;  // the picks that moved, in request order
  std::size_t Spostati = 0;           // what the Recycle Bin took
};

class Risoluzione;

// One route's rules, all in one place (rotte.cpp): what it names and resolves into picks, what
// stays whole, what leaves the findings, when nothing moved is a refusal, what the journal says.
// Every route moves only from a finding that `Spostabile` admits.
struct Regole {
  // Looks its findings up and resolves the request into picks; false: refused, nothing planned.
  bool (Risoluzione::*Risolvi)() = nullptr;
  bool TuttoONiente = false;    // its group goes whole or stays: all of it checked before any moves
  bool ViaIFalliti = false;     // what the shell could not move leaves the list too
  bool ViaIlGruppo = false;     // its group leaves the finding once all of it left
  bool NienteSeVuota = false;   // a request that plans nothing is refused as nothing to move
  bool NienteSeFermi = false;   // so is one where nothing left its place but its last copies kept
  std::string (*Azione)(const DaRegistrare&) = nullptr;
  std::int64_t (*Byte)(const DaRegistrare&) = nullptr;
};

const Regole& RegoleDi(Rotta via);

// Whether the user may move what the finding lists: a finding shown only lists nothing to move;
// a startup entry's one path is the command it starts (switched off, reversibly, by "/api/avvio"),
// and a program's paths are its installation and the registry key it came from.
bool Spostabile(const Ritrovamento& r);

}  // namespace torvin::Piano
