#include "engine/piano/piano.h"

#include "engine/base/ambiente.h"
#include "engine/base/hash_testo.h"
#include "engine/base/percorsi.h"
#include "engine/base/sostituibile.h"
#include "engine/base/unicode.h"
#include "engine/cestino.h"
#include "engine/formato.h"
#include "engine/lingua.h"
#include "engine/registro.h"
#include "engine/verifica.h"

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <numeric>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace torvin::Piano {

namespace {

using Stato = Verifica::Stato;
using InsiemeEsatto = std::unordered_set<std::string, HashTestoFn, std::equal_to<>>;

const Osservatore& SenzaOsservatore() {
  static const Osservatore nessuno;
  return nessuno;
}

// What became of one planned path.
enum class Fine {
  DaFare,
  Spostata,
  ConLaCartella,  // it lay inside a folder the request moved, and went with it
  Fallita,        // the shell left it where it is
  Cambiata,       // not what the scan saw
  Sparita,        // nothing there any more
  Trattenuta,     // its set of identical files has a copy changed since the scan
  UltimaCopia,    // its set would have lost its last copy
};

struct Mossa {
  Verifica::Vista Vista;
  RitrovamentoPtr Ritrovamento;
  GruppoPtr Gruppo;  // null for a loose item
  std::int64_t Byte = 0;
  std::size_t Parte = 0;             // the named part that planned it
  std::vector<std::size_t> Insiemi;  // the sets of identical files it touches
  Fine Esito = Fine::DaFare;
};

// A set of identical files the request touches.
struct Insieme {
  GruppoPtr Gruppo;
  std::vector<Verifica::Vista> Copie;  // every copy, as the scan saw it
  std::optional<std::string> Tenuta;   // the copy the request keeps, when it names one
  bool Cambiato = false;               // a copy is not what the scan saw: the set stays whole
  bool Rifiutato = false;              // no copy would stay
  Elenco::Identita Superstite;         // the copy that stays, when its identity is known
};

// Only a set of identical files is one copy of the same bytes at every path; other groups list
// what a kind gathers (a browser's caches, a program's data).
bool DiCopie(const Ritrovamento& r) { return r.Tipo.empty(); }

// What the scan saw of each of the group's paths, in order: the section's record of that very
// path; else, in a set of identical files, a file of the set's size; else the path alone.
std::vector<Verifica::Vista> VisteDelGruppo(const Ritrovamento& r, const Gruppo& gruppo) {
  std::vector<Verifica::Vista> viste;
  for (std::size_t i = 0; i < gruppo.Percorsi.size(); ++i) {
    const std::string& p = gruppo.Percorsi[i];
    if (i < gruppo.Viste.size() && gruppo.Viste[i].Percorso == p) {
      viste.push_back(Verifica::Vista::Di(gruppo.Viste[i], r.Inizio));
    } else if (DiCopie(r)) {
      viste.push_back({p, gruppo.Peso, std::nullopt, Genere::File, {}, {}, r.Inizio});
    } else {
      viste.push_back(Verifica::Vista::SoloPercorso(p, r.Inizio));
    }
  }
  return viste;
}

// Takes the paths out of a group, with the size labels and records that run parallel to them.
// The caller holds the coordinator's lock.
void TogliPercorsi(Gruppo& gruppo, const InsiemeEsatto& via) {
  const bool conPesi = gruppo.Pesi.size() == gruppo.Percorsi.size();
  const bool conViste = gruppo.Viste.size() == gruppo.Percorsi.size();
  std::size_t tenuti = 0;
  for (std::size_t i = 0; i < gruppo.Percorsi.size(); ++i) {
    if (via.count(gruppo.Percorsi[i]) != 0) continue;
    if (tenuti != i) {
      gruppo.Percorsi[tenuti] = std::move(gruppo.Percorsi[i]);
      if (conPesi) gruppo.Pesi[tenuti] = std::move(gruppo.Pesi[i]);
      if (conViste) gruppo.Viste[tenuti] = std::move(gruppo.Viste[i]);
    }
    ++tenuti;
  }
  gruppo.Percorsi.resize(tenuti);
  if (conPesi) gruppo.Pesi.resize(tenuti);
  if (conViste) gruppo.Viste.resize(tenuti);
}

class Pianificazione {
 public:
  Pianificazione(Motore& motore, const Richiesta& richiesta)
      : motore_(motore), richiesta_(richiesta), profilo_(Ambiente::Attuale().Cartella(CartellaNota::Profilo)) {}

  Esito Esegui() {
    if (!Risolvi()) return std::move(esito_);
    if (mosse_.empty()) return Vuoto();
    // Nothing moves unless its journal line can be written.
    Registro::Aperto registro = Registro::Aperto::Apri();
    if (!registro) return Rifiuta(500, Rifiuto("piano.registro", {registro.Errore()}));
    if (tuttoONiente_ && mosse_.size() > 1 && !TuttoCome()) return Rifiuta(409, Rifiuto("piano.cambiato"));
    // The slow work that is no check comes before the first check.
    Cestino::Spostamento cestino;
    for (const std::vector<std::size_t>& unita : Unita()) EseguiUnita(unita, cestino);
    Registra(cestino.Concludi(), registro);
    Riordina();
    motore_.Cambiato();
    return Concludi();
  }

 private:
  // --- What the user named, against the findings.

  bool Risolvi() {
    switch (richiesta_.Via) {
      case Rotta::Categoria:
        return SuCategoria();
      case Rotta::Selezione:
        return SuSelezione();
      case Rotta::Gruppo:
        return SuGruppo();
      case Rotta::Tieni:
        return SuTieni();
      case Rotta::TieniTutti:
        return SuTieniTutti();
      case Rotta::Copie:
        return SuCopie();
    }
    return false;
  }

  bool SuCategoria() {
    const RitrovamentoPtr r = motore_.TrovaRitrovamento(richiesta_.Id);
    std::lock_guard<std::mutex> tieni(motore_.Blocco());
    if (!r || r->Modo != "delete" || !r->Gruppi.empty()) return Rifiutata(400, Rifiuto("piano.categoria_non_cestinabile"));
    Voci(r);
    Tocca();
    return true;
  }

  bool SuSelezione() {
    for (const Scelta& scelta : richiesta_.Selezione) {
      const RitrovamentoPtr r = scelta.Id ? motore_.TrovaRitrovamento(*scelta.Id) : nullptr;
      if (!r || r->Modo != "delete") {
        esito_.Saltati.push_back(scelta.Id.value_or("?"));
        continue;
      }
      std::lock_guard<std::mutex> tieni(motore_.Blocco());
      switch (scelta.Tipo) {
        case Scelta::Cosa::Nulla:
          esito_.Saltati.push_back(scelta.Nome);
          break;
        case Scelta::Cosa::Gruppo: {
          if (scelta.Gruppo < 0 || static_cast<std::size_t>(scelta.Gruppo) >= r->Gruppi.size()) {
            esito_.Saltati.push_back(r->Id + "#" + std::to_string(scelta.Gruppo));
            break;
          }
          const GruppoPtr g = r->Gruppi[static_cast<std::size_t>(scelta.Gruppo)];
          // The first copy is the one kept.
          if (g->Percorsi.size() < 2) {
            esito_.Saltati.push_back(g->Nome);
            break;
          }
          NominaGruppo(r, g, g->Percorsi.front(), {g->Percorsi.begin() + 1, g->Percorsi.end()});
          break;
        }
        case Scelta::Cosa::Voce: {
          // Only a path of the finding can be moved, whatever the page sends.
          const Voce* trovata = scelta.Percorso && !scelta.Percorso->empty() ? r->VoceMostrata(*scelta.Percorso, profilo_) : nullptr;
          if (!trovata) {
            esito_.Saltati.push_back(scelta.Nome);
            break;
          }
          NuovaParte();
          Aggiungi(Verifica::Vista::Di(*trovata, r->Inizio), r, nullptr, trovata->Peso);
          break;
        }
        case Scelta::Cosa::Voci:
          Voci(r);
          break;
      }
    }
    std::lock_guard<std::mutex> tieni(motore_.Blocco());
    Tocca();
    return true;
  }

  bool SuGruppo() {
    const RitrovamentoPtr r = motore_.TrovaRitrovamento(richiesta_.Id);
    std::lock_guard<std::mutex> tieni(motore_.Blocco());
    const GruppoPtr g = GruppoDi(r, richiesta_.Gruppo);
    // A startup entry's one path is the command it starts, a program's its installation: neither
    // is moved here.
    if (!g || r->Tipo.empty() || r->Tipo == "apps" || r->Tipo == "avvio" || r->Tipo == "avvio-sys") {
      return Rifiutata(400, Rifiuto("piano.gruppo_inesistente"));
    }
    // The group goes whole or stays.
    tuttoONiente_ = true;
    NominaGruppo(r, g, std::nullopt, g->Percorsi);
    Tocca();
    return true;
  }

  bool SuTieni() {
    const RitrovamentoPtr r = motore_.TrovaRitrovamento("duplicates");
    std::lock_guard<std::mutex> tieni(motore_.Blocco());
    const GruppoPtr g = GruppoDi(r, richiesta_.Gruppo);
    const auto k = richiesta_.Tenuta;
    if (!g || !k || *k < 0 || static_cast<std::size_t>(*k) >= g->Percorsi.size()) return Rifiutata(400, Rifiuto("piano.gruppo_inesistente"));
    std::vector<std::string> via;
    for (std::size_t i = 0; i < g->Percorsi.size(); ++i) {
      if (i != static_cast<std::size_t>(*k)) via.push_back(g->Percorsi[i]);
    }
    NominaGruppo(r, g, g->Percorsi[static_cast<std::size_t>(*k)], via);
    Tocca();
    return true;
  }

  bool SuTieniTutti() {
    const RitrovamentoPtr r = motore_.TrovaRitrovamento("duplicates");
    std::lock_guard<std::mutex> tieni(motore_.Blocco());
    if (!r || r->Gruppi.empty()) return Rifiutata(400, Rifiuto("piano.nessun_duplicato"));
    for (const GruppoPtr& g : r->Gruppi) {
      if (g->Percorsi.size() > 1) NominaGruppo(r, g, g->Percorsi.front(), {g->Percorsi.begin() + 1, g->Percorsi.end()});
    }
    Tocca();
    return true;
  }

  bool SuCopie() {
    const RitrovamentoPtr r = motore_.TrovaRitrovamento(richiesta_.Id);
    std::lock_guard<std::mutex> tieni(motore_.Blocco());
    // A finding shown only is not the page's to move from: the groups of installed programs list
    // a program's folder and, as its last "path", the registry key it came from.
    const GruppoPtr g = r && r->Modo == "delete" ? GruppoDi(r, richiesta_.Gruppo) : nullptr;
    if (!g || richiesta_.Copie.empty()) return Rifiutata(400, Rifiuto("piano.gruppo_inesistente"));
    // Only the group's own paths can be chosen, whatever the page sends, each by its exact name:
    // a folder that tells letter case apart may hold both "a.bin" and "A.bin".
    const InsiemeEsatto voluti(richiesta_.Copie.begin(), richiesta_.Copie.end());
    std::vector<std::string> scelta;
    std::size_t restanti = 0;
    for (const std::string& p : g->Percorsi) {
      if (voluti.count(p) != 0 || voluti.count(Formato::Tilde(p, profilo_)) != 0) {
        scelta.push_back(p);
      } else {
        ++restanti;
      }
    }
    if (scelta.empty()) return Rifiutata(400, Rifiuto("piano.nessuna_copia"));
    if (restanti == 0) return Rifiutata(409, Rifiuto("piano.ultima_copia"));
    tuttoONiente_ = true;
    NominaGruppo(r, g, std::nullopt, scelta);
    Tocca();
    return true;
  }

  static GruppoPtr GruppoDi(const RitrovamentoPtr& r, const std::optional<int>& indice) {
    if (!r || !indice || *indice < 0 || static_cast<std::size_t>(*indice) >= r->Gruppi.size()) return nullptr;
    return r->Gruppi[static_cast<std::size_t>(*indice)];
  }

  // Every loose item of the finding, once however often it is named.
  void Voci(const RitrovamentoPtr& r) {
    if (!tutte_.insert(r.get()).second) return;
    NuovaParte();
    for (const Voce& v : r->Voci) Aggiungi(Verifica::Vista::Di(v, r->Inizio), r, nullptr, v.Peso);
  }

  // Paths of one group, once however often it is named; `tenuta`: the copy a set keeps.
  void NominaGruppo(const RitrovamentoPtr& r, const GruppoPtr& g, std::optional<std::string> tenuta,
              const std::vector<std::string>& via) {
    if (!gruppi_.insert(g.get()).second) return;
    NuovaParte();
    const std::vector<Verifica::Vista> viste = VisteDelGruppo(*r, *g);
    std::optional<std::size_t> insieme;
    if (DiCopie(*r)) {
      insieme = InsiemeDi(*r, g);
      insiemi_[*insieme].Tenuta = std::move(tenuta);
    }
    const InsiemeEsatto mossi(via.begin(), via.end());
    for (const Verifica::Vista& v : viste) {
      if (mossi.count(v.Percorso) == 0) continue;
      const std::int64_t byte = DiCopie(*r) ? g->Peso : v.Peso.value_or(0);
      if (const auto m = Aggiungi(v, r, g, byte); m && insieme) Collega(*m, *insieme);
    }
  }

  void NuovaParte() { ++parti_; }

  // A path planned once: a repeat is dropped, whichever part names it first keeps it.
  std::optional<std::size_t> Aggiungi(const Verifica::Vista& vista, const RitrovamentoPtr& r, const GruppoPtr& g,
                                      std::int64_t byte) {
    const auto [posto, nuovo] = indice_.try_emplace(vista.Percorso, mosse_.size());
    if (!nuovo) return std::nullopt;
    mosse_.push_back({vista, r, g, byte, parti_ - 1, {}, Fine::DaFare});
    return posto->second;
  }

  // The set of the group's copies, made the first time it is touched.
  std::size_t InsiemeDi(const Ritrovamento& r, const GruppoPtr& g) {
    const auto [posto, nuovo] = perGruppo_.try_emplace(g.get(), insiemi_.size());
    if (nuovo) insiemi_.push_back({g, VisteDelGruppo(r, *g), std::nullopt});
    return posto->second;
  }

  void Collega(std::size_t mossa, std::size_t insieme) {
    std::vector<std::size_t>& suoi = mosse_[mossa].Insiemi;
    if (std::find(suoi.begin(), suoi.end(), insieme) == suoi.end()) suoi.push_back(insieme);
  }

  static bool PuoEssereCartella(const Verifica::Vista& v) { return !v.Tipo || *v.Tipo == Genere::Cartella; }

  // The sets of identical files the planned paths touch: one of their copies, a folder holding
  // one, or the same file under another path. The caller holds the coordinator's lock.
  void Tocca() {
    for (std::size_t i = 0; i < mosse_.size(); ++i) {
      const Verifica::Vista& v = mosse_[i].Vista;
      if (PuoEssereCartella(v)) cartelle_.emplace(v.Percorso, i);
      if (v.Identita.Nota()) perIdentita_.emplace(Chiave(v.Identita), i);
    }
    if (const RitrovamentoPtr& r = duplicati_) {
      for (const GruppoPtr& g : r->Gruppi) {
        for (std::size_t c = 0; c < g->Percorsi.size(); ++c) {
          const std::string& p = g->Percorsi[c];
          std::optional<std::size_t> mossa;
          if (const auto m = indice_.find(p); m != indice_.end()) {
            mossa = m->second;
          } else if (const auto dentro = CartellaCheContiene(p)) {
            mossa = dentro;
          } else if (c < g->Viste.size() && g->Viste[c].Identita.Nota()) {
            if (const auto m = perIdentita_.find(Chiave(g->Viste[c].Identita)); m != perIdentita_.end()) mossa = m->second;
          }
          if (mossa) Collega(*mossa, InsiemeDi(*r, g));
        }
      }
    }
  }

  // The planned folder that holds the path, ignoring letter case: a set is rather kept whole than
  // lose a copy to a folder of another spelling.
  std::optional<std::size_t> CartellaCheContiene(const std::string& percorso) const {
    if (cartelle_.empty()) return std::nullopt;
    for (std::string q = Percorsi::Madre(percorso); !q.empty(); q = Percorsi::Madre(q)) {
      if (const auto c = cartelle_.find(q); c != cartelle_.end()) return c->second;
    }
    return std::nullopt;
  }

  static std::string Chiave(const Elenco::Identita& i) {
    return std::to_string(i.Volume) + ":" + std::to_string(i.File.Alto) + ":" + std::to_string(i.File.Basso);
  }

  // --- The moves.

  // Every path of a group that goes whole or stays, checked before any of them moves.
  bool TuttoCome() {
    bool tutto = true;
    for (const Mossa& m : mosse_) {
      const Verifica::Esame esame = Verifica::Esamina(m.Vista);
      if (esame.Come == Stato::Cambiato) {
        Cambiato(m.Vista);
        tutto = false;
      }
    }
    return tutto;
  }

  // The paths in order, those that share a set of identical files together, at the place of the
  // first of them.
  std::vector<std::vector<std::size_t>> Unita() {
    std::vector<std::size_t> capo(mosse_.size());
    std::iota(capo.begin(), capo.end(), 0);
    const std::function<std::size_t(std::size_t)> trova = [&](std::size_t i) {
      while (capo[i] != i) i = capo[i] = capo[capo[i]];
      return i;
    };
    std::map<std::size_t, std::size_t> primaDelSet;
    for (std::size_t i = 0; i < mosse_.size(); ++i) {
      for (const std::size_t s : mosse_[i].Insiemi) {
        const auto [posto, nuovo] = primaDelSet.try_emplace(s, i);
        if (!nuovo) {
          const std::size_t a = trova(posto->second), b = trova(i);
          capo[std::max(a, b)] = std::min(a, b);
        }
      }
    }
    std::map<std::size_t, std::vector<std::size_t>> perCapo;
    for (std::size_t i = 0; i < mosse_.size(); ++i) perCapo[trova(i)].push_back(i);
    std::vector<std::vector<std::size_t>> unita;
    for (auto& [primo, membri] : perCapo) unita.push_back(std::move(membri));
    return unita;
  }

  void EseguiUnita(const std::vector<std::size_t>& unita, Cestino::Spostamento& cestino) {
    std::vector<std::size_t> insiemi;
    for (const std::size_t i : unita) {
      for (const std::size_t s : mosse_[i].Insiemi) {
        if (std::find(insiemi.begin(), insiemi.end(), s) == insiemi.end()) insiemi.push_back(s);
      }
    }
    if (!insiemi.empty()) GiudicaInsiemi(unita, insiemi);
    const Osservatore& osserva = Sostituzione<Osservatore>::Attuale(SenzaOsservatore);
    for (const std::size_t i : unita) {
      Mossa& m = mosse_[i];
      if (m.Esito != Fine::DaFare) continue;
      if (DentroUnaSpostata(m.Vista.Percorso)) {
        m.Esito = Fine::ConLaCartella;
        continue;
      }
      // The folder and name of an entry, whatever path reached them.
      const auto voce = [&](const Elenco::Identita& madre) {
        return madre.Nota() ? Chiave(madre) + "\\" + Maiuscolo(Percorsi::Nome(m.Vista.Percorso)) : std::string();
      };
      if (osserva.Controllo) osserva.Controllo(m.Vista.Percorso);
      // Right before its own move.
      const Verifica::Esame esame = Verifica::Esamina(m.Vista);
      if (esame.Come == Stato::Assente && voceSpostate_.count(voce(esame.Madre)) != 0) {
        // Another path of an entry this request moved (a linked folder, another letter case).
        m.Esito = Fine::ConLaCartella;
      } else if (esame.Come == Stato::Assente) {
        m.Esito = Fine::Sparita;
        esito_.Spariti.push_back(Mostrato(m.Vista.Percorso));
      } else if (esame.Come == Stato::Cambiato) {
        m.Esito = Fine::Cambiata;
        Cambiato(m.Vista);
      } else if (std::any_of(m.Insiemi.begin(), m.Insiemi.end(), [&](std::size_t s) {
                   return esame.Identita.Nota() && insiemi_[s].Superstite == esame.Identita;
                 })) {
        // Now the very file that was to stay.
        m.Esito = Fine::UltimaCopia;
        esito_.UltimaCopia.push_back(Mostrato(m.Vista.Percorso));
      } else if (cestino.Sposta(m.Vista.Percorso, esame.Madre)) {
        m.Esito = Fine::Spostata;
        if (esame.Madre.Nota()) voceSpostate_.insert(voce(esame.Madre));
        if (esame.Cartella) spostate_.insert(m.Vista.Percorso);
      } else {
        m.Esito = Fine::Fallita;
      }
      if (osserva.Spostato) osserva.Spostato(m.Vista.Percorso);
    }
  }

  // Every set the unit touches is judged by all its copies first: one changed keeps the set
  // whole; otherwise a copy must stay that the request does not move and that is as the scan saw
  // it (the kept one, where the request names it). The paths of a set that fails either stay.
  void GiudicaInsiemi(const std::vector<std::size_t>& unita, const std::vector<std::size_t>& insiemi) {
    std::unordered_map<std::string, Verifica::Esame, HashTestoFn, std::equal_to<>> esami;
    const auto esamina = [&](const Verifica::Vista& v) -> const Verifica::Esame& {
      auto [posto, nuovo] = esami.try_emplace(v.Percorso);
      if (nuovo) posto->second = Verifica::Esamina(v);
      return posto->second;
    };
    for (const std::size_t s : insiemi) {
      for (const Verifica::Vista& copia : insiemi_[s].Copie) {
        const Verifica::Esame& esame = esamina(copia);
        if (esame.Come != Stato::Cambiato) continue;
        insiemi_[s].Cambiato = true;
        Cambiato(copia);
      }
    }
    // What the unit would move, by identity: a copy that is one of them under another path goes too.
    std::set<std::string> mossi;
    for (const std::size_t i : unita) {
      if (mosse_[i].Vista.Tipo == Genere::Cartella) continue;
      const Verifica::Esame& esame = esamina(mosse_[i].Vista);
      if (esame.Identita.Nota()) mossi.insert(Chiave(esame.Identita));
    }
    for (const std::size_t s : insiemi) {
      Insieme& insieme = insiemi_[s];
      if (insieme.Cambiato) continue;
      bool resta = false;
      for (const Verifica::Vista& copia : insieme.Copie) {
        if (insieme.Tenuta && copia.Percorso != *insieme.Tenuta) continue;
        if (indice_.count(copia.Percorso) != 0 || CartellaCheContiene(copia.Percorso)) continue;
        const Verifica::Esame& esame = esamina(copia);
        if (esame.Come != Stato::Come || (esame.Identita.Nota() && mossi.count(Chiave(esame.Identita)) != 0)) continue;
        insieme.Superstite = esame.Identita;
        resta = true;
        break;
      }
      insieme.Rifiutato = !resta;
    }
    for (const std::size_t i : unita) {
      Mossa& m = mosse_[i];
      const auto cambiato = std::any_of(m.Insiemi.begin(), m.Insiemi.end(), [&](std::size_t s) { return insiemi_[s].Cambiato; });
      const auto rifiutato = std::any_of(m.Insiemi.begin(), m.Insiemi.end(), [&](std::size_t s) { return insiemi_[s].Rifiutato; });
      if (cambiato) {
        m.Esito = Fine::Trattenuta;
      } else if (rifiutato) {
        m.Esito = Fine::UltimaCopia;
        esito_.UltimaCopia.push_back(Mostrato(m.Vista.Percorso));
      }
    }
  }

  // Whether a folder this request moved holds the path (its exact spelling: a folder that tells
  // letter case apart holds "x" and "X" as two folders).
  bool DentroUnaSpostata(const std::string& percorso) const {
    if (spostate_.empty()) return false;
    for (std::string q = Percorsi::Madre(percorso); !q.empty(); q = Percorsi::Madre(q)) {
      if (spostate_.count(q) != 0) return true;
    }
    return false;
  }

  void Cambiato(const Verifica::Vista& vista) {
    if (!cambiati_.insert(vista.Percorso).second) return;
    esito_.Cambiati.push_back(Mostrato(vista.Percorso));
    // A folder the user was shown: a program that keeps writing there is the likely cause.
    if (vista.Tipo == Genere::Cartella) esito_.CartellaCambiata = true;
  }

  std::string Mostrato(const std::string& percorso) const { return Formato::Tilde(percorso, profilo_); }

  // --- Afterwards.

  void Registra(std::vector<Cestino::Spostato> spostati, Registro::Aperto& registro) {
    if (spostati.empty()) return;
    std::vector<std::pair<std::string, std::int64_t>> pesi;
    std::set<std::size_t> parti;
    std::string primo;
    for (const Mossa& m : mosse_) {
      if (m.Esito != Fine::Spostata) continue;
      pesi.emplace_back(m.Vista.Percorso, m.Byte);
      parti.insert(m.Parte);
      if (primo.empty()) primo = std::string(Percorsi::Nome(m.Vista.Percorso));
    }
    std::string azione;
    switch (richiesta_.Via) {
      case Rotta::Categoria:
        azione = "Categoria: " + mosse_.front().Ritrovamento->Nome;
        break;
      case Rotta::Selezione:
        azione = "Selezione multipla (" + std::to_string(parti.size()) + " voci)";
        break;
      case Rotta::Gruppo:
        azione = "Residui: " + mosse_.front().Gruppo->Nome;
        break;
      case Rotta::Tieni:
      case Rotta::Copie:
        azione = "Duplicati: " + primo;
        break;
      case Rotta::TieniTutti:
        azione = "Duplicati: pulizia completa (" + std::to_string(spostati.size()) + " copie)";
        break;
    }
    // Counted once, a path inside a folder that also moved with it; a group that goes whole
    // counts as the scan measured it.
    const std::int64_t byte = richiesta_.Via == Rotta::Gruppo ? mosse_.front().Gruppo->Peso : Ritrovamento::SommaDistinta(pesi);
    if (auto errore = registro.Scrivi(azione, spostati, byte)) esito_.NonRegistrato = errore;
  }

  // What left its place leaves the findings, by its exact path; what changed, failed or was kept
  // back stays listed (after "/api/trash", what failed leaves too).
  void Riordina() {
    const bool viaIFalliti = richiesta_.Via == Rotta::Categoria;
    const auto lascia = [&](Fine f) {
      return f == Fine::Spostata || f == Fine::ConLaCartella || f == Fine::Sparita || (viaIFalliti && f == Fine::Fallita);
    };
    std::map<Ritrovamento*, std::pair<RitrovamentoPtr, std::vector<std::string>>> voci;
    InsiemeEsatto via;
    bool falliti = false;
    for (const Mossa& m : mosse_) {
      falliti = falliti || m.Esito == Fine::Fallita;
      if (!lascia(m.Esito)) continue;
      via.insert(m.Vista.Percorso);
      if (!m.Gruppo) {
        auto& [r, percorsi] = voci[m.Ritrovamento.get()];
        r = m.Ritrovamento;
        percorsi.push_back(m.Vista.Percorso);
      }
    }
    // A copy of a set that went inside a folder leaves its set too.
    for (const Insieme& insieme : insiemi_) {
      for (const Verifica::Vista& copia : insieme.Copie) {
        const auto dentro = CartellaCheContiene(copia.Percorso);
        if (dentro && lascia(mosse_[*dentro].Esito) && mosse_[*dentro].Esito != Fine::Sparita) via.insert(copia.Percorso);
      }
    }
    std::lock_guard<std::mutex> tieni(motore_.Blocco());
    for (auto& [chiave, coppia] : voci) coppia.first->TogliVoci(coppia.second);
    std::set<torvin::Gruppo*> toccati;
    for (const Mossa& m : mosse_) {
      if (m.Gruppo && toccati.insert(m.Gruppo.get()).second) TogliPercorsi(*m.Gruppo, via);
    }
    for (const Insieme& insieme : insiemi_) {
      if (toccati.insert(insieme.Gruppo.get()).second) TogliPercorsi(*insieme.Gruppo, via);
    }
    // A group of "/api/trash_group" leaves once nothing of it failed or stayed.
    if (richiesta_.Via == Rotta::Gruppo && !falliti && !mosse_.empty() &&
        std::all_of(mosse_.begin(), mosse_.end(), [&](const Mossa& m) { return lascia(m.Esito); })) {
      std::erase(mosse_.front().Ritrovamento->Gruppi, mosse_.front().Gruppo);
    }
    if (duplicati_) std::erase_if(duplicati_->Gruppi, [](const GruppoPtr& g) { return g->Percorsi.size() < 2; });
    for (const Mossa& m : mosse_) {
      if (m.Gruppo && DiCopie(*m.Ritrovamento) && m.Ritrovamento != duplicati_) {
        std::erase_if(m.Ritrovamento->Gruppi, [](const GruppoPtr& g) { return g->Percorsi.size() < 2; });
      }
    }
  }

  Esito Concludi() {
    for (const Mossa& m : mosse_) {
      if (m.Esito == Fine::Spostata) ++esito_.Spostati;
      if (m.Esito == Fine::Fallita) ++esito_.Falliti;
    }
    if (esito_.Spostati == 0 && esito_.Falliti == 0 && esito_.Spariti.empty()) {
      // Nothing left its place: the request as a whole was refused, and says why.
      if (richiesta_.Via == Rotta::Selezione && (!esito_.Cambiati.empty() || esito_.UltimaCopia.empty())) {
        return Rifiuta(400, Rifiuto("piano.niente"));
      }
      if (!esito_.Cambiati.empty()) return Rifiuta(409, Rifiuto("piano.cambiato"));
      if (!esito_.UltimaCopia.empty()) return Rifiuta(409, Rifiuto("piano.ultima_copia"));
    }
    return std::move(esito_);
  }

  // A request that planned nothing.
  Esito Vuoto() {
    if (richiesta_.Via == Rotta::Selezione || richiesta_.Via == Rotta::TieniTutti) return Rifiuta(400, Rifiuto("piano.niente"));
    return std::move(esito_);
  }

  bool Rifiutata(int stato, Rifiuto rifiuto) {
    esito_.Stato = stato;
    esito_.Errore = rifiuto.Testo;
    esito_.Perche = std::move(rifiuto);
    return false;
  }

  Esito Rifiuta(int stato, Rifiuto rifiuto) {
    Rifiutata(stato, std::move(rifiuto));
    return std::move(esito_);
  }

  Motore& motore_;
  const Richiesta& richiesta_;
  const std::string profilo_;
  const RitrovamentoPtr duplicati_ = motore_.TrovaRitrovamento("duplicates");
  Esito esito_;
  bool tuttoONiente_ = false;
  std::size_t parti_ = 0;
  std::vector<Mossa> mosse_;
  std::unordered_map<std::string, std::size_t, HashTestoFn, std::equal_to<>> indice_;  // exact path -> its move
  std::unordered_set<const Ritrovamento*> tutte_;  // findings named whole
  std::unordered_set<const torvin::Gruppo*> gruppi_;
  std::vector<Insieme> insiemi_;
  std::unordered_map<const torvin::Gruppo*, std::size_t> perGruppo_;
  std::unordered_map<std::string, std::size_t, HashIC, UgualeICFn> cartelle_;  // planned folders (or unknown kinds)
  std::map<std::string, std::size_t> perIdentita_;  // planned paths by the identity the scan read
  InsiemeEsatto spostate_;                          // folders moved so far
  std::set<std::string> voceSpostate_;              // entries moved so far, by folder and name
  InsiemeEsatto cambiati_;
};

}  // namespace

Esito Esegui(Motore& motore, const Richiesta& richiesta) { return Pianificazione(motore, richiesta).Esegui(); }

}  // namespace torvin::Piano
