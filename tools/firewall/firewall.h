#pragma once
// The Windows firewall per program. Reading takes one snapshot through the firewall's COM
// interfaces: the three network profiles, and every program that has rules with its rules
// counted and a display name. Changing never goes through COM: the requested changes become
// netsh commands in one elevated batch, so the user approves once for the whole list.
//
// The rules the program creates carry the name prefix `Marchio`; "rimuovi" removes only those.

#include "engine/rifiuto.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace torvin {

struct ProfiloFirewall {
  std::string Nome;              // "dominio", "privato" or "pubblico"
  std::int32_t Tipo = 0;         // its bit: 1, 2 or 4
  bool Acceso = false;           // the firewall is on for it
  bool InUso = false;            // among the profiles in use now
  bool BloccaTutto = false;      // all inbound traffic blocked
  bool EntrataBloccata = false;  // default inbound action is block
  bool UscitaBloccata = false;   // default outbound action is block
};

// One program with at least one rule. Entrata + Uscita = Consentite + Bloccate = Totale.
struct ProgrammaFirewall {
  std::string Percorso;  // the normalised application path; the grouping key
  std::string Nome;      // display name
  std::int32_t Entrata = 0;
  std::int32_t Uscita = 0;      // outbound, or direction unreadable
  std::int32_t Consentite = 0;
  std::int32_t Bloccate = 0;    // block, or action unreadable
  std::int32_t Attive = 0;
  std::int32_t Totale = 0;
  std::int32_t Nostre = 0;      // rules named with Marchio
  bool NomeDaNostra = false;    // named while only the program's own rules had been seen
};

struct StatoFirewall {
  std::string Errore;  // why the read stopped; empty when it ran to its end
  std::vector<ProfiloFirewall> Profili;
  std::vector<ProgrammaFirewall> Programmi;
  bool Ok = false;
};

namespace Firewall {

// "Torvin", a space and an em dash: 8 characters.
inline constexpr std::string_view Marchio = "Torvin \xE2\x80\x94";

struct RigaProfilo {
  std::string_view Nome;   // the page's word
  std::int32_t Tipo;       // NET_FW_PROFILE2_DOMAIN, _PRIVATE, _PUBLIC
  std::string_view Netsh;  // netsh's word
};
inline constexpr RigaProfilo TabellaProfili[] = {
    {"dominio", 1, "domain"},
    {"privato", 2, "private"},
    {"pubblico", 4, "public"},
};

// Never throws: a failure ends up in StatoFirewall::Errore.
StatoFirewall Leggi();

// Whether a rule is one the program made: its name begins with Marchio, exact case.
bool ENostra(std::string_view nomeRegola);
// %NAME% expanded; then, when the text starts or ends with a double quote, every double quote
// at both ends removed. No case folding, no full-path resolution.
std::string NormalizzaPercorso(std::string_view applicazione);
// The display name a rule gives its program: the rule name up to " (" (when that comes after at
// least 3 characters), or the program's file name when the rule name is empty or an unresolved
// resource ("@{…", "ms-resource:…").
std::string NomeDaRegola(std::string_view nomeRegola, std::string_view percorso);
// Programs with equal names (ignoring case) get " (label)": the folder's name, else the file
// name, else folder\file, else the display path; the first that tells them all apart.
void DistinguiNomi(std::vector<ProgrammaFirewall>& programmi);
// The last component of a path without its extension; empty for "C:\x\" or ".exe".
std::string NomeProgramma(std::string_view percorso);

// ---- changes ----

// One requested change. Tipo: "attivo" (all profiles), "dominio", "privato", "pubblico",
// "programma" (all rules of Percorso on or off), "crea" (new rules for Percorso: allow when
// Valore, in the directions of Verso), "rimuovi" (the program's own rules for Percorso).
struct Azione {
  std::string Tipo;
  std::string Percorso;
  bool Valore = false;
  std::string Verso;  // "entrata", "uscita", anything else both
  std::string Nome;   // carried, never read here

  friend bool operator==(const Azione&, const Azione&) = default;
};
// "Azione { Tipo = crea, Percorso = C:\x.exe, Valore = True, Verso = entrata, Nome =  }"
std::string Testo(const Azione& azione);
std::ostream& operator<<(std::ostream& uscita, const Azione& azione);

enum class Direzione { Entrata, Uscita };
// "entrata" and "uscita" (exact) give one direction; anything else both, inbound first.
std::vector<Direzione> Versi(std::string_view verso);
// "Torvin — gioco (in entrata, consenti)"; "programma" stands for a path without file name.
std::string EtichettaRegola(std::string_view percorso, bool entrata, bool blocca);
// The names of the program's own rules for the path (ignoring case), once per rule, in the
// enumerator's order; a failure midway keeps what was found. Removing one deletes by its name
// and its program as the rule stores it: the name alone would take our same-named rules for a
// program of the same file name in another folder with it.
std::vector<std::string> RegoleNostre(std::string_view percorso);

// The netsh lines of the actions, in order, and the actions that could not be written, each
// named with its reason. A kind not listed (letter case included) gives no line and is not
// reported, nor is "rimuovi" for a program without rules of ours. Reported: a path, or a rule
// name, that cannot be written safely in a batch line (empty, a double quote, a control
// character), and a line longer than cmd.exe reads.
struct Piano {
  std::vector<std::string> Comandi;
  std::vector<std::string> Scartate;
};
Piano Prepara(const std::vector<Azione>& azioni);
// Prepara's lines alone.
std::vector<std::string> Comandi(const std::vector<Azione>& azioni);
// Runs the lines in one elevated batch: none when every line succeeded or there was nothing to
// run, else the text to show, which names every netsh line that failed (with its exit code) and
// every action left out. Nothing is started when no line is left. Never throws for a failure of
// the batch.
std::optional<Rifiuto> Applica(const std::vector<Azione>& azioni);

}  // namespace Firewall

}  // namespace torvin
