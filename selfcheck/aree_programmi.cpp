// Engine areas on installed programs: the list of this machine, leftover folders on made-up
// folders and on this machine, and the Store apps among the programs.

#include "engine/base/ambiente.h"
#include "engine/annullamento.h"
#include "engine/base/elenco.h"
#include "engine/base/file.h"
#include "engine/formato.h"
#include "engine/impostazioni.h"
#include "engine/base/percorsi.h"
#include "engine/sezioni/programmi.h"
#include "engine/sezioni/residui.h"
#include "engine/base/unicode.h"
#include "selfcheck/aree.h"
#include "selfcheck/collaudo.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string_view>

namespace torvin::Collaudo {

namespace {

void Niente(const std::string&) {}

// Programmi and Store both get their list through this single call with the same arguments.
std::vector<Programma> ProgrammiMisurati() { return torvin::Programmi::Elenco(Niente, Annullamento(), true); }

// Inside the profile folder, the profile folder itself not included.
bool InCasa(const std::string& percorso, const std::string& profilo) {
  const std::string completo = torvin::Elenco::Completo(percorso);
  return !completo.empty() && !profilo.empty() &&
         torvin::Percorsi::Dentro(torvin::Percorsi::SenzaSeparatoriFinali(completo), profilo);
}

// The paths of the finding's groups that lie outside the profile, in display form.
std::vector<std::string> FuoriCasa(const Ritrovamento& r) {
  // The profile is normalized once, and every path of every group is compared against it.
  const std::string profilo =
      torvin::Percorsi::SenzaSeparatoriFinali(torvin::Elenco::Completo(Ambiente::Attuale().Cartella(CartellaNota::Profilo)));
  std::vector<std::string> fuori;
  for (const auto& g : r.Gruppi) {
    for (const auto& p : g->Percorsi) {
      if (!InCasa(p, profilo)) fuori.push_back(Formato::Tilde(p));
    }
  }
  return fuori;
}

// Joins at most `quante` items with ", ". For {"a","b","c","d"} and 3 the result is "a, b, c".
std::string Unite(const std::vector<std::string>& voci, std::size_t quante = SIZE_MAX) {
  std::string testo;
  for (std::size_t i = 0; i < voci.size() && i < quante; ++i) testo += (i ? ", " : "") + voci[i];
  return testo;
}

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", with or without the braces.
bool SembraGuid(std::string_view nome) {
  // Only a 38-character name with both braces is stripped. A name with just one brace stays 37 or
  // 39 characters and fails.
  if (nome.size() == 38 && nome.front() == '{' && nome.back() == '}') nome = nome.substr(1, 36);
  if (nome.size() != 36) return false;
  for (std::size_t i = 0; i < nome.size(); ++i) {
    const bool trattino = i == 8 || i == 13 || i == 18 || i == 23;
    const char c = nome[i];
    // Dashes are required at positions 8, 13, 18 and 23, and hexadecimal digits everywhere else.
    if (trattino ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// A made-up data folder: one zero file of that size, the file and the folder last written
// `giorni` days ago.
void CreaResiduo(const std::string& dati, const std::string& nome, std::int64_t peso, int giorni) {
  const std::string cartella = torvin::Percorsi::Unisci(dati, nome);
  CreaCartelleDiProva(cartella);
  const std::string file = torvin::Percorsi::Unisci(cartella, "roba.bin");
  FileDiMisura(file, peso);
  // Folder age: the current time in seconds minus `giorni` whole days.
  const double quando = static_cast<double>(Ambiente::Attuale().OraUnixMs()) / 1000.0 - giorni * 86400.0;
  ImpostaUltimaScrittura(file, quando);
  // The folder's time is set last, because creating the file inside the folder updates the
  // folder's own time.
  ImpostaUltimaScrittura(cartella, quando);
}

}  // namespace

void Programmi() {
  const std::vector<Programma> s = ProgrammiMisurati();
  Verifica("programmi: l'elenco non e' vuoto", !s.empty(), "nessun programma trovato nel registro");
  // An empty list stops the area here, because the summary below reads `s[0]`.
  if (s.empty()) return;

  const bool nomi = std::all_of(s.begin(), s.end(), [](const Programma& p) { return !SenzaSpazi(p.Nome).empty(); });
  Verifica("programmi: hanno tutti un nome", nomi, "qualcuno e' senza nome");

  std::map<std::string, int, MinoreIC> volte;
  std::vector<std::string> doppie;
  for (const Programma& p : s) {
    // Shown with a visible separator: the key's own U+0000 would vanish in the report.
    if (++volte[p.Nome + std::string(1, '\0') + p.Editore] == 2) doppie.push_back(p.Nome + " \xC2\xB7 " + p.Editore);
  }
  Verifica("programmi: nessuna voce doppia", doppie.empty(), Elenco(doppie));

  std::vector<std::string> aggiornamenti, assurdi;
  for (const Programma& p : s) {
    if (IniziaConIC(p.Nome, "update for ") || IniziaConIC(p.Nome, "security update") || IniziaConIC(p.Nome, "hotfix")) {
      aggiornamenti.push_back(p.Nome);
    }
    // Only measured sizes are checked: entries with no folder, or with an estimated size, are
    // skipped.
    if (!p.Cartella.empty() && !p.PesoStimato && p.Peso > 322122547200LL) {
      assurdi.push_back(p.Nome + " = " + Formato::TestoPeso(p.Peso));
    }
  }
  Verifica("programmi: niente aggiornamenti in elenco", aggiornamenti.empty(), Elenco(aggiornamenti));
  Verifica("programmi: nessun peso assurdo", assurdi.empty(), Elenco(assurdi));

  // Folders that several measured programs declare, in the order first met.
  std::vector<std::pair<std::string, std::vector<std::string>>> cartelle;
  for (const Programma& p : s) {
    // Only programs with a folder and a positive size take part. Folders are matched
    // case-insensitively, and only those with two or more names survive the erase below.
    if (p.Cartella.empty() || p.Peso <= 0) continue;
    auto c = std::find_if(cartelle.begin(), cartelle.end(), [&](const auto& x) { return UgualeIC(x.first, p.Cartella); });
    if (c == cartelle.end()) c = cartelle.insert(cartelle.end(), {p.Cartella, {}});
    c->second.push_back(p.Nome);
  }
  std::erase_if(cartelle, [](const auto& c) { return c.second.size() < 2; });
  if (!cartelle.empty()) {
    InformaRiga("       cartelle dichiarate da piu' programmi: " + std::to_string(cartelle.size()) + " (es. " +
                Formato::Tilde(cartelle[0].first) + " = " + Unite(cartelle[0].second, 3) + ")");
  }
  // The message takes the first entry as the heaviest, so it depends on the order Elenco returns.
  Informa(std::to_string(s.size()) + " programmi, il piu' pesante: " + s[0].Nome + " = " + Formato::TestoPeso(s[0].Peso) +
          (s[0].PesoStimato ? ", stimato" : ""));

  // Scans the real container folders of this machine with the real program list. The result is
  // reported and checked only for paths outside the profile.
  const RitrovamentoPtr r = torvin::Residui::Scansiona(s, torvin::Residui::Contenitori(), Niente, Annullamento());
  InformaRiga("       residui proposti su questa macchina: " + std::to_string(r->Gruppi.size()) + " (" +
              Formato::TestoPeso(r->Totale()) + ")");
  for (std::size_t i = 0; i < r->Gruppi.size() && i < 12; ++i) {
    const Gruppo& g = *r->Gruppi[i];
    std::string peso = Formato::TestoPeso(g.Peso);
    // Sizes are right-aligned to 10 characters: a 5-character text gets 5 leading spaces. At most
    // 12 groups are listed.
    if (peso.size() < 10) peso.insert(0, 10 - peso.size(), ' ');
    InformaRiga("         \xC2\xB7 " + peso + "  " + Formato::Tilde(g.Percorsi.empty() ? std::string() : g.Percorsi[0]));
  }
  const std::vector<std::string> fuori = FuoriCasa(*r);
  Verifica("residui: niente fuori dalla cartella utente", fuori.empty(), Elenco(fuori));
}

void Residui(const std::string& cartellaProva) {
  const std::string dati = torvin::Percorsi::Unisci(cartellaProva, "dati");
  CreaCartelleDiProva(dati);
  // Thirty days past the age setting, so age alone never hides a folder that should be proposed.
  const int a = Impostazioni::Valore(Impostazioni::Leggi(), "leftover_age_days") + 30;
  constexpr std::int64_t Mib50 = 52428800;
  // Each name stands for one rule: a blocked folder, an installed program's name or publisher, a
  // folder shorter than the program name ("node") or longer than it ("reolink-updater").
  // ArnesePerduto is the only true leftover.
  for (const char* nome : {"Microsoft", "Google", "JDownloader 2", "AppWork GmbH", "ArnesePerduto", "node", "reolink-updater"}) {
    CreaResiduo(dati, nome, Mib50, a);
  }
  CreaResiduo(dati, "UsatoIeri", Mib50, 1);
  // Old but only 1024 bytes, against 50 MiB for the others, so it tests the size threshold.
  CreaResiduo(dati, "Minuscolo", 1024, a);

  std::vector<Programma> programmi(3);
  programmi[0].Nome = "JDownloader 2";
  programmi[0].Editore = "AppWork GmbH";
  programmi[1].Nome = "Node.js";
  programmi[2].Nome = "Reolink 8.19.6";

  // Only the made-up folder is scanned here, so exactly one group is expected.
  const RitrovamentoPtr l = torvin::Residui::Scansiona(programmi, {dati}, Niente, Annullamento());
  std::vector<std::string> nomi;
  for (const auto& g : l->Gruppi) nomi.push_back(g->Nome);
  const auto ha = [&](std::string_view nome) {
    return std::any_of(nomi.begin(), nomi.end(), [&](const std::string& n) { return UgualeIC(n, nome); });
  };

  Verifica("residui: trova quello vero", ha("ArnesePerduto"), "elenco: " + Unite(nomi));
  Verifica("residui: salta l'elenco nero", !ha("Microsoft") && !ha("Google"),
           "ha proposto una cartella di sistema o di un fornitore grande");
  Verifica("residui: salta i programmi installati", !ha("JDownloader 2"), "ha proposto i dati di un programma che c'e' ancora");
  Verifica("residui: salta anche l'editore", !ha("AppWork GmbH"),
           "ha proposto la cartella dell'editore di un programma installato");
  Verifica("residui: salta quello usato di recente", !ha("UsatoIeri"), "ha proposto una cartella toccata ieri");
  Verifica("residui: salta quelli minuscoli", !ha("Minuscolo"), "ha proposto una cartella sotto soglia");
  Verifica("residui: la cartella piu' corta del nome", !ha("node"),
           "\xC2\xABNode.js\xC2\xBB e' installato: la cartella \xC2\xABnode\xC2\xBB e' sua");
  Verifica("residui: la cartella piu' lunga del nome", !ha("reolink-updater"),
           "\xC2\xABReolink 8.19.6\xC2\xBB e' installato: la cartella \xC2\xABreolink-updater\xC2\xBB e' sua");
  Verifica("residui: nient'altro oltre a quello vero", l->Gruppi.size() == 1,
           std::to_string(l->Gruppi.size()) + " gruppi: " + Unite(nomi));
  Verifica("residui: si cestinano (reversibile)", l->Modo == "delete", l->Modo);

  const std::string macchina = Ambiente::Attuale().Cartella(CartellaNota::DatiProgrammi);
  // The machine-wide data folder is added on purpose. Every proposed path must still lie inside
  // the profile.
  const RitrovamentoPtr h = torvin::Residui::Scansiona(programmi, {dati, macchina}, Niente, Annullamento());
  const std::vector<std::string> fuori = FuoriCasa(*h);
  Verifica("residui: anche a chiederglielo, fuori da casa non esce", fuori.empty(), Elenco(fuori));
}

void Store() {
  const std::vector<Programma> s = ProgrammiMisurati();
  // `t` points into `s`, so it stays valid only while `s` lives. `totale` adds up every program,
  // not only the Store apps.
  std::vector<const Programma*> t;
  std::int64_t totale = 0;
  for (const Programma& p : s) {
    if (p.Tipo == "store") t.push_back(&p);
    totale += p.Peso;
  }
  Verifica("store: le app dello Store ci sono", !t.empty(), "nessuna app dello Store nell'elenco");
  // Every program must declare one of the three removal types.
  const bool vie = std::all_of(s.begin(), s.end(), [](const Programma& p) {
    return p.Tipo == "disinstallatore" || p.Tipo == "store" || p.Tipo == "nessuno";
  });
  Verifica("store: ognuno sa come si toglie", vie, "qualcuno non dichiara la via di rimozione");
  std::vector<std::string> sistema;
  for (const Programma* p : t) {
    // A Store app counts as a system package when its lowercased name contains
    // "microsoft.windows.", when it starts with "microsoft.ui." (case-insensitive), or when the
    // name is shaped like a GUID.
    if (MinuscoloInvariante(p->Nome).find("microsoft.windows.") != std::string::npos || IniziaConIC(p->Nome, "microsoft.ui.") ||
        SembraGuid(p->Nome)) {
      sistema.push_back(p->Nome);
    }
  }
  Verifica("store: niente pacchetti di sistema", sistema.empty(), Elenco(sistema));
  // Store apps must have no uninstall command line.
  const bool senzaComando = std::all_of(t.begin(), t.end(), [](const Programma* p) { return p->Disinstallazione.empty(); });
  Verifica("store: nessuno ha un comando di disinstallazione", senzaComando,
           "un'app dello Store dichiara un disinstallatore: non e' possibile");
  // Everything that is not a Store app is counted as coming from the registry.
  Informa(std::to_string(t.size()) + " dallo Store, " + std::to_string(s.size() - t.size()) + " dal registro, " +
          Formato::TestoPeso(totale) + " in tutto");
}

}  // namespace torvin::Collaudo
