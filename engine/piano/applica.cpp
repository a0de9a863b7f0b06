// Applying what came of a plan: the journal entry, the findings that lose what left its place,
// and the reply, which accounts for every pick.

#include "engine/piano/piano_interno.h"

#include "engine/base/percorsi.h"
#include "engine/lingua.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

namespace torvin::Piano {

namespace {

using InsiemeEsatto = std::unordered_set<std::string, HashTestoFn, std::equal_to<>>;


// Only a set of identical files is one copy of the same bytes at every path.
bool DiCopie(const Ritrovamento& r) { return r.Tipo.empty(); }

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

}  // namespace

bool Applicazione::Apri() {
  registro_.emplace(Registro::Aperto::Apri());
  if (*registro_) return true;
  NonRegistrato();
  for (std::size_t i = 0; i < piano_.Mosse.size(); ++i) {
    Mossa& m = piano_.Mosse[i];
    if (m.Esito != Fine::DaFare) continue;
    m.Esito = Fine::NonRegistrata;
    Dopo(i);
  }
  Esito& esito = piano_.Resoconto;
  esito.Stato = 500;
  esito.Perche = esito.NonRegistrato;
  esito.Errore = esito.Perche->Testo;
  return false;
}

bool Applicazione::Prima(std::size_t mossa, const Elenco::Identita& cartella) {
  const Mossa& m = piano_.Mosse[mossa];
  if (registro_ && registro_->Aggiungi(m.Vista.Percorso, cartella, m.Byte)) return true;
  NonRegistrato();
  return false;
}

// The first reason the journal gave in this request is the one told.
void Applicazione::NonRegistrato() {
  if (!piano_.Resoconto.NonRegistrato) piano_.Resoconto.NonRegistrato = registro_->Perche();
}

void Applicazione::Dopo(std::size_t mossa) {
  const Mossa& m = piano_.Mosse[mossa];
  Esito& esito = piano_.Resoconto;
  switch (m.Esito) {
    case Fine::NonRegistrata:
      esito.NonSpostati.Aggiungi(piano_.Mostrato(m.Vista.Percorso));
      break;
    case Fine::ConLaCartella:
      esito.ConLaCartella.Aggiungi(piano_.Mostrato(m.Vista.Percorso));
      break;
    case Fine::Sparita:
      esito.Spariti.push_back(piano_.Mostrato(m.Vista.Percorso));
      break;
    case Fine::UltimaCopia:
      esito.UltimaCopia.push_back(piano_.Mostrato(m.Vista.Percorso));
      break;
    case Fine::Trattenuta:
      // Counted with the copies to keep that held it; held by a pick of its set that changed, it
      // is told by that pick's line.
      if (std::any_of(m.Insiemi.begin(), m.Insiemi.end(),
                      [&](std::size_t s) { return piano_.Insiemi[s].Come == Insieme::Giudizio::TenutaCambiata; })) {
        ++esito.Trattenuti;
      }
      break;
    default:
      break;
  }
}

Esito Applicazione::Chiudi(std::vector<Cestino::Spostato> spostati) {
  if (piano_.Rifiutato()) return std::move(piano_.Resoconto);
  Registra(spostati);
  Riordina();
  motore_.Cambiato();
  return Concludi();
}

void Applicazione::Registra(const std::vector<Cestino::Spostato>& spostati) {
  if (spostati.empty() || !registro_) return;
  const std::vector<Mossa>& mosse = piano_.Mosse;
  std::vector<std::pair<std::string, std::int64_t>> pesi;
  std::set<std::size_t> parti;
  std::string primo;
  for (const Mossa& m : mosse) {
    if (m.Esito != Fine::Spostata) continue;
    pesi.emplace_back(m.Vista.Percorso, m.Byte);
    parti.insert(m.Parte);
    if (primo.empty()) primo = std::string(Percorsi::Nome(m.Vista.Percorso));
  }
  std::string azione;
  switch (piano_.Via) {
    case Rotta::Categoria:
      azione = "Categoria: " + mosse.front().Ritrovamento->Nome;
      break;
    case Rotta::Selezione:
      azione = "Selezione multipla (" + std::to_string(parti.size()) + " voci)";
      break;
    case Rotta::Gruppo:
      azione = "Residui: " + mosse.front().Gruppo->Nome;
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
  const std::int64_t byte = piano_.Via == Rotta::Gruppo ? mosse.front().Gruppo->Peso : Ritrovamento::SommaDistinta(pesi);
  // Not written: every move is in the request's side file, which the next start folds in.
  if (registro_->Scrivi(azione, spostati, byte)) {
    NonRegistrato();
    piano_.Resoconto.InAttesa = true;
  }
}

// What left its place leaves the findings, by its exact path; what changed, failed or was kept
// back stays listed (after "/api/trash", what failed leaves too).
void Applicazione::Riordina() {
  const std::vector<Mossa>& mosse = piano_.Mosse;
  const bool viaIFalliti = piano_.Via == Rotta::Categoria;
  const auto lascia = [&](const Mossa& m) {
    const Fine f = m.Prima ? mosse[*m.Prima].Esito : m.Esito;
    return f == Fine::Spostata || f == Fine::ConLaCartella || f == Fine::Sparita || (viaIFalliti && f == Fine::Fallita);
  };
  std::map<Ritrovamento*, std::pair<RitrovamentoPtr, std::vector<std::string>>> voci;
  InsiemeEsatto via;
  bool falliti = false;
  for (const Mossa& m : mosse) {
    falliti = falliti || m.Esito == Fine::Fallita;
    if (!lascia(m)) continue;
    via.insert(m.Vista.Percorso);
    if (!m.Gruppo) {
      auto& [r, percorsi] = voci[m.Ritrovamento.get()];
      r = m.Ritrovamento;
      percorsi.push_back(m.Vista.Percorso);
    }
  }
  // A copy of a set that went with a pick (inside its folder, or the same file) leaves its set too.
  for (const Insieme& insieme : piano_.Insiemi) {
    for (std::size_t c = 0; c < insieme.Copie.size(); ++c) {
      const auto& da = insieme.DaMossa[c];
      if (da && lascia(mosse[*da]) && mosse[*da].Esito != Fine::Sparita) via.insert(insieme.Copie[c].Percorso);
    }
  }
  std::lock_guard<std::mutex> tieni(motore_.Blocco());
  for (auto& [chiave, coppia] : voci) coppia.first->TogliVoci(coppia.second);
  std::set<Gruppo*> toccati;
  for (const Mossa& m : mosse) {
    if (m.Gruppo && toccati.insert(m.Gruppo.get()).second) TogliPercorsi(*m.Gruppo, via);
  }
  for (const Insieme& insieme : piano_.Insiemi) {
    if (toccati.insert(insieme.Gruppo.get()).second) TogliPercorsi(*insieme.Gruppo, via);
  }
  // A group of "/api/trash_group" leaves once nothing of it failed or stayed.
  if (piano_.Via == Rotta::Gruppo && !falliti && !mosse.empty() && std::all_of(mosse.begin(), mosse.end(), lascia)) {
    std::erase(mosse.front().Ritrovamento->Gruppi, mosse.front().Gruppo);
  }
  if (piano_.Duplicati) std::erase_if(piano_.Duplicati->Gruppi, [](const GruppoPtr& g) { return g->Percorsi.size() < 2; });
  for (const Mossa& m : mosse) {
    if (m.Gruppo && DiCopie(*m.Ritrovamento) && m.Ritrovamento != piano_.Duplicati) {
      std::erase_if(m.Ritrovamento->Gruppi, [](const GruppoPtr& g) { return g->Percorsi.size() < 2; });
    }
  }
}

Esito Applicazione::Concludi() {
  Esito& esito = piano_.Resoconto;
  const auto rifiuto = [&](int stato, Rifiuto perche) {
    esito.Stato = stato;
    esito.Errore = perche.Testo;
    esito.Perche = std::move(perche);
    return std::move(esito);
  };
  if (piano_.Mosse.empty()) {
    // A request that planned nothing.
    if (piano_.Via == Rotta::Selezione || piano_.Via == Rotta::TieniTutti) return rifiuto(400, Rifiuto("piano.niente"));
    return std::move(esito);
  }
  for (const Mossa& m : piano_.Mosse) {
    if (m.Esito == Fine::Spostata) ++esito.Spostati;
    if (m.Esito == Fine::Fallita) ++esito.Falliti;
  }
  if (esito.Spostati == 0 && esito.Falliti == 0 && esito.Spariti.empty()) {
    // Nothing left its place: the request as a whole was refused, and says why.
    if (esito.NonRegistrato) return rifiuto(500, *esito.NonRegistrato);
    const bool soloTenuta = !esito.TenutaCambiata.Vuoto() && esito.Cambiati.empty() && esito.UltimaCopia.empty();
    if (soloTenuta) return rifiuto(409, Rifiuto("piano.tenuta_cambiata"));
    if (piano_.Via == Rotta::Selezione && (!esito.Cambiati.empty() || esito.UltimaCopia.empty())) {
      return rifiuto(400, Rifiuto("piano.niente"));
    }
    if (!esito.Cambiati.empty()) return rifiuto(409, Rifiuto("piano.cambiato"));
    if (!esito.UltimaCopia.empty()) return rifiuto(409, Rifiuto("piano.ultima_copia"));
  }
  return std::move(esito);
}

}  // namespace torvin::Piano
