#pragma once
// The one way a user's file moves to the Recycle Bin. Every route that moves what a scan found
// reads its body into a Richiesta, what the user named, and hands it here; the plan resolves it
// against the findings, refuses what is malformed, drops repeats, applies its rules to the
// request as a whole, checks each path right before its own move, moves, journals, and takes
// what left its place out of the findings.
//
// Rules for the request as a whole:
// - A finding, a group or a path named twice (under any spelling) is planned once: nothing is
//   checked or moved twice, and the repeat is told as such; a path inside a folder the request
//   also moves goes with that folder, whatever order names them, and is told as such.
// - Sameness and containment are what the file system says things are (their identities, or
//   where a volume gives none their canonical long form), never how their paths are spelled.
// - Every set of identical files the request touches (a copy it moves, a folder it moves that
//   holds a copy, a file that is a copy under another path) keeps a copy that the request does
//   not move and that is as the scan saw it, the kept one where the request names it; otherwise
//   nothing of that set moves ("ultima copia"). A set with a copy changed since the scan stays
//   whole: the copy to keep (one the request does not reach, or the kept one, also when gone) is
//   told as such. The copy that stays is looked at again right before each move of its set:
//   changed or gone, the rest of the set stays.
// - What is slow and is no check (the Recycle Bin's names) is done before the first check; each
//   path is checked right before its own move, a folder by a walk of its whole content.
// - Every pick is accounted for once: moved, failed, or in one of the reply's lists.

#include "engine/motore.h"
#include "engine/rifiuto.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace torvin::Piano {

// One entry of a mixed selection, as the route read it.
struct Scelta {
  enum class Cosa {
    Voci,    // every loose item of the finding
    Gruppo,  // a group's paths after its first, the first copy being the one kept
    Voce,    // one item, by its path
    Nulla,   // the entry names nothing the route can read (a member of another kind)
  };
  std::optional<std::string> Id;  // the finding; none when the entry has no "id" text
  Cosa Tipo = Cosa::Voci;
  int Gruppo = 0;
  std::optional<std::string> Percorso;  // Voce: the item's path, full or in display form; none: names no item
  std::string Nome;  // how the entry is listed among the skipped when it names nothing of the finding
  // Gruppo: the group's paths as the page showed them (display form, in order), when it says.
  std::optional<std::vector<std::string>> Visti;
};

enum class Rotta {
  Categoria,   // "/api/trash": every item of one finding
  Selezione,   // "/api/trash_sel": a mixed selection
  Gruppo,      // "/api/trash_group": every path of one group, whole or not at all
  Tieni,       // "/api/keep": a set of identical files but its kept copy
  TieniTutti,  // "/api/keep_all": every set but its first copy
  Copie,       // "/api/dup_scarta": chosen copies of one set, whole or not at all
};

// What the user named in one request.
struct Richiesta {
  Rotta Via = Rotta::Categoria;
  std::string Id;              // Categoria, Gruppo, Copie: the finding
  std::optional<int> Gruppo;   // Gruppo, Tieni, Copie: the group's index
  std::optional<int> Tenuta;   // Tieni: the index of the copy kept
  std::vector<std::string> Copie;  // Copie: the chosen copies, full paths or display forms
  std::vector<Scelta> Selezione;   // Selezione
  // Gruppo, Tieni, Copie: the group's paths as the page showed them, when it says: a group that
  // now holds others is another set than the one the user looked at.
  std::optional<std::vector<std::string>> Visti;
};

// Whether the group holds the paths the page showed, in their display form and order. The
// caller holds the coordinator's lock.
bool ComeVisto(const Gruppo& gruppo, const std::vector<std::string>& visti, const std::string& profilo);

// A list of a reply that names at most its first few, with its whole count.
struct Elencati {
  static constexpr std::size_t Primi = 8;
  std::vector<std::string> Voci;
  std::int64_t Totale = 0;
  void Aggiungi(std::string voce) {
    if (Voci.size() < Primi) Voci.push_back(std::move(voce));
    ++Totale;
  }
  bool Vuoto() const { return Totale == 0; }
};

// What came of it, for the route to word. Lists hold display paths, in request order, whole.
struct Esito {
  int Stato = 200;
  std::string Errore;  // not empty: the request was refused and nothing moved
  std::optional<Rifiuto> Perche;  // that refusal, with its code
  std::int64_t Spostati = 0;
  std::int64_t Falliti = 0;
  std::vector<std::string> Saltati;      // Selezione: entries that name nothing, as sent
  std::vector<std::string> Cambiati;     // changed since the scan: left where they are
  std::vector<std::string> Spariti;      // gone since the scan
  std::vector<std::string> UltimaCopia;  // kept back: their set would have lost its last copy
  bool CartellaCambiata = false;         // a folder among the changed: a program may be using it
  Elencati ConLaCartella;  // went with a folder the same request moved
  Elencati Doppi;          // named again, under this or another spelling: planned once
  // Sets held back because the copy to keep changed or is gone: that copy, once per set.
  Elencati TenutaCambiata;
  // Picks held back as they were: their set of identical files stayed whole for a copy that
  // changed (the copy to keep, or another pick of the set), or their group goes whole or not at
  // all and another of its paths changed.
  Elencati Trattenuti;
  // The journal could not take a line of this request: why, with the journal's code. Each move's
  // line goes to the request's side file before the move, and a pick whose line could not be
  // written stays where it is, with every pick after it (NonSpostati); the moves done are all in
  // the side file. InAttesa: their entry could not be written either; the next start lists them.
  std::optional<Rifiuto> NonRegistrato;
  Elencati NonSpostati;
  bool InAttesa = false;
};

// Runs the request over the coordinator's findings.
Esito Esegui(Motore& motore, const Richiesta& richiesta);

// What a benchmark or a test may watch of a plan as it runs: each path as its check begins, once
// its journal line is written (right before its move), and as its move ends. Put in place with
// Sostituzione<Osservatore> (engine/base/sostituibile.h).
struct Osservatore {
  std::function<void(const std::string& percorso)> Controllo;
  std::function<void(const std::string& percorso)> Spostato;
  std::function<void(const std::string& percorso)> Annotato;
};

}  // namespace torvin::Piano
