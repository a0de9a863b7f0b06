#pragma once
// The plan between its three stages: resolving a request into picks (risolvi.cpp), executing them
// (esegui.cpp), and applying what came of them to the findings, the journal and the reply
// (applica.cpp).

#include "engine/cestino.h"
#include "engine/piano/luoghi.h"
#include "engine/piano/piano.h"
#include "engine/registro.h"
#include "engine/verifica.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace torvin::Piano {

// What became of one pick.
enum class Fine {
  DaFare,
  Spostata,
  ConLaCartella,   // it lay inside a folder the request moved, and went with it
  Doppia,          // another pick names the same thing: planned once
  Fallita,         // the shell left it where it is
  Cambiata,        // not what the scan saw
  Sparita,         // nothing there any more
  Trattenuta,      // its set's copy to keep changed or is gone
  UltimaCopia,     // its set would have lost its last copy
  NonRegistrata,   // the journal could not take its line first: it stays where it is
};

struct Mossa {
  Verifica::Vista Vista;
  RitrovamentoPtr Ritrovamento;
  GruppoPtr Gruppo;  // null for a loose item
  std::int64_t Byte = 0;
  std::size_t Parte = 0;             // the named part that planned it
  std::vector<std::size_t> Insiemi;  // the sets of identical files it touches
  std::optional<std::size_t> Cartella;  // the planned folder it lies in
  Fine Esito = Fine::DaFare;
  std::optional<std::size_t> Prima;  // Doppia: the pick it repeats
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
  // Cambiata: a copy it picks changed since the scan.
  enum class Giudizio { DaFare, Resta, UltimaCopia, TenutaCambiata, Cambiata };
  Giudizio Come = Giudizio::DaFare;
  std::optional<std::size_t> Superstite;  // the copy that stays
  Elenco::Identita SuperstiteOra;         // its identity as read when it was chosen
};

struct Pianificato {
  Rotta Via = Rotta::Categoria;
  std::string Profilo;
  RitrovamentoPtr Duplicati;
  bool TuttoONiente = false;  // a group that goes whole or stays
  std::size_t Parti = 0;
  std::vector<Mossa> Mosse;
  std::vector<Insieme> Insiemi;
  Luoghi Dove;
  Esito Resoconto;  // the reply as it grows: skipped entries and repeats while resolving, refusals

  bool Rifiutato() const { return !Resoconto.Errore.empty(); }
  std::string Mostrato(const std::string& percorso) const;
  // A pick that changed since the scan, told once.
  void Cambiato(const Verifica::Vista& vista);

 private:
  std::unordered_set<std::string, HashTestoFn, std::equal_to<>> cambiati_;
};

// What the user named, against the findings: the picks, each once, with the sets they touch and
// the planned folders they lie in. A refusal leaves the Resoconto's error and no picks.
Pianificato Risolvi(Motore& motore, const Richiesta& richiesta);

class Applicazione;

// Each pick in turn, a folder before what it holds, the copy a set keeps looked at right before
// each move of the set; what each became goes to `applica` right after it.
// A refusal before anything moves leaves the Resoconto's error. Gives what the Recycle Bin took.
std::vector<Cestino::Spostato> Esegui(Pianificato& piano, Applicazione& applica);

// The findings, the journal and the reply. Every contact of the plan with the journal is here.
class Applicazione {
 public:
  Applicazione(Motore& motore, Pianificato& piano) : motore_(motore), piano_(piano) {}
  // The journal is opened before anything moves: nothing moves that it could not record. False,
  // with every pick told as not moved and why, when it cannot be.
  bool Apri();
  // Right before a pick's move, once its checks passed: its line on the request's record. False
  // when the journal could not take it: then neither it nor any pick after it moves.
  bool Prima(std::size_t mossa, const Elenco::Identita& cartella);
  // Right after a pick's turn.
  void Dopo(std::size_t mossa);
  // The moves done: the journal entry, the findings and the reply.
  Esito Chiudi(std::vector<Cestino::Spostato> spostati);

 private:
  void Registra(const std::vector<Cestino::Spostato>& spostati);
  void NonRegistrato();
  void Riordina();
  Esito Concludi();

  Motore& motore_;
  Pianificato& piano_;
  std::optional<Registro::Aperto> registro_;
};

}  // namespace torvin::Piano
