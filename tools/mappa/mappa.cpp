#include "tools/mappa/mappa.h"

#include "engine/base/ambiente.h"
#include "engine/base/percorsi.h"
#include "engine/camminata.h"
#include "engine/formato.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace torvin {

// One folder's background measuring: up to MisureInsieme workers take the names in turn.
struct Mappa::Misura {
  std::string cartella;
  std::vector<std::string> nomi;
  std::atomic<std::size_t> prossimo{0};
  std::atomic<bool> interrotta{false};  // one measurement failed: the others take no new name
  int attivi = 0;                       // workers still running, under blocco_
  bool finita = false;                  // the last worker has left, under blocco_
  std::vector<std::thread> lavoratori;  // started and joined only by the map's owner thread
};

namespace {

Json Errore(std::string_view testo) {
  Json errore = Json::object();
  errore["err"] = std::string(testo);
  return errore;
}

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
  std::list<std::unique_ptr<Misura>> tutte;
  {
    std::lock_guard<std::mutex> tieni(blocco_);
    tutte.swap(misure_);
  }
  for (const auto& misura : tutte) {
    for (std::thread& lavoratore : misura->lavoratori) lavoratore.join();
  }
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
  RaccogliFinite();
  const std::optional<std::string> trovata = PercorsoConsentito(percorso);
  if (!trovata) return {Errore("percorso fuori dalla cartella utente"), 400};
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
      return {Errore("cartella non trovata"), 404};
    case Elenco::Esito::Illeggibile:
      return {Errore(dettagli.Negato ? "cartella non leggibile (permessi)" : "cartella non leggibile"), 403};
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
  auto nuova = std::make_unique<Misura>();
  Misura& misura = *nuova;
  misura.cartella = cartella;
  misura.nomi = std::move(nomi);
  const int lavoratori = static_cast<int>(std::min<std::size_t>(misura.nomi.size(), MisureInsieme));
  {
    std::lock_guard<std::mutex> tieni(blocco_);
    // Entered before any worker starts, so that the next request starts no second measuring.
    if (!inMisura_.insert(cartella).second) return;
    misura.attivi = lavoratori;
    misure_.push_back(std::move(nuova));
  }
  for (int i = 0; i < lavoratori; ++i) {
    try {
      misura.lavoratori.emplace_back([this, &misura] { Lavora(misura); });
    } catch (...) {
      // No thread to be had: this worker ends before it began, and a later request tries again.
      FineLavoratore(misura);
    }
  }
}

// Runs on its own thread: every failure stays here.
void Mappa::Lavora(Misura& misura) {
  while (!misura.interrotta.load()) {
    const std::size_t i = misura.prossimo.fetch_add(1);
    if (i >= misura.nomi.size()) break;
    const std::string& nome = misura.nomi[i];
    try {
      const std::int64_t peso =
          Camminata::Dimensione(Percorsi::Unisci(misura.cartella, nome), chiusura_, nullptr, elencoMisura_);
      std::lock_guard<std::mutex> tieni(blocco_);
      parziali_[misura.cartella].insert_or_assign(nome, peso);
    } catch (...) {
      misura.interrotta = true;
    }
  }
  FineLavoratore(misura);
}

void Mappa::FineLavoratore(Misura& misura) {
  std::lock_guard<std::mutex> tieni(blocco_);
  if (--misura.attivi > 0) return;
  inMisura_.erase(misura.cartella);
  misura.finita = true;
}

void Mappa::RaccogliFinite() {
  std::list<std::unique_ptr<Misura>> finite;
  {
    std::lock_guard<std::mutex> tieni(blocco_);
    for (auto it = misure_.begin(); it != misure_.end();) {
      const auto prossima = std::next(it);
      if ((*it)->finita) finite.splice(finite.end(), misure_, it);
      it = prossima;
    }
  }
  for (const auto& misura : finite) {
    for (std::thread& lavoratore : misura->lavoratori) lavoratore.join();
  }
}

}  // namespace torvin
