#include "tools/mappa/mappa.h"

#include "engine/base/ambiente.h"
#include "engine/base/percorsi.h"
#include "engine/camminata.h"
#include "engine/formato.h"
#include "engine/rifiuto.h"

#include <algorithm>

namespace torvin {

namespace {

// One entry of a listing as the map shows it; -1 bytes while a folder is not measured.
struct Voce {
  std::string Nome;
  std::int64_t Peso;
  bool Cartella;
};

// The cloud and offline files whose data is not here: the walk neither reads nor counts them.
constexpr std::uint32_t DatiAltrove = Elenco::AttributoOffline | Elenco::AttributiRichiamo;

bool Nascosta(std::string_view nome) { return nome.empty() || nome.front() == '.'; }

Json VoceJson(const Voce& voce) {
  Json oggetto = Json::object();
  oggetto["nome"] = voce.Nome;
  oggetto["dir"] = voce.Cartella;
  oggetto["size"] = voce.Peso;
  oggetto["size_h"] = voce.Peso >= 0 ? Formato::TestoPeso(voce.Peso) : std::string("\u2026");
  return oggetto;
}

}  // namespace

Mappa::Mappa() : Mappa(Elenco::DelSistemaConDettagli) {}

Mappa::Mappa(Elenco::FunzioneDettagliata elenco)
    : elenco_(std::move(elenco)),
      elencoMisura_([this](const std::string& cartella, std::vector<Elenco::Voce>& voci, Elenco::Identita& propria) {
        Elenco::Dettagli dettagli;
        const Elenco::Esito esito = elenco_(cartella, voci, dettagli);
        propria = dettagli.Propria;
        return esito;
      }) {}

Mappa::~Mappa() {
  chiusura_.Annulla();
  {
    std::lock_guard<std::mutex> tieni(blocco_);
    chiusa_ = true;
  }
  lavoro_.notify_all();
  for (std::thread& lavoratore : pool_) lavoratore.join();
}

std::size_t Mappa::Misuratori() {
  const unsigned nuclei = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(nuclei == 0 ? 4 : nuclei, 2, 16);
}

std::optional<std::string> Mappa::PercorsoConsentito(std::string_view percorso) {
  const std::string testo = percorso.empty() ? std::string("~") : std::string(percorso);
  const std::string completo = Elenco::CompletoLocale(Formato::Espandi(testo));
  if (completo.empty()) return std::nullopt;
  std::string cartella = Percorsi::SenzaSeparatoriFinali(completo);

  const std::string profilo = Ambiente::Attuale().Cartella(CartellaNota::Profilo);
  if (profilo.empty()) return std::nullopt;
  const std::string profiloCompleto = Percorsi::SenzaSeparatoriFinali(Elenco::Completo(profilo));
  if (profiloCompleto.empty()) return std::nullopt;
  if (!UgualeIC(cartella, profiloCompleto) && !Percorsi::Dentro(cartella, profiloCompleto)) return std::nullopt;
  if (Percorsi::Remoto(cartella)) return std::nullopt;
  return cartella;
}

Mappa::Esito Mappa::Cartella(std::string_view percorso, bool force) {
  const std::optional<std::string> trovata = PercorsoConsentito(percorso);
  if (!trovata) return {ErroreJson(Rifiuto("mappa.fuori")), 400};
  const std::string& cartella = *trovata;
  {
    std::lock_guard<std::mutex> tieni(blocco_);
    if (force) {
      risultati_.erase(cartella);
      parziali_.erase(cartella);
    }
    if (const auto finito = risultati_.find(cartella); finito != risultati_.end()) return {finito->second, 200};
  }

  std::vector<Elenco::Voce> elenco;
  Elenco::Dettagli dettagli;
  switch (elenco_(cartella, elenco, dettagli)) {
    case Elenco::Esito::Assente:
      return {ErroreJson(Rifiuto("mappa.assente")), 404};
    case Elenco::Esito::Illeggibile:
      return {ErroreJson(dettagli.Negato ? Rifiuto("mappa.permessi") : Rifiuto("mappa.illeggibile")), 403};
    case Elenco::Esito::Letto:
      break;
  }

  std::vector<Voce> voci;
  voci.reserve(elenco.size());
  const auto nonLeggibili = std::count_if(dettagli.NonLeggibili.begin(), dettagli.NonLeggibili.end(),
                                          [](const std::string& nome) { return !Nascosta(nome); });
  for (Elenco::Voce& voce : elenco) {
    if (Nascosta(voce.Nome) || (voce.Attributi & Elenco::AttributoReparse)) continue;
    if (voce.Cartella()) {
      voci.push_back({std::move(voce.Nome), -1, true});
    } else if (!(voce.Attributi & DatiAltrove)) {
      voci.push_back({std::move(voce.Nome), voce.Peso, false});
    }
  }

  Pesi misurati;
  bool giaInMisura = false;
  {
    std::lock_guard<std::mutex> tieni(blocco_);
    if (const auto parziale = parziali_.find(cartella); parziale != parziali_.end()) misurati = parziale->second;
    giaInMisura = inMisura_.count(cartella) > 0;
  }
  std::int64_t totale = 0;
  std::vector<std::string> daMisurare;
  for (Voce& voce : voci) {
    if (voce.Cartella) {
      if (const auto misurato = misurati.find(voce.Nome); misurato != misurati.end()) {
        voce.Peso = misurato->second;
      } else {
        daMisurare.push_back(voce.Nome);
      }
    }
    if (voce.Peso >= 0) totale += voce.Peso;
  }
  // Measured sizes first, largest first; then the folders still being measured.
  std::stable_sort(voci.begin(), voci.end(), [](const Voce& a, const Voce& b) {
    if (a.Peso < 0 || b.Peso < 0) return a.Peso >= 0 && b.Peso < 0;
    return a.Peso > b.Peso;
  });

  Json risposta = Json::object();
  risposta["path"] = Formato::Tilde(cartella);
  risposta["tot"] = totale;
  risposta["tot_h"] = Formato::TestoPeso(totale);
  Json items = Json::array();
  for (std::size_t i = 0; i < voci.size() && i < MassimoVoci; ++i) items.push_back(VoceJson(voci[i]));
  risposta["items"] = std::move(items);
  if (nonLeggibili > 0) risposta["non_leggibili"] = nonLeggibili;
  if (!daMisurare.empty()) risposta["misurando"] = daMisurare.size();

  if (daMisurare.empty()) {
    std::lock_guard<std::mutex> tieni(blocco_);
    risultati_.insert_or_assign(cartella, risposta);
    parziali_.erase(cartella);
  } else if (!giaInMisura) {
    MisuraSottocartelle(cartella, std::move(daMisurare));
  }
  return {std::move(risposta), 200};
}

void Mappa::Svuota() {
  std::lock_guard<std::mutex> tieni(blocco_);
  risultati_.clear();
  parziali_.clear();
}

void Mappa::MisuraSottocartelle(const std::string& cartella, std::vector<std::string> nomi) {
  std::lock_guard<std::mutex> tieni(blocco_);
  // Entered before any measurement starts, so that the next request starts no second measuring.
  if (!inMisura_.insert(cartella).second) return;
  const std::size_t utili = std::min<std::size_t>(nomi.size(), MisureInsieme);
  coda_.push_back({cartella, std::move(nomi)});
  lavoro_.notify_all();
  // Threads for what the waiting ones cannot take, never beyond the pool.
  for (std::size_t avviati = inAttesa_; avviati < utili && pool_.size() < Misuratori(); ++avviati) {
    try {
      pool_.emplace_back([this] { Lavoratore(); });
    } catch (...) {
      break;  // no thread to be had now: the pool goes on with those it has
    }
  }
  if (pool_.empty()) {
    // Not even one: the folder is left as never asked, and a later request tries again.
    coda_.pop_back();
    inMisura_.erase(cartella);
  }
}

// One thread of the pool, for the life of the map: every failure stays here.
void Mappa::Lavoratore() {
  std::unique_lock<std::mutex> tieni(blocco_);
  while (!chiusa_) {
    // The first folder asked that has a name left and a measurement free.
    const auto misura = std::find_if(coda_.begin(), coda_.end(), [](const Misura& m) {
      return !m.interrotta && m.prossimo < m.nomi.size() && m.attivi < MisureInsieme;
    });
    if (misura == coda_.end()) {
      ++inAttesa_;
      lavoro_.wait(tieni);
      --inAttesa_;
      continue;
    }
    const std::string& nome = misura->nomi[misura->prossimo++];
    ++misura->attivi;
    const std::string percorso = Percorsi::Unisci(misura->cartella, nome);
    tieni.unlock();
    std::optional<std::int64_t> peso;
    try {
      peso = Camminata::Dimensione(percorso, chiusura_, nullptr, elencoMisura_);
    } catch (...) {
    }
    tieni.lock();
    // The folder stays in the queue while one of its measurements runs, so `nome` is still there.
    if (peso) {
      parziali_[misura->cartella].insert_or_assign(nome, *peso);
    } else {
      // One measurement failed: the others take no new name, and the next request starts again.
      misura->interrotta = true;
    }
    if (--misura->attivi == 0 && (misura->interrotta || misura->prossimo == misura->nomi.size())) {
      inMisura_.erase(misura->cartella);
      coda_.erase(misura);
    }
  }
}

}  // namespace torvin
