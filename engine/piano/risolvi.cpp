// Resolving a request into picks: its route's rules (rotte.cpp) name what it moves; here each
// named part becomes picks, each path once, tied by what the things are to the sets of identical
// files and the planned folders they reach.

#include "engine/piano/risoluzione.h"

#include "engine/base/ambiente.h"
#include "engine/base/unicode.h"
#include "engine/formato.h"

#include <algorithm>

namespace torvin::Piano {

namespace {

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

bool PuoEssereCartella(const Verifica::Vista& v) { return !v.Tipo || *v.Tipo == Genere::Cartella; }

}  // namespace

RitrovamentoPtr Risoluzione::Trova(const std::string& id) const {
  RitrovamentoPtr r = motore_.TrovaRitrovamento(id);
  // Mode and kind are set by the scan and never change after.
  return r && Spostabile(*r) ? r : nullptr;
}

bool Risoluzione::Rifiuta(int stato, torvin::Rifiuto perche) {
  Esito esito;
  esito.Stato = stato;
  esito.Errore = perche.Testo;
  esito.Perche = std::move(perche);
  esito.Saltati = std::move(piano_.Saltati);
  esito.Doppi = std::move(piano_.Doppi);
  rifiuto_ = std::move(esito);
  piano_.Mosse.clear();
  return false;
}

// Only the first few are worded: a finding named again may repeat thousands of items.
void Risoluzione::Doppia(const std::string& percorso) {
  Elencati& doppi = piano_.Doppi;
  if (doppi.Voci.size() < Elencati::Primi) {
    doppi.Aggiungi(piano_.Mostrato(percorso));
  } else {
    ++doppi.Totale;
  }
}

// Named again, each item is a repeat.
void Risoluzione::Voci(const RitrovamentoPtr& r) {
  if (!tutte_.insert(r.get()).second) {
    for (const torvin::Voce& v : r->Voci) Doppia(v.Percorso);
    return;
  }
  ++piano_.Parti;
  for (const torvin::Voce& v : r->Voci) Aggiungi(Verifica::Vista::Di(v, r->Inizio), r, nullptr, v.Peso);
}

// Named again, the item is a repeat, kept as a pick of its own finding.
void Risoluzione::UnaVoce(const RitrovamentoPtr& r, const torvin::Voce& v) {
  if (voci_.insert(&v).second) ++piano_.Parti;
  Aggiungi(Verifica::Vista::Di(v, r->Inizio), r, nullptr, v.Peso);
}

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
    piano_.Mosse.push_back({vista, r, g, byte, {}, std::nullopt, posto->second});
    return std::nullopt;
  }
  piano_.Mosse.push_back({vista, r, g, byte, {}, std::nullopt, std::nullopt});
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
  const auto su = dove_.Risalita(percorso);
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
  for (std::size_t i = 0; i < mosse.size(); ++i) {
    if (mosse[i].Prima) continue;
    const Luogo dove = dove_.Di(mosse[i].Vista.Percorso, mosse[i].Vista.Identita);
    if (const std::size_t* prima = perLuogo_.Trova(dove)) {
      // A repeat adds what it names to the first pick's sets and leaves the plan.
      for (const std::size_t s : mosse[i].Insiemi) Lega(*prima, s);
      Doppia(mosse[i].Vista.Percorso);
      mosse[i].Prima = *prima;
      mosse[i].Insiemi.clear();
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
    if (mosse[i].Prima) continue;
    const auto dentro = CartellaDi(mosse[i].Vista.Percorso);
    if (dentro && *dentro >= 0 && static_cast<std::size_t>(*dentro) != i) mosse[i].Cartella = static_cast<std::size_t>(*dentro);
  }
  // Every set of identical files a pick reaches: one of its copies, the same file under another
  // path, or a folder that holds one. A copy the plan may reach in a way nothing tells stays no
  // copy the set can keep.
  // The sets are copied under the lock; what the disk says is read outside it.
  std::vector<std::pair<GruppoPtr, std::vector<Verifica::Vista>>> insiemi;
  if (const RitrovamentoPtr& r = piano_.Duplicati) {
    const auto tieni = Blocca();
    for (const GruppoPtr& g : r->Gruppi) insiemi.emplace_back(g, VisteDelGruppo(*r, *g));
  }
  for (const auto& [g, viste] : insiemi) {
    for (std::size_t c = 0; c < viste.size(); ++c) {
      std::optional<std::size_t> mossa;
      bool incerto = false;
      if (const auto m = perPercorso_.find(viste[c].Percorso); m != perPercorso_.end()) {
        mossa = m->second;
      } else {
        const Luogo dove = dove_.Di(viste[c].Percorso, viste[c].Identita);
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

std::string Pianificato::Mostrato(const std::string& percorso) const { return Formato::Tilde(percorso, Profilo); }

bool ComeVisto(const Gruppo& gruppo, const std::vector<std::string>& visti, const std::string& profilo) {
  if (gruppo.Percorsi.size() != visti.size()) return false;
  for (std::size_t i = 0; i < visti.size(); ++i) {
    // As the state document sent it: a name that is not valid Unicode reached the page mended.
    if (Utf8Valido(Formato::Tilde(gruppo.Percorsi[i], profilo)) != visti[i]) return false;
  }
  return true;
}

Risolto Risolvi(Motore& motore, const Richiesta& richiesta) {
  Risolto risolto;
  Pianificato& piano = risolto.Piano;
  piano.Via = &RegoleDi(richiesta.Via);
  piano.Profilo = Ambiente::Attuale().Cartella(CartellaNota::Profilo);
  piano.Duplicati = motore.TrovaRitrovamento("duplicates");
  Risoluzione risolvi(motore, richiesta, piano);
  if ((risolvi.*piano.Via->Risolvi)()) {
    risolvi.Collega();
  } else {
    risolto.Rifiutato = risolvi.Rifiutato();
  }
  return risolto;
}

}  // namespace torvin::Piano
