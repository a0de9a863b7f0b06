// Resolving a request into picks: one place per route for its rules, then the sets of identical
// files and the planned folders each pick reaches, by what the things are.

#include "engine/piano/piano_interno.h"

#include "engine/base/ambiente.h"
#include "engine/base/unicode.h"
#include "engine/formato.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace torvin::Piano {

namespace {

using InsiemeEsatto = std::unordered_set<std::string, HashTestoFn, std::equal_to<>>;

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

GruppoPtr GruppoDi(const RitrovamentoPtr& r, const std::optional<int>& indice) {
  if (!r || !indice || *indice < 0 || static_cast<std::size_t>(*indice) >= r->Gruppi.size()) return nullptr;
  return r->Gruppi[static_cast<std::size_t>(*indice)];
}

bool PuoEssereCartella(const Verifica::Vista& v) { return !v.Tipo || *v.Tipo == Genere::Cartella; }

// One request being resolved. Each route looks its finding up (the coordinator locks for that
// itself), then applies its rules under the coordinator's lock.
class Risoluzione {
 public:
  Risoluzione(Motore& motore, const Richiesta& richiesta, Pianificato& piano)
      : motore_(motore), richiesta_(richiesta), piano_(piano) {}

  bool Categoria();
  bool Selezione();
  bool Gruppo();
  bool Tieni();
  bool TieniTutti();
  bool Copie();

  // The sets of identical files and the planned folders each pick reaches.
  void Collega();

 private:
  bool Rifiutata(int stato, Rifiuto perche) {
    piano_.Resoconto.Stato = stato;
    piano_.Resoconto.Errore = perche.Testo;
    piano_.Resoconto.Perche = std::move(perche);
    piano_.Mosse.clear();
    return false;
  }
  // A group named by its index is the one the user looked at only while it holds what was shown.
  bool ComeMostrato(const torvin::Gruppo& g, const std::optional<std::vector<std::string>>& visti) const {
    return !visti || ComeVisto(g, *visti, piano_.Profilo);
  }
  bool ElencoCambiatoRifiuto() { return Rifiutata(409, Rifiuto("piano.elenco_cambiato")); }

  void Voci(const RitrovamentoPtr& r);
  void NominaGruppo(const RitrovamentoPtr& r, const GruppoPtr& g, std::optional<std::string> tenuta,
                    const std::vector<std::string>& via);
  std::optional<std::size_t> Aggiungi(const Verifica::Vista& vista, const RitrovamentoPtr& r, const GruppoPtr& g,
                                      std::int64_t byte);
  std::size_t InsiemeDi(const GruppoPtr& g, const std::vector<Verifica::Vista>& copie);
  void Lega(std::size_t mossa, std::size_t insieme);
  // Only the first few are worded: a finding named again may repeat thousands of items.
  void Doppia(const std::string& percorso) {
    Elencati& doppi = piano_.Resoconto.Doppi;
    if (doppi.Voci.size() < Elencati::Primi) {
      doppi.Aggiungi(piano_.Mostrato(percorso));
    } else {
      ++doppi.Totale;
    }
  }
  // The planned folder the path lies in, walking up from its real parent by identity; none when
  // in none; -1 when that cannot be told.
  std::optional<std::ptrdiff_t> CartellaDi(const std::string& percorso);

