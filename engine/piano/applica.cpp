// Applying what came of a plan: the journal entry, the findings that lose what left its place,
// and the reply, which accounts for every pick.

#include "engine/piano/piano_interno.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

namespace torvin::Piano {

namespace {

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

// The reply's lists, each pick in the order its turn came.
void Elenca(const Pianificato& piano, const Mosso& mosso, Esito& esito) {
  for (const std::size_t i : mosso.Turni) {
    const std::string mostrato = piano.Mostrato(piano.Mosse[i].Vista.Percorso);
    switch (mosso.Fini[i]) {
      case Fine::NonRegistrata: esito.NonSpostati.Aggiungi(mostrato); break;
      case Fine::ConLaCartella: esito.ConLaCartella.Aggiungi(mostrato); break;
      case Fine::Sparita: esito.Spariti.push_back(mostrato); break;
      case Fine::UltimaCopia: esito.UltimaCopia.push_back(mostrato); break;
      case Fine::Trattenuta: esito.Trattenuti.Aggiungi(mostrato); break;
      // Told where they were found, or counted.
      default: break;
    }
  }
}

void Registra(const Pianificato& piano, const Mosso& mosso, Registro::Aperto& registro, Esito& esito) {
  DaRegistrare voce{piano, {}, mosso.Spostati.size()};
  for (std::size_t i = 0; i < piano.Mosse.size(); ++i) {
    if (mosso.Fini[i] == Fine::Spostata) voce.Spostate.push_back(i);
  }
  // Not written: every move is in the request's side file, which the next start folds in.
  if (registro.Scrivi(piano.Via->Azione(voce), mosso.Spostati, piano.Via->Byte(voce))) {
    if (!esito.NonRegistrato) esito.NonRegistrato = registro.Perche();
    esito.InAttesa = true;
  }
}

// What left its place leaves the findings, by its exact path; what changed, failed or was kept
// back stays listed, unless the route takes what failed out too.
void Riordina(Motore& motore, const Pianificato& piano, const std::vector<Fine>& fini) {
  const std::vector<Mossa>& mosse = piano.Mosse;
  const bool viaIFalliti = piano.Via->ViaIFalliti;
  const auto lascia = [&](std::size_t i) {
    const Fine f = fini[mosse[i].Prima.value_or(i)];
    return f == Fine::Spostata || f == Fine::ConLaCartella || f == Fine::Sparita || (viaIFalliti && f == Fine::Fallita);
  };
  std::map<Ritrovamento*, std::pair<RitrovamentoPtr, std::vector<std::string>>> voci;
  InsiemeEsatto via;
  bool tutte = true;
  for (std::size_t i = 0; i < mosse.size(); ++i) {
    const Mossa& m = mosse[i];
    if (!lascia(i)) {
      tutte = false;
      continue;
    }
    via.insert(m.Vista.Percorso);
    if (!m.Gruppo) {
      auto& [r, percorsi] = voci[m.Ritrovamento.get()];
      r = m.Ritrovamento;
      percorsi.push_back(m.Vista.Percorso);
    }
  }
  // A copy of a set that went with a pick (inside its folder, or the same file) leaves its set too.
  for (const Insieme& insieme : piano.Insiemi) {
    for (std::size_t c = 0; c < insieme.Copie.size(); ++c) {
      const auto& da = insieme.DaMossa[c];
      if (da && lascia(*da) && fini[*da] != Fine::Sparita) via.insert(insieme.Copie[c].Percorso);
    }
  }
  std::lock_guard<std::mutex> tieni(motore.Blocco());
  for (auto& [chiave, coppia] : voci) coppia.first->TogliVoci(coppia.second);
  std::set<Gruppo*> toccati;
  for (const Mossa& m : mosse) {
    if (m.Gruppo && toccati.insert(m.Gruppo.get()).second) TogliPercorsi(*m.Gruppo, via);
  }
  for (const Insieme& insieme : piano.Insiemi) {
    if (toccati.insert(insieme.Gruppo.get()).second) TogliPercorsi(*insieme.Gruppo, via);
  }
  if (piano.Via->ViaIlGruppo && tutte && !mosse.empty()) std::erase(mosse.front().Ritrovamento->Gruppi, mosse.front().Gruppo);
  if (piano.Duplicati) std::erase_if(piano.Duplicati->Gruppi, [](const GruppoPtr& g) { return g->Percorsi.size() < 2; });
  for (const Mossa& m : mosse) {
    if (m.Gruppo && DiCopie(*m.Ritrovamento) && m.Ritrovamento != piano.Duplicati) {
      std::erase_if(m.Ritrovamento->Gruppi, [](const GruppoPtr& g) { return g->Percorsi.size() < 2; });
    }
  }
}

Esito Rifiutato(Esito esito, int stato, Rifiuto perche) {
  esito.Stato = stato;
  esito.Errore = perche.Testo;
  esito.Perche = std::move(perche);
  return esito;
}

// The counts, and the request refused as a whole when nothing left its place.
Esito Concludi(const Pianificato& piano, const std::vector<Fine>& fini, Esito esito) {
  if (piano.Mosse.empty()) {
    if (piano.Via->NienteSeVuota) return Rifiutato(std::move(esito), 400, Rifiuto("piano.niente"));
    return esito;
  }
  esito.Spostati = std::count(fini.begin(), fini.end(), Fine::Spostata);
  esito.Falliti = std::count(fini.begin(), fini.end(), Fine::Fallita);
  if (esito.Spostati != 0 || esito.Falliti != 0 || !esito.Spariti.empty()) return esito;
  if (esito.NonRegistrato) return Rifiutato(std::move(esito), 500, *esito.NonRegistrato);
  const bool soloTenuta = !esito.TenutaCambiata.Vuoto() && esito.Cambiati.empty() && esito.UltimaCopia.empty();
  if (soloTenuta) return Rifiutato(std::move(esito), 409, Rifiuto("piano.tenuta_cambiata"));
  if (piano.Via->NienteSeFermi && (!esito.Cambiati.empty() || esito.UltimaCopia.empty())) {
    return Rifiutato(std::move(esito), 400, Rifiuto("piano.niente"));
  }
  if (!esito.Cambiati.empty()) return Rifiutato(std::move(esito), 409, Rifiuto("piano.cambiato"));
  if (!esito.UltimaCopia.empty()) return Rifiutato(std::move(esito), 409, Rifiuto("piano.ultima_copia"));
  return esito;
}

}  // namespace

Esito Applica(Motore& motore, const Pianificato& piano, Mosso mosso, Registro::Aperto* registro) {
  Esito esito;
  esito.Saltati = piano.Saltati;
  esito.Doppi = piano.Doppi;
  esito.Cambiati = std::move(mosso.Cambiati);
  esito.CartellaCambiata = mosso.CartellaCambiata;
  esito.TenutaCambiata = std::move(mosso.TenuteCambiate);
  esito.NonRegistrato = mosso.NonRegistrato;
  Elenca(piano, mosso, esito);
  // Refused before anything moved: nothing to journal, and the findings stay as they are.
  if (mosso.Rifiutato) return Rifiutato(std::move(esito), mosso.Rifiutato->first, std::move(mosso.Rifiutato->second));
  if (!mosso.Spostati.empty() && registro) Registra(piano, mosso, *registro, esito);
  Riordina(motore, piano, mosso.Fini);
  motore.Cambiato();
  return Concludi(piano, mosso.Fini, std::move(esito));
}

}  // namespace torvin::Piano
