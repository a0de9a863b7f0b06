// Area 12: the firewall snapshot, the names of the program's own rules and, with administrator
// rights, two rounds of changes on rules for programs that do not exist, each undone at its end
// whatever happened.

#include "engine/base/unicode.h"
#include "selfcheck/aree.h"
#include "selfcheck/collaudo.h"
#include "selfcheck/ripristino.h"
#include "tools/firewall/firewall.h"

#include <algorithm>
#include <map>
#include <optional>

namespace torvin::Collaudo {

namespace {

// What a change's refusal says, or what the check saw instead.
std::string Perche(const std::optional<Rifiuto>& rifiuto, const std::string& altrimenti) {
  return rifiuto ? rifiuto->Testo : altrimenti;
}

// Paths of programs that do not exist. The netsh commands below name the same paths, and Voce
// finds their groups by them.
constexpr const char* ProgrammaProva = "C:\\torvin\\finto-programma-collaudo.exe";
constexpr const char* ProgrammaAltrui = "C:\\torvin\\finto-programma-regole.exe";
// The rule is added with enable=no, so it exists but is off until the round turns it on.
constexpr const char* AggiungiProva =
    "advfirewall firewall add rule name=\"Torvin collaudo firewall\" dir=in action=allow "
    "program=\"C:\\torvin\\finto-programma-collaudo.exe\" enable=no";
constexpr const char* TogliProva = "advfirewall firewall delete rule name=\"Torvin collaudo firewall\"";
constexpr const char* AggiungiAltrui =
    "advfirewall firewall add rule name=\"Regola di un altro programma (collaudo)\" dir=in action=allow "
    "program=\"C:\\torvin\\finto-programma-regole.exe\" enable=no";
constexpr const char* TogliAltrui = "advfirewall firewall delete rule name=\"Regola di un altro programma (collaudo)\"";

// The program of a fresh read whose path is `percorso`, ignoring case.
std::optional<ProgrammaFirewall> Voce(const char* percorso) {
  // Each call reads the firewall afresh, so the result reflects the last change. The first
  // matching group is moved out of the temporary snapshot.
  for (ProgrammaFirewall& p : Firewall::Leggi().Programmi) {
    if (UgualeIC(p.Percorso, percorso)) return std::move(p);
  }
  return std::nullopt;
}

// The fifth field is always empty, and verso defaults to empty for actions that take no direction.
Firewall::Azione Azione(const char* tipo, const char* percorso, bool valore, const char* verso = "") {
  return {tipo, percorso, valore, verso, ""};
}

void Stato(const StatoFirewall& s) {
  Verifica("firewall: tre tipi di rete", s.Profili.size() == 3, std::to_string(s.Profili.size()) + " profili invece di 3");
  Verifica("firewall: si sa su quale rete sei",
           std::any_of(s.Profili.begin(), s.Profili.end(), [](const ProfiloFirewall& p) { return p.InUso; }),
           "nessun profilo risulta in uso");
  Verifica("firewall: le regole sono raggruppate per programma",
           !s.Programmi.empty() && std::none_of(s.Programmi.begin(), s.Programmi.end(),
                                                [](const ProgrammaFirewall& p) { return p.Percorso.empty(); }),
           "nessun programma, o qualcuno senza percorso");
  Verifica("firewall: nessun nome illeggibile",
           std::none_of(s.Programmi.begin(), s.Programmi.end(),
                        [](const ProgrammaFirewall& p) { return IniziaConIC(p.Nome, "ms-resource:"); }),
           "un nome e' rimasto un segnaposto non tradotto");

  // Names in order of first appearance, each with the paths of its programs.
  std::vector<std::string> nomi;
  // MinoreIC makes names that differ only in case one group, so "Chrome" and "chrome" count as the
  // same title.
  std::map<std::string, std::vector<std::string>, MinoreIC> percorsi;
  for (const ProgrammaFirewall& p : s.Programmi) {
    auto& elenco = percorsi[p.Nome];
    // A name enters nomi only the first time it is seen, so the report follows the read order, not
    // the map's sorted order.
    if (elenco.empty()) nomi.push_back(p.Nome);
    elenco.push_back(p.Percorso);
  }
  std::vector<std::string> doppi;
  for (const std::string& nome : nomi) {
    const auto& elenco = percorsi[nome];
    if (elenco.size() < 2) continue;
    // A title with paths A and B becomes "title -> A , B".
    std::string voce = nome + " -> " + elenco[0];
    for (std::size_t i = 1; i < elenco.size(); ++i) voce += " , " + elenco[i];
    doppi.push_back(std::move(voce));
  }
  Verifica("firewall: nessun titolo doppio", doppi.empty(), Elenco(doppi));

  std::int64_t regole = 0;
  for (const ProgrammaFirewall& p : s.Programmi) regole += p.Totale;
  const auto protetti = std::count_if(s.Profili.begin(), s.Profili.end(), [](const ProfiloFirewall& p) { return p.Acceso; });
  Informa(std::to_string(s.Programmi.size()) + " programmi con regole, " + std::to_string(regole) + " regole in tutto, " +
          std::to_string(protetti) + " tipi di rete protetti");
}

void Nomi() {
  // The label must start with Marchio and hold the file name and the inbound wording, and it must
  // change when either flag changes, so that rules for the same program never share a name.
  const std::string n = Firewall::EtichettaRegola("C:\\Programmi\\Cosa\\gioco.exe", true, true);
  Verifica("firewall: la regola creata porta il nostro nome",
           Utf16(n).size() > 7 && n.starts_with(Firewall::Marchio) && n.find("gioco") != std::string::npos &&
               n.find("in entrata") != std::string::npos,
           n);
  Verifica("firewall: in entrata e in uscita si distinguono",
           Firewall::EtichettaRegola("C:\\x\\a.exe", true, true) != Firewall::EtichettaRegola("C:\\x\\a.exe", false, true),
           "due nomi uguali per due versi diversi");
  Verifica("firewall: bloccare e consentire si distinguono",
           Firewall::EtichettaRegola("C:\\x\\a.exe", true, true) != Firewall::EtichettaRegola("C:\\x\\a.exe", true, false),
           "due nomi uguali per due azioni diverse");
  std::vector<std::string> nostre;
  // Foreign names, including lowercase and plain names that merely contain the word, must not be
  // claimed by ENostra. Any name that is claimed is listed in the failure.
  for (const char* nome : {"Core Networking - DNS (UDP-Out)", "Google Chrome", "@FirewallAPI.dll,-28502", "torvin", "Torvin",
                           "Torvin Lustrex", "Il mio Torvin \xE2\x80\x94 regola"}) {
    if (Firewall::ENostra(nome)) nostre.emplace_back(nome);
  }
  Verifica("firewall: le regole degli altri non risultano nostre", nostre.empty(), Elenco(nostre, true));
}

// A disabled rule of another name for a program that does not exist, switched on and off.
void AccendiESpegni() {
  try {
    // The rule is made by netsh, not by Firewall::Applica, so it carries a name that is not one of
    // ours.
    EseguiNetsh(AggiungiProva);
    DopoIlCambio("firewall");
    Verifica("firewall: la regola di prova compare", Voce(ProgrammaProva).has_value(), "non trovata");

    const auto e1 = Firewall::Applica({Azione("programma", ProgrammaProva, true)});
    const auto accesa = Voce(ProgrammaProva);
    // Switching on must leave at least one active rule with no refusal; switching off must leave
    // zero while the group still exists.
    Verifica("firewall: accendere una regola funziona", !e1 && accesa && accesa->Attive > 0,
             Perche(e1, "risulta ancora spenta"));

    const auto e2 = Firewall::Applica({Azione("programma", ProgrammaProva, false)});
    const auto spenta = Voce(ProgrammaProva);
    Verifica("firewall: spegnerla funziona", !e2 && spenta && spenta->Attive == 0, Perche(e2, "risulta ancora accesa"));
    Verifica("firewall: spegnere non cancella la regola", spenta.has_value(),
             "la regola e' sparita invece di restare spenta");
  } catch (const std::exception& e) {
    Fallisci("firewall: giro di prova interrotto", e.what());
  }
  // Removal runs whether or not the round failed. Its own error is ignored, and the check that
  // follows reports whatever is left.
  try {
    EseguiNetsh(TogliProva);
  } catch (...) {
  }
  Verifica("firewall: la regola di prova se ne va", !Voce(ProgrammaProva), "dopo la rimozione c'e' ancora");
}

// Our own rules beside another program's rule for the same program: made, named, removed.
void RegoleFirewall() {
  const Firewall::Azione rimuovi = Azione("rimuovi", ProgrammaAltrui, false);
  const auto nomeDi = [](const std::optional<ProgrammaFirewall>& p) {
    return "il gruppo si chiama \"" + (p ? p->Nome : std::string()) + "\"";
  };
  try {
    EseguiNetsh(AggiungiAltrui);
    // With the foreign rule in place, "entrambe" must add two rules of ours, for a total of 1 + 2
    // = 3.
    const auto e3 = Firewall::Applica({Azione("crea", ProgrammaAltrui, false, "entrambe")});
    const auto creata = Voce(ProgrammaAltrui);
    Verifica("firewall: creare una regola funziona", !e3 && creata && creata->Nostre == 2,
             Perche(e3, "regole nostre trovate: " + (creata ? std::to_string(creata->Nostre) : "il programma non c'e'")));
    Verifica("firewall: creando non si tocca quella dell'altro", creata && creata->Totale == 3,
             "regole in tutto: " + (creata ? std::to_string(creata->Totale) : "-") + " invece di 3");
    Verifica("firewall: il programma non prende il nome da noi",
             creata && !creata->Nome.starts_with(Firewall::Marchio) &&
                 MinuscoloInvariante(creata->Nome).find("torvin") == std::string::npos,
             nomeDi(creata));

    // Once the foreign rule is gone only ours remain, and the group name must fall back to the
    // file name without its extension.
    EseguiNetsh(TogliAltrui);
    const auto sole = Voce(ProgrammaAltrui);
    Verifica("firewall: se le regole sono solo nostre vale il nome del file",
             sole && sole->Nome == "finto-programma-regole", nomeDi(sole));

    // The foreign rule is added again so the removal can show that it leaves the foreign rule
    // alone: the total must then be 1.
    EseguiNetsh(AggiungiAltrui);
    const auto e4 = Firewall::Applica({rimuovi});
    const auto rimasta = Voce(ProgrammaAltrui);
    Verifica("firewall: togliere le nostre funziona", !e4 && rimasta && rimasta->Nostre == 0,
             Perche(e4, "ne resta qualcuna nostra"));
    Verifica("firewall: togliendo le nostre resta quella dell'altro", rimasta && rimasta->Totale == 1,
             rimasta ? "regole rimaste: " + std::to_string(rimasta->Totale) + " invece di 1"
                     : "e' sparito tutto, anche la regola dell'altro");
  } catch (const std::exception& e) {
    Fallisci("firewall: giro delle regole interrotto", e.what());
  }
  // Both removals run independently, each ignoring its own error, so one failure does not skip the
  // other.
  try {
    EseguiNetsh(TogliAltrui);
  } catch (...) {
  }
  try {
    Firewall::Applica({rimuovi});
  } catch (...) {
  }
  Verifica("firewall: le regole di prova se ne vanno", !Voce(ProgrammaAltrui), "dopo la rimozione ce n'e' ancora");
}

}  // namespace

// Every rule the two rounds make, by name and by program; back only when a fresh read finds none.
bool RimettiFirewall() {
  // Without administrator rights nothing can be removed, so it reports not back.
  if (!Amministratore()) return false;
  EseguiNetsh(TogliProva);
  EseguiNetsh(TogliAltrui);
  // The netsh deletions catch the rules made by name; the rimuovi action catches ours for the
  // other program.
  Firewall::Applica({Azione("rimuovi", ProgrammaAltrui, false)});
  return !Voce(ProgrammaProva) && !Voce(ProgrammaAltrui);
}

void Firewall() {
  const StatoFirewall stato = torvin::Firewall::Leggi();
  Verifica("firewall: risponde", stato.Ok, stato.Errore);
  // A failed read stops the area before any check that relies on the snapshot.
  if (!stato.Ok) return;
  Stato(stato);
  Nomi();
  if (!Amministratore()) {
    Informa("giro accendi-e-spegni SALTATO: serve l'amministratore");
    return;
  }
  // The record is made only after the administrator check and before the rounds that change rules.
  const Promemoria promemoria(Json{{"cosa", "firewall"}});
  AccendiESpegni();
  RegoleFirewall();
}

}  // namespace torvin::Collaudo