  Motore& motore_;
  const Richiesta& richiesta_;
  Pianificato& piano_;
  std::unordered_map<std::string, std::size_t, HashTestoFn, std::equal_to<>> perPercorso_;  // exact path -> pick
  std::unordered_set<const Ritrovamento*> tutte_;  // findings named whole
  std::unordered_set<const torvin::Gruppo*> gruppi_;
  std::unordered_map<const torvin::Gruppo*, std::size_t> perGruppo_;  // -> its set
  PerLuogo<std::size_t> perLuogo_;                                    // picks by what they are
  PerLuogo<std::size_t> cartelle_;                                    // planned folders by what they are
  bool cartellaIgnota_ = false;  // a planned folder nothing tells the place of
  bool sceltaIgnota_ = false;    // a pick nothing tells the place of
};

bool Risoluzione::Categoria() {
  const RitrovamentoPtr r = motore_.TrovaRitrovamento(richiesta_.Id);
  std::lock_guard<std::mutex> tieni(motore_.Blocco());
  if (!r || r->Modo != "delete" || !r->Gruppi.empty()) return Rifiutata(400, Rifiuto("piano.categoria_non_cestinabile"));
  Voci(r);
  return true;
}

bool Risoluzione::Selezione() {
  std::vector<RitrovamentoPtr> trovati;
  for (const Scelta& scelta : richiesta_.Selezione) trovati.push_back(scelta.Id ? motore_.TrovaRitrovamento(*scelta.Id) : nullptr);
  std::lock_guard<std::mutex> tieni(motore_.Blocco());
  for (std::size_t n = 0; n < richiesta_.Selezione.size(); ++n) {
    const Scelta& scelta = richiesta_.Selezione[n];
    const RitrovamentoPtr& r = trovati[n];
    if (!r || r->Modo != "delete") {
      piano_.Resoconto.Saltati.push_back(scelta.Id.value_or("?"));
      continue;
    }
    switch (scelta.Tipo) {
      case Scelta::Cosa::Nulla:
        piano_.Resoconto.Saltati.push_back(scelta.Nome);
        break;
      case Scelta::Cosa::Gruppo: {
        if (scelta.Gruppo < 0 || static_cast<std::size_t>(scelta.Gruppo) >= r->Gruppi.size()) {
          piano_.Resoconto.Saltati.push_back(r->Id + "#" + std::to_string(scelta.Gruppo));
          break;
        }
        const GruppoPtr g = r->Gruppi[static_cast<std::size_t>(scelta.Gruppo)];
        if (!ComeMostrato(*g, scelta.Visti)) return ElencoCambiatoRifiuto();
        // The first copy is the one kept.
        if (g->Percorsi.size() < 2) {
          piano_.Resoconto.Saltati.push_back(g->Nome);
          break;
        }
        NominaGruppo(r, g, g->Percorsi.front(), {g->Percorsi.begin() + 1, g->Percorsi.end()});
        break;
      }
      case Scelta::Cosa::Voce: {
        // Only a path of the finding can be moved, whatever the page sends.
        const torvin::Voce* trovata =
            scelta.Percorso && !scelta.Percorso->empty() ? r->VoceMostrata(*scelta.Percorso, piano_.Profilo) : nullptr;
        if (!trovata) {
          piano_.Resoconto.Saltati.push_back(scelta.Nome);
          break;
        }
        ++piano_.Parti;
        Aggiungi(Verifica::Vista::Di(*trovata, r->Inizio), r, nullptr, trovata->Peso);
        break;
      }
      case Scelta::Cosa::Voci:
        Voci(r);
        break;
    }
  }
  return true;
}

bool Risoluzione::Gruppo() {
  const RitrovamentoPtr r = motore_.TrovaRitrovamento(richiesta_.Id);
  std::lock_guard<std::mutex> tieni(motore_.Blocco());
  const GruppoPtr g = GruppoDi(r, richiesta_.Gruppo);
  // A startup entry's one path is the command it starts, a program's its installation: neither
  // is moved here.
  if (!g || r->Tipo.empty() || r->Tipo == "apps" || r->Tipo == "avvio" || r->Tipo == "avvio-sys") {
    return Rifiutata(400, Rifiuto("piano.gruppo_inesistente"));
  }
  if (!ComeMostrato(*g, richiesta_.Visti)) return ElencoCambiatoRifiuto();
  // The group goes whole or stays.
  piano_.TuttoONiente = true;
  NominaGruppo(r, g, std::nullopt, g->Percorsi);
  return true;
}

bool Risoluzione::Tieni() {
  const RitrovamentoPtr r = motore_.TrovaRitrovamento("duplicates");
  std::lock_guard<std::mutex> tieni(motore_.Blocco());
  const GruppoPtr g = GruppoDi(r, richiesta_.Gruppo);
  const auto k = richiesta_.Tenuta;
  if (!g || !k || *k < 0 || static_cast<std::size_t>(*k) >= g->Percorsi.size()) return Rifiutata(400, Rifiuto("piano.gruppo_inesistente"));
  if (!ComeMostrato(*g, richiesta_.Visti)) return ElencoCambiatoRifiuto();
  std::vector<std::string> via;
  for (std::size_t i = 0; i < g->Percorsi.size(); ++i) {
    if (i != static_cast<std::size_t>(*k)) via.push_back(g->Percorsi[i]);
  }
  NominaGruppo(r, g, g->Percorsi[static_cast<std::size_t>(*k)], via);
  return true;
}

bool Risoluzione::TieniTutti() {
  const RitrovamentoPtr r = motore_.TrovaRitrovamento("duplicates");
  std::lock_guard<std::mutex> tieni(motore_.Blocco());
  if (!r || r->Gruppi.empty()) return Rifiutata(400, Rifiuto("piano.nessun_duplicato"));
  for (const GruppoPtr& g : r->Gruppi) {
    if (g->Percorsi.size() > 1) NominaGruppo(r, g, g->Percorsi.front(), {g->Percorsi.begin() + 1, g->Percorsi.end()});
  }
  return true;
}

bool Risoluzione::Copie() {
  const RitrovamentoPtr r = motore_.TrovaRitrovamento(richiesta_.Id);
  std::lock_guard<std::mutex> tieni(motore_.Blocco());
  // A finding shown only is not the page's to move from: the groups of installed programs list
  // a program's folder and, as its last "path", the registry key it came from.
  const GruppoPtr g = r && r->Modo == "delete" ? GruppoDi(r, richiesta_.Gruppo) : nullptr;
  if (!g || richiesta_.Copie.empty()) return Rifiutata(400, Rifiuto("piano.gruppo_inesistente"));
  if (!ComeMostrato(*g, richiesta_.Visti)) return ElencoCambiatoRifiuto();
  // Only the group's own paths can be chosen, whatever the page sends, each by its exact name:
  // a folder that tells letter case apart may hold both "a.bin" and "A.bin".
  const InsiemeEsatto voluti(richiesta_.Copie.begin(), richiesta_.Copie.end());
  std::vector<std::string> scelta;
  std::size_t restanti = 0;
  for (const std::string& p : g->Percorsi) {
    if (voluti.count(p) != 0 || voluti.count(piano_.Mostrato(p)) != 0) {
      scelta.push_back(p);
    } else {
      ++restanti;
    }
  }
  if (scelta.empty()) return Rifiutata(400, Rifiuto("piano.nessuna_copia"));
  if (restanti == 0) return Rifiutata(409, Rifiuto("piano.ultima_copia"));
  piano_.TuttoONiente = true;
  NominaGruppo(r, g, std::nullopt, scelta);
  return true;
}

// Every loose item of the finding; named again, each item is a repeat.
void Risoluzione::Voci(const RitrovamentoPtr& r) {
  if (!tutte_.insert(r.get()).second) {
    for (const torvin::Voce& v : r->Voci) Doppia(v.Percorso);
    return;
  }
  ++piano_.Parti;
  for (const torvin::Voce& v : r->Voci) Aggiungi(Verifica::Vista::Di(v, r->Inizio), r, nullptr, v.Peso);
}

// Paths of one group; `tenuta`: the copy a set keeps.
void Risoluzione::NominaGruppo(const RitrovamentoPtr& r, const GruppoPtr& g, std::optional<std::string> tenuta,
                               const std::vector<std::string>& via) {
  if (!gruppi_.insert(g.get()).second) {
    for (const std::string& p : via) Doppia(p);
    return;
  }
  ++piano_.Parti;
  std::optional<std::size_t> insieme;
  if (DiCopie(*r)) {
    insieme = InsiemeDi(g, VisteDelGruppo(*r, *g));
    piano_.Insiemi[*insieme].Tenuta = std::move(tenuta);
  }
  const InsiemeEsatto mossi(via.begin(), via.end());
  for (const Verifica::Vista& v : VisteDelGruppo(*r, *g)) {
    if (mossi.count(v.Percorso) == 0) continue;
    const std::int64_t byte = DiCopie(*r) ? g->Peso : v.Peso.value_or(0);
    if (const auto m = Aggiungi(v, r, g, byte); m && insieme) Lega(*m, *insieme);
  }
}

// A path planned once: whichever part names it first keeps it; a later one is a repeat.
std::optional<std::size_t> Risoluzione::Aggiungi(const Verifica::Vista& vista, const RitrovamentoPtr& r,
                                                 const GruppoPtr& g, std::int64_t byte) {
  const auto [posto, nuovo] = perPercorso_.try_emplace(vista.Percorso, piano_.Mosse.size());
  if (!nuovo) {
    // Kept as a pick of its own finding, so that it leaves that list where the first one left.
    Doppia(vista.Percorso);
    piano_.Mosse.push_back({vista, r, g, byte, piano_.Parti - 1, {}, std::nullopt, Fine::Doppia, posto->second});
    return std::nullopt;
  }
  piano_.Mosse.push_back({vista, r, g, byte, piano_.Parti - 1, {}, std::nullopt, Fine::DaFare, std::nullopt});
  return posto->second;
}

std::size_t Risoluzione::InsiemeDi(const GruppoPtr& g, const std::vector<Verifica::Vista>& copie) {
  const auto [posto, nuovo] = perGruppo_.try_emplace(g.get(), piano_.Insiemi.size());
  if (nuovo) {
    Insieme insieme{g, copie};
    insieme.Raggiunte.assign(insieme.Copie.size(), false);
    insieme.DaMossa.assign(insieme.Copie.size(), std::nullopt);
    piano_.Insiemi.push_back(std::move(insieme));
  }
  return posto->second;
}

void Risoluzione::Lega(std::size_t mossa, std::size_t insieme) {
  std::vector<std::size_t>& suoi = piano_.Mosse[mossa].Insiemi;
  if (std::find(suoi.begin(), suoi.end(), insieme) == suoi.end()) suoi.push_back(insieme);
}

std::optional<std::ptrdiff_t> Risoluzione::CartellaDi(const std::string& percorso) {
  if (cartelle_.Vuoto() && !cartellaIgnota_) return std::nullopt;
  const auto su = piano_.Dove.Risalita(percorso);
  if (!su) return -1;
  for (const Luogo* cartella : *su) {
    if (const std::size_t* trovata = cartelle_.Trova(*cartella)) return static_cast<std::ptrdiff_t>(*trovata);
  }
  if (cartellaIgnota_) return -1;
  return std::nullopt;
}

void Risoluzione::Collega() {
  std::vector<Mossa>& mosse = piano_.Mosse;
  // What each pick is; a second pick of the same thing under another spelling is a repeat.
  std::vector<bool> doppia(mosse.size(), false);
  for (std::size_t i = 0; i < mosse.size(); ++i) {
    if (mosse[i].Esito == Fine::Doppia) {
      doppia[i] = true;
      continue;
    }
    const Luogo dove = piano_.Dove.Di(mosse[i].Vista.Percorso, mosse[i].Vista.Identita);
    if (const std::size_t* prima = perLuogo_.Trova(dove)) {
      // A repeat adds what it names to the first pick's sets and leaves the plan.
      for (const std::size_t s : mosse[i].Insiemi) Lega(*prima, s);
      Doppia(mosse[i].Vista.Percorso);
      mosse[i].Esito = Fine::Doppia;
      mosse[i].Prima = *prima;
      mosse[i].Insiemi.clear();
      doppia[i] = true;
      continue;
    }
    perLuogo_.Metti(dove, i);
    sceltaIgnota_ = sceltaIgnota_ || !dove.Noto();
    if (!PuoEssereCartella(mosse[i].Vista)) continue;
    if (dove.Noto()) {
      cartelle_.Metti(dove, i);
    } else {
      cartellaIgnota_ = true;
    }
  }
  // A pick inside a planned folder goes with it.
  for (std::size_t i = 0; i < mosse.size(); ++i) {
    if (doppia[i]) continue;
    const auto dentro = CartellaDi(mosse[i].Vista.Percorso);
    if (dentro && *dentro >= 0 && static_cast<std::size_t>(*dentro) != i) mosse[i].Cartella = static_cast<std::size_t>(*dentro);
  }
  // Every set of identical files a pick reaches: one of its copies, the same file under another
  // path, or a folder that holds one. A copy the plan may reach in a way nothing tells stays no
  // copy the set can keep.
  // The sets are copied under the lock; what the disk says is read outside it.
  std::vector<std::pair<GruppoPtr, std::vector<Verifica::Vista>>> insiemi;
  if (const RitrovamentoPtr& r = piano_.Duplicati) {
    std::lock_guard<std::mutex> tieni(motore_.Blocco());
    for (const GruppoPtr& g : r->Gruppi) insiemi.emplace_back(g, VisteDelGruppo(*r, *g));
  }
  {
    for (const auto& [g, viste] : insiemi) {
      for (std::size_t c = 0; c < viste.size(); ++c) {
        std::optional<std::size_t> mossa;
        bool incerto = false;
        if (const auto m = perPercorso_.find(viste[c].Percorso); m != perPercorso_.end()) {
          mossa = m->second;
        } else {
          const Luogo dove = piano_.Dove.Di(viste[c].Percorso, viste[c].Identita);
          if (const std::size_t* stessa = perLuogo_.Trova(dove)) {
            mossa = *stessa;
          } else if (const auto dentro = CartellaDi(viste[c].Percorso)) {
            if (*dentro >= 0) mossa = static_cast<std::size_t>(*dentro);
            incerto = *dentro < 0;
          } else {
            // Nothing tells where either is: they may be one file.
            incerto = !dove.Noto() && sceltaIgnota_;
          }
        }
        if (mossa && mosse[*mossa].Prima) mossa = mosse[*mossa].Prima;
        if (!mossa && !incerto) continue;
        const std::size_t s = InsiemeDi(g, viste);
        piano_.Insiemi[s].Raggiunte[c] = true;
        piano_.Insiemi[s].DaMossa[c] = mossa;
        if (mossa) Lega(*mossa, s);
      }
    }
  }
}

}  // namespace

