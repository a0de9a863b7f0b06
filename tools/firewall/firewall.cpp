// The firewall snapshot over the platform's plain records: counting, grouping by program and
// naming. The changes are in firewall_modifiche.cpp.

#include "tools/firewall/firewall.h"

#include "engine/base/percorsi.h"
#include "engine/base/unicode.h"
#include "engine/formato.h"
#include "tools/firewall/firewall_com.h"

#include <algorithm>
#include <exception>
#include <unordered_map>

namespace torvin {

namespace FirewallCom {

const Sistema& Sistema::Attuale() { return Sostituzione<Sistema>::Attuale(SistemaDelProgramma); }

}  // namespace FirewallCom

namespace Firewall {

namespace {

// ':' counts as a separator so that a drive-relative path such as "C:x.exe" still yields "x.exe"
// as its last part.
bool SeparatoreONome(char c) { return c == '\\' || c == '/' || c == ':'; }

// The last component as the path writes it: "C:\x\" has none.
std::string_view UltimaParte(std::string_view percorso) {
  const auto ultimo = std::find_if(percorso.rbegin(), percorso.rend(), SeparatoreONome);
  // rend() minus the found reverse iterator is the index just after the last separator, or 0 when
  // there is none. So "C:\app\x.exe" gives "x.exe", "x.exe" gives itself, and "C:\app\" gives "".
  return percorso.substr(static_cast<std::size_t>(percorso.rend() - ultimo));
}

// The name of the folder that holds the program; empty for a root or a bare name.
std::string NomeCartella(std::string_view percorso) {
  const std::string madre = Percorsi::Madre(percorso);
  // An empty parent, or one ending in a separator as a root such as "C:\" does, names no folder.
  if (madre.empty() || Percorsi::Separatore(madre.back())) return {};
  return std::string(UltimaParte(madre));
}

// "ms-resource:" in any case of its ASCII letters.
bool RisorsaNonTradotta(std::string_view t) {
  static constexpr std::string_view Prefisso = "ms-resource:";
  if (t.size() < Prefisso.size()) return false;
  for (std::size_t i = 0; i < Prefisso.size(); ++i) {
    // Only A to Z are lowered, so any byte outside ASCII is compared exactly as it is.
    const char c = t[i] >= 'A' && t[i] <= 'Z' ? static_cast<char>(t[i] + ('a' - 'A')) : t[i];
    if (c != Prefisso[i]) return false;
  }
  return true;
}

// Where the map of Leggi puts each program, in order of first insertion.
class Raccolta {
 public:
  ProgrammaFirewall& Voce(const std::string& chiave, bool& nuova) {
    // A new key takes the vector's size before the push as its index, so every index stays valid.
    // The returned reference lasts only until the next call, since emplace_back may reallocate.
    const auto [posto, inserita] = indici_.try_emplace(chiave, programmi_.size());
    nuova = inserita;
    if (inserita) programmi_.emplace_back().Percorso = chiave;
    return programmi_[posto->second];
  }
  // The moved-from vector leaves indici_ pointing at nothing, so Prendi is called once, after the
  // last Voce.
  std::vector<ProgrammaFirewall> Prendi() { return std::move(programmi_); }

