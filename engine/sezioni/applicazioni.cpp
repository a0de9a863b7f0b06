/*
 * Builds the applications section's two findings from a single reading of the installed programs.
 * Applicazioni reads the list once and passes it both to Apps, which makes one report group per
 * program, and to the leftovers scanner. Apps builds each group's detail line with Dettagli. When
 * programs share a measured folder, Apps also adds to the finding's note the number of shared
 * folders that CartelleCondivise counts.
 */
#include "engine/sezioni/applicazioni.h"

#include "engine/formato.h"
#include "engine/lingua.h"
#include "engine/base/percorsi.h"
#include "engine/sezioni/residui.h"

#include <map>

namespace torvin::Scansione {

namespace {

// The publisher always comes first and the other parts follow only when they apply. A declared
// folder with a size of 0 gets the not-measured note.
std::string Dettagli(const Programma& p) {
  std::vector<std::string> pezzi;
  pezzi.push_back(p.Editore.empty() ? "editore non dichiarato" : p.Editore);
  if (!p.Versione.empty()) pezzi.push_back("versione " + p.Versione);
  if (p.Tipo == "store") pezzi.push_back("dallo Store di Windows");
  if (p.PesoStimato) pezzi.push_back("peso stimato dal programma");
  if (!p.Cartella.empty() && p.Peso == 0) pezzi.push_back("peso non misurato: la cartella dichiarata non c'\xC3\xA8");
  if (p.Tipo == "nessuno") pezzi.push_back("senza disinstallatore");
  std::string riga;
  for (const std::string& pezzo : pezzi) riga += (riga.empty() ? "" : " \xC2\xB7 ") + pezzo;
  return riga;
}

// How many measured folders more than one program declares: each then shows the whole folder,
// while the finding's total counts it once.
int CartelleCondivise(const std::vector<Programma>& programmi) {
  std::map<std::string, int> perCartella;
  for (const Programma& p : programmi) {
    if (p.Cartella.empty() || p.Peso <= 0) continue;
    // Folders are keyed lowercase and without trailing separators, so "C:\App\" and "c:\app" count
    // as one. Example: three programs in one folder and two in another give 2, while a folder
    // declared once gives nothing.
    ++perCartella[MinuscoloInvariante(Percorsi::SenzaSeparatoriFinali(p.Cartella))];
  }
  int condivise = 0;
  for (const auto& [cartella, n] : perCartella) condivise += n > 1 ? 1 : 0;
  return condivise;
}

}  // namespace

RitrovamentoPtr Apps(const std::vector<Programma>& programmi) {
  std::string nota = Lingua::Testo("rit.apps.d");
  if (const int k = CartelleCondivise(programmi); k > 0) {
    nota += " ";
    nota += k == 1 ? "Una cartella \xC3\xA8 dichiarata" : std::to_string(k) + " cartelle sono dichiarate";
    nota += " da pi\xC3\xB9 programmi: nel totale conta una volta sola, altrimenti prometterebbe il doppio dello "
            "spazio che c'\xC3\xA8.";
  }
  auto r = std::make_shared<Ritrovamento>("apps", Lingua::Testo("rit.apps"), "report", nota);
  r->Tipo = "apps";
  for (const Programma& p : programmi) {
    auto g = std::make_shared<Gruppo>();
    g->Nome = p.Nome;
    g->Dettagli = Dettagli(p);
    g->Peso = p.Peso;
    g->Icona = p.Icona;
    // A declared folder comes first, with its size label, or an empty one when unmeasured. The
    // registry key always follows with an empty label, so Pesi keeps one entry per path.
    if (!p.Cartella.empty()) {
      g->Percorsi.push_back(p.Cartella);
      g->Pesi.push_back(p.Peso > 0 ? Formato::TestoPeso(p.Peso) : std::string());
    }
    g->Percorsi.push_back(p.Chiave);
    g->Pesi.emplace_back();
    g->Disinstallazione = p.Disinstallazione;
    g->Via = p.Tipo;
    // The uninstall watch checks a Store app by its id and any other program by its uninstall
    // command.
    g->Bersaglio = p.Tipo == "store" ? p.Id : p.Disinstallazione;
    g->Installato = p.Installato;
    g->Silenziosa = p.Silenziosa;
    r->Gruppi.push_back(std::move(g));
  }
  return r;
}

std::vector<RitrovamentoPtr> Applicazioni(const std::function<void(const std::string&)>& avanzamento,
                                          const Annullamento& flag, Camminata* cammino) {
  const std::vector<Programma> programmi = Programmi::Elenco(avanzamento, flag, true);
  return {Apps(programmi),
          Residui::Scansiona(programmi, Residui::Contenitori(), avanzamento, flag, Elenco::DelSistema, cammino)};
}

}  // namespace torvin::Scansione