std::string Pianificato::Mostrato(const std::string& percorso) const { return Formato::Tilde(percorso, Profilo); }

void Pianificato::Cambiato(const Verifica::Vista& vista) {
  if (!cambiati_.insert(vista.Percorso).second) return;
  Resoconto.Cambiati.push_back(Mostrato(vista.Percorso));
  // A folder the user was shown: a program that keeps writing there is the likely cause.
  if (vista.Tipo == Genere::Cartella) Resoconto.CartellaCambiata = true;
}

bool ComeVisto(const Gruppo& gruppo, const std::vector<std::string>& visti, const std::string& profilo) {
  if (gruppo.Percorsi.size() != visti.size()) return false;
  for (std::size_t i = 0; i < visti.size(); ++i) {
    // As the state document sent it: a name that is not valid Unicode reached the page mended.
    if (Utf8Valido(Formato::Tilde(gruppo.Percorsi[i], profilo)) != visti[i]) return false;
  }
  return true;
}

Pianificato Risolvi(Motore& motore, const Richiesta& richiesta) {
  Pianificato piano;
  piano.Via = richiesta.Via;
  piano.Profilo = Ambiente::Attuale().Cartella(CartellaNota::Profilo);
  piano.Duplicati = motore.TrovaRitrovamento("duplicates");
  Risoluzione risolvi(motore, richiesta, piano);
  bool buona = false;
  switch (richiesta.Via) {
    case Rotta::Categoria: buona = risolvi.Categoria(); break;
    case Rotta::Selezione: buona = risolvi.Selezione(); break;
    case Rotta::Gruppo: buona = risolvi.Gruppo(); break;
    case Rotta::Tieni: buona = risolvi.Tieni(); break;
    case Rotta::TieniTutti: buona = risolvi.TieniTutti(); break;
    case Rotta::Copie: buona = risolvi.Copie(); break;
  }
  if (buona) risolvi.Collega();
  return piano;
}

}  // namespace torvin::Piano