 private:
  std::vector<ProgrammaFirewall> programmi_;
  std::unordered_map<std::string, std::size_t, HashIC, UgualeICFn> indici_;
};

void Conta(Raccolta& raccolta, const FirewallCom::Regola& regola) {
  if (Rifila(regola.Applicazione).empty()) return;  // rules that name no program count nowhere
  const std::string chiave = NormalizzaPercorso(regola.Applicazione);
  const bool nostra = ENostra(regola.Nome);
  bool nuova = false;
  ProgrammaFirewall& p = raccolta.Voce(chiave, nuova);
  // Named after the first rule of another origin; its own rules name it only meanwhile.
  if (nuova) {
    p.Nome = NomeDaRegola(nostra ? "" : regola.Nome, chiave);
    p.NomeDaNostra = nostra;
  } else if (!nostra && p.NomeDaNostra) {
    p.Nome = NomeDaRegola(regola.Nome, chiave);
    p.NomeDaNostra = false;
  }
  ++p.Totale;
  if (regola.Attiva) ++p.Attive;
  if (nostra) ++p.Nostre;
  // Any direction other than inbound counts as outbound, and any action other than allow counts as
  // blocked. This keeps Entrata + Uscita and Consentite + Bloccate both equal to Totale.
  ++(regola.Direzione == FirewallCom::DirezioneEntrata ? p.Entrata : p.Uscita);
  ++(regola.Azione == FirewallCom::AzioneConsenti ? p.Consentite : p.Bloccate);
}

}  // namespace

bool ENostra(std::string_view nomeRegola) { return nomeRegola.starts_with(Marchio); }

std::string NormalizzaPercorso(std::string_view applicazione) {
  // When the expansion fails, the text is kept exactly as stored.
  std::string percorso =
      FirewallCom::Sistema::Attuale().EspandiVariabili(applicazione).value_or(std::string(applicazione));
  // Quotes are stripped only when the first or last character is one; a quote in the middle stays.
  // For example, "\"C:\x.exe\"" becomes C:\x.exe, while text made only of quotes becomes empty.
  if (!percorso.empty() && (percorso.front() == '"' || percorso.back() == '"')) {
    const auto inizio = percorso.find_first_not_of('"');
    if (inizio == std::string::npos) return {};
    percorso = percorso.substr(inizio, percorso.find_last_not_of('"') - inizio + 1);
  }
  return percorso;
}

std::string NomeProgramma(std::string_view percorso) {
  const std::string_view nome = UltimaParte(percorso);
  // With no dot, rfind gives npos and the whole part is kept. "x.tar.gz" gives "x.tar" and ".exe"
  // gives "".
  return std::string(nome.substr(0, nome.rfind('.')));
}

std::string NomeDaRegola(std::string_view nomeRegola, std::string_view percorso) {
  const std::string t = Rifila(nomeRegola);
  if (t.empty() || t.starts_with("@{") || RisorsaNonTradotta(t)) {
    std::string nome = NomeProgramma(percorso);
    // When the path ends in a separator, its file name is empty, so the whole path is shown
    // instead.
    return nome.empty() ? std::string(percorso) : nome;
  }
  const auto parentesi = t.find(" (");
  // Counted in UTF-16 units, as the rule's name is stored.
  if (parentesi != std::string::npos && Utf16(std::string_view(t).substr(0, parentesi)).size() >= 3) {
    return t.substr(0, parentesi);
  }
  return t;
}

void DistinguiNomi(std::vector<ProgrammaFirewall>& programmi) {
  std::vector<std::vector<ProgrammaFirewall*>> gruppi;
  std::unordered_map<std::string, std::size_t, HashIC, UgualeICFn> indici;
  for (ProgrammaFirewall& p : programmi) {
    const auto [posto, nuovo] = indici.try_emplace(p.Nome, gruppi.size());
    if (nuovo) gruppi.emplace_back();
    // Groups keep the order in which each name first appears. The pointers stay valid because
    // programmi is not resized inside this function.
    gruppi[posto->second].push_back(&p);
  }

  using Etichettatore = std::string (*)(std::string_view);
  static constexpr Etichettatore etichettatori[] = {
      [](std::string_view p) { return NomeCartella(p); },
      [](std::string_view p) { return std::string(UltimaParte(p)); },
      [](std::string_view p) {
        const std::string cartella = NomeCartella(p);
        const std::string file(UltimaParte(p));
        return cartella.empty() ? file : cartella + "\\" + file;
      },
      [](std::string_view p) { return Formato::Tilde(p); },
  };
  for (const auto& gruppo : gruppi) {
    // A name held by a single program keeps no label.
    if (gruppo.size() < 2) continue;
    for (const Etichettatore etichetta : etichettatori) {
      std::vector<std::string> etichette;
      std::unordered_map<std::string, int, HashIC, UgualeICFn> viste;
      bool valide = true;
      for (const ProgrammaFirewall* p : gruppo) {
        etichette.push_back(etichetta(p->Percorso));
        // One labeller is used only when every label in the group is non-empty and the map viste
        // admits each label just once. For example, C:\A\x.exe and C:\B\x.exe, both named "x",
        // become "x (A)" and "x (B)".
        valide = valide && !etichette.back().empty() && viste.try_emplace(etichette.back(), 0).second;
      }
      // When no labeller tells the group apart, its names stay equal.
      if (!valide) continue;
      for (std::size_t i = 0; i < gruppo.size(); ++i) gruppo[i]->Nome += " (" + etichette[i] + ")";
      break;
    }
  }
}

StatoFirewall Leggi() {
  StatoFirewall stato;
  std::unique_ptr<FirewallCom::Policy> policy;
  try {
    policy = FirewallCom::Sistema::Attuale().CreaPolicy();
  } catch (const std::exception& e) {
    stato.Errore = e.what();
    return stato;
  }
  // A null policy and a thrown one both end the read with Ok false and no profiles.
  if (!policy) {
    stato.Errore = "il firewall di Windows non risponde";
    return stato;
  }
  try {
    const std::int32_t inUso = policy->ProfiliCorrenti();
    for (const RigaProfilo& riga : TabellaProfili) {
      const FirewallCom::LetturaProfilo letto = policy->Profilo(riga.Tipo);
      ProfiloFirewall profilo;
      profilo.Nome = riga.Nome;
      profilo.Tipo = riga.Tipo;
      // ProfiliCorrenti gives 0 when unreadable, so then no profile is marked in use.
      profilo.InUso = (inUso & riga.Tipo) != 0;
      profilo.Acceso = letto.Acceso;
      profilo.BloccaTutto = letto.BloccaTutto;
      profilo.EntrataBloccata = letto.AzioneEntrata == FirewallCom::AzioneBlocca;
      profilo.UscitaBloccata = letto.AzioneUscita == FirewallCom::AzioneBlocca;
      stato.Profili.push_back(std::move(profilo));
    }
    Raccolta raccolta;
    // An exception from the walk or from Conta lands in the catch below. The profiles read so far
    // are kept, but Programmi stays empty and Ok stays false.
    policy->Regole([&](const FirewallCom::Regola& regola) { Conta(raccolta, regola); });
    std::vector<ProgrammaFirewall> programmi = raccolta.Prendi();
    DistinguiNomi(programmi);
    // Programs with the most active rules come first, then names in case-insensitive order. The
    // sort is stable, so ties keep the order of their first rule.
    std::stable_sort(programmi.begin(), programmi.end(), [](const ProgrammaFirewall& a, const ProgrammaFirewall& b) {
      if (a.Attive != b.Attive) return a.Attive > b.Attive;
      return ConfrontaIC(a.Nome, b.Nome) < 0;
    });
    stato.Programmi = std::move(programmi);
    stato.Ok = true;
  } catch (const std::exception& e) {
    stato.Errore = e.what();
  }
  return stato;
}

}  // namespace Firewall

}  // namespace torvin
