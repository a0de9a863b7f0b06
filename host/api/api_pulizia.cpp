// The routes that page through a finding's items and move what a scan found to the Recycle Bin.
//
// Each route keeps its own references to the findings and groups it works on: the move runs
// without the coordinator's lock, and meanwhile a new scan may replace the section's findings or
// the uninstall watch may drop a group. The route then finishes on the objects it started with,
// which stay alive, and never touches what replaced them.

#include "host/api/api.h"

#include "engine/base/ambiente.h"
#include "engine/cestino.h"
#include "engine/formato.h"
#include "engine/base/percorsi.h"
#include "engine/registro.h"
#include "engine/base/unicode.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

namespace torvin {

namespace {

using InsiemeIC = std::unordered_set<std::string, HashIC, UgualeICFn>;

InsiemeIC InsiemeSpostati(const Cestino::Esito& esito) {
  InsiemeIC insieme;
  for (const auto& s : esito.Spostati) insieme.insert(s.Percorso);
  return insieme;
}

// What leaves the finding's lists: the moved paths and those no longer there.
InsiemeIC InsiemeVia(const Cestino::Esito& esito) {
  InsiemeIC insieme = InsiemeSpostati(esito);
  insieme.insert(esito.Assenti.begin(), esito.Assenti.end());
  return insieme;
}

Risposta UltimaCopia() { return {Api::Errore("sarebbe l'ultima copia: non la cestino"), 409}; }

Json Risultato(const Cestino::Esito& esito) {
  return Api::Esito(static_cast<std::int64_t>(esito.Spostati.size()), static_cast<std::int64_t>(esito.Falliti.size()));
}

// The caller holds the coordinator's lock in the three below.
void TogliPercorsi(Gruppo& gruppo, const InsiemeIC& via) {
  // Size labels and dates run parallel to the paths; each must leave with its path.
  const bool conPesi = gruppo.Pesi.size() == gruppo.Percorsi.size();
  const bool conDate = gruppo.Modificati.size() == gruppo.Percorsi.size();
  std::size_t tenuti = 0;
  for (std::size_t i = 0; i < gruppo.Percorsi.size(); ++i) {
    if (via.count(gruppo.Percorsi[i]) != 0) continue;
    if (tenuti != i) {
      gruppo.Percorsi[tenuti] = std::move(gruppo.Percorsi[i]);
      if (conPesi) gruppo.Pesi[tenuti] = std::move(gruppo.Pesi[i]);
      if (conDate) gruppo.Modificati[tenuti] = gruppo.Modificati[i];
    }
    ++tenuti;
  }
  gruppo.Percorsi.resize(tenuti);
  if (conPesi) gruppo.Pesi.resize(tenuti);
  if (conDate) gruppo.Modificati.resize(tenuti);
}

void TogliGruppiPiccoli(Ritrovamento& r) {
  std::erase_if(r.Gruppi, [](const GruppoPtr& g) { return g->Percorsi.size() < 2; });
}

}  // namespace

Risposta Api::Voci(const Json& corpo) {
  const RitrovamentoPtr r = coordinatore_->TrovaRitrovamento(LeggiTesto(corpo, "id").value_or(""));
  if (!r) return {Errore("categoria inesistente"), 400};
  const std::string ordine = LeggiTesto(corpo, "ordine").value_or("spazio");
  const OrdineVoci come = ordine == "nome" ? OrdineVoci::Nome : ordine == "data" ? OrdineVoci::Data : OrdineVoci::Spazio;
  const int da = std::max(0, LeggiIntero(corpo, "da").value_or(0));
  const int quante = std::clamp(LeggiIntero(corpo, "quante").value_or(500), 1, 20000);

  // Only the page asked for is copied; the finding keeps its items sorted in each order.
  std::vector<Voce> pagina;
  std::size_t conteggio = 0;
  {
    std::lock_guard<std::mutex> tieni(coordinatore_->Blocco());
    const std::vector<std::size_t>& posizioni = r->Ordine(come);
    conteggio = posizioni.size();
    for (std::size_t i = static_cast<std::size_t>(da); i < posizioni.size() && pagina.size() < static_cast<std::size_t>(quante); ++i) {
      pagina.push_back(r->Voci[posizioni[i]]);
    }
  }

  Json elementi = Json::array();
  const std::string profilo = Ambiente::Attuale().Cartella(CartellaNota::Profilo);
  for (const Voce& v : pagina) elementi.push_back(Motore::VoceJson(v, profilo));
  Json risposta = Json::object();
  risposta["count"] = conteggio;
  risposta["da"] = da;
  risposta["items"] = std::move(elementi);
  return {std::move(risposta), 200};
}

Risposta Api::Cestina(const Json& corpo) {
  const RitrovamentoPtr r = coordinatore_->TrovaRitrovamento(LeggiTesto(corpo, "id").value_or(""));
  std::vector<std::string> percorsi;
  std::int64_t totale = 0;
  {
    std::lock_guard<std::mutex> tieni(coordinatore_->Blocco());
    if (!r || r->Modo != "delete" || !r->Gruppi.empty()) return {Errore("categoria non cestinabile"), 400};
    for (const Voce& v : r->Voci) percorsi.push_back(v.Percorso);
    totale = r->Totale();
  }

  const Cestino::Esito esito = Cestino::Sposta(percorsi);
  if (!esito.Spostati.empty()) Registro::Scrivi("Categoria: " + r->Nome, esito.Spostati, totale);
  {
    std::lock_guard<std::mutex> tieni(coordinatore_->Blocco());
    r->SvuotaVoci();
  }
  coordinatore_->Cambiato();
  return {Risultato(esito), 200};
}

Risposta Api::CestinaSelezione(const Json& corpo) {
  const Json* selezione = LeggiLista(corpo, "sel");
  if (!selezione || selezione->empty() || selezione->size() > 500) return {Errore("selezione non valida"), 400};

  struct Parte {
    RitrovamentoPtr Ritrovamento;
    GruppoPtr Gruppo;  // null for loose items
    std::vector<std::string> Percorsi;
    std::int64_t Byte = 0;
    std::string Tenuta;  // the copy a group part keeps
  };
  std::vector<Parte> parti;
  std::vector<std::string> saltati;
  const std::string profilo = Ambiente::Attuale().Cartella(CartellaNota::Profilo);

  for (const Json& voce : *selezione) {
    if (!voce.is_object()) continue;
    const auto id = LeggiTesto(voce, "id");
    const RitrovamentoPtr r = id ? coordinatore_->TrovaRitrovamento(*id) : nullptr;
    if (!r || r->Modo != "delete") {
      saltati.push_back(id.value_or("?"));
      continue;
    }
    std::lock_guard<std::mutex> tieni(coordinatore_->Blocco());
    const auto gruppoChiesto = voce.find("group");
    const auto indice = LeggiIntero(voce, "group");
    if (gruppoChiesto != voce.end() && !indice) {
      // A group that is not a 32-bit integer names no group: never the finding's loose items.
      saltati.push_back(r->Id + "#" + (gruppoChiesto->is_number() ? TestoJson(*gruppoChiesto) : "?"));
      continue;
    }
    if (indice) {
      if (*indice < 0 || static_cast<std::size_t>(*indice) >= r->Gruppi.size()) {
        saltati.push_back(r->Id + "#" + std::to_string(*indice));
        continue;
      }
      const GruppoPtr gruppo = r->Gruppi[static_cast<std::size_t>(*indice)];
      // The first copy is the one kept.
      if (gruppo->Percorsi.size() < 2) {
        saltati.push_back(gruppo->Nome);
        continue;
      }
      parti.push_back({r, gruppo, {gruppo->Percorsi.begin() + 1, gruppo->Percorsi.end()}, Spreco(*gruppo),
                       gruppo->Percorsi.front()});
    } else if (const auto percorso = LeggiTesto(voce, "path"); percorso && !percorso->empty()) {
      // Only a path of the finding can be moved, whatever the page sends.
      const Voce* trovata = r->VoceMostrata(*percorso, profilo);
      if (!trovata) {
        saltati.push_back(*percorso);
        continue;
      }
      parti.push_back({r, nullptr, {trovata->Percorso}, trovata->Peso, {}});
    } else {
      Parte parte{r, nullptr, {}, 0, {}};
      for (const Voce& v : r->Voci) {
        parte.Percorsi.push_back(v.Percorso);
        parte.Byte += v.Peso;
      }
      parti.push_back(std::move(parte));
    }
  }

  // Judged by the files themselves, outside the lock: a copy that is the kept one under another
  // path stays, and a set whose kept copy is gone keeps the rest.
  for (Parte& parte : parti) {
    if (!parte.Gruppo) continue;
    parte.Percorsi = Cestino::AltreCopie({parte.Tenuta}, parte.Percorsi);
    if (parte.Percorsi.empty()) saltati.push_back(parte.Gruppo->Nome);
  }
  std::erase_if(parti, [](const Parte& p) { return p.Gruppo && p.Percorsi.empty(); });

  std::vector<std::string> percorsi;
  for (const Parte& p : parti) percorsi.insert(percorsi.end(), p.Percorsi.begin(), p.Percorsi.end());
  if (percorsi.empty()) {
    Json errore = Errore("niente da cestinare");
    errore["saltati"] = PrimiSaltati(saltati);
    return {std::move(errore), 400};
  }

  const Cestino::Esito esito = Cestino::Sposta(percorsi);
  const InsiemeIC spostati = InsiemeSpostati(esito);
  const InsiemeIC via = InsiemeVia(esito);
  if (!esito.Spostati.empty()) {
    std::int64_t byte = 0;
    for (const Parte& p : parti) {
      const bool tutta = std::all_of(p.Percorsi.begin(), p.Percorsi.end(), [&](const std::string& x) { return spostati.count(x) != 0; });
      if (tutta) byte += p.Byte;
    }
    Registro::Scrivi("Selezione multipla (" + std::to_string(parti.size()) + " voci)", esito.Spostati, byte);
  }

  const RitrovamentoPtr duplicati = coordinatore_->TrovaRitrovamento("duplicates");
  {
    const std::vector<std::string> viaElenco(via.begin(), via.end());
    // Each finding is looked at once, however many parts name it.
    std::unordered_set<const Ritrovamento*> visti, sciolti;
    std::unordered_set<const Gruppo*> ancora;  // the groups still in their findings
    std::lock_guard<std::mutex> tieni(coordinatore_->Blocco());
    for (const Parte& p : parti) {
      if (p.Gruppo && visti.insert(p.Ritrovamento.get()).second) {
        for (const GruppoPtr& g : p.Ritrovamento->Gruppi) ancora.insert(g.get());
      }
    }
    for (const Parte& p : parti) {
      if (p.Gruppo && ancora.count(p.Gruppo.get()) != 0) {
        TogliPercorsi(*p.Gruppo, via);
      } else if (sciolti.insert(p.Ritrovamento.get()).second) {
        p.Ritrovamento->TogliVoci(viaElenco);
      }
    }
    if (duplicati) TogliGruppiPiccoli(*duplicati);
  }
  coordinatore_->Cambiato();

  Json risposta = Risultato(esito);
  risposta["saltati"] = PrimiSaltati(saltati);
  return {std::move(risposta), 200};
}

Risposta Api::Tieni(const Json& corpo) {
  const RitrovamentoPtr duplicati = coordinatore_->TrovaRitrovamento("duplicates");
  const auto indice = LeggiIntero(corpo, "group");
  const auto tenuta = LeggiIntero(corpo, "keep");
  GruppoPtr gruppo;
  std::string tenuto;
  std::vector<std::string> altre;
  {
    std::lock_guard<std::mutex> tieni(coordinatore_->Blocco());
    if (!duplicati || !indice || *indice < 0 || static_cast<std::size_t>(*indice) >= duplicati->Gruppi.size()) {
      return {Errore("gruppo inesistente"), 400};
    }
    gruppo = duplicati->Gruppi[static_cast<std::size_t>(*indice)];
    if (!tenuta || *tenuta < 0 || static_cast<std::size_t>(*tenuta) >= gruppo->Percorsi.size()) {
      return {Errore("gruppo inesistente"), 400};
    }
    for (std::size_t i = 0; i < gruppo->Percorsi.size(); ++i) {
      (i == static_cast<std::size_t>(*tenuta) ? tenuto : altre.emplace_back()) = gruppo->Percorsi[i];
    }
  }
  // The kept file never goes, also when another path of the set reaches it; with the kept copy
  // gone, the others are the last ones.
  const std::vector<std::string> invio = Cestino::AltreCopie({tenuto}, altre);
  if (invio.empty()) return UltimaCopia();

  const Cestino::Esito esito = Cestino::Sposta(invio);
  if (!esito.Spostati.empty()) {
    const auto inviati = static_cast<std::int64_t>(invio.size() - esito.Assenti.size());
    Registro::Scrivi("Duplicati: " + std::string(Percorsi::Nome(invio.front())), esito.Spostati, gruppo->Peso * inviati);
  }
  {
    std::lock_guard<std::mutex> tieni(coordinatore_->Blocco());
    TogliPercorsi(*gruppo, InsiemeVia(esito));
    TogliGruppiPiccoli(*duplicati);
  }
  coordinatore_->Cambiato();
  return {Risultato(esito), 200};
}

Risposta Api::TieniTutti(const Json&) {
  const RitrovamentoPtr duplicati = coordinatore_->TrovaRitrovamento("duplicates");
  std::vector<std::pair<GruppoPtr, std::vector<std::string>>> copie;
  {
    std::lock_guard<std::mutex> tieni(coordinatore_->Blocco());
    if (!duplicati || duplicati->Gruppi.empty()) return {Errore("nessun duplicato in elenco"), 400};
    for (const GruppoPtr& g : duplicati->Gruppi) {
      if (g->Percorsi.size() < 2) continue;
      copie.emplace_back(g, std::vector<std::string>(g->Percorsi.begin(), g->Percorsi.end()));
    }
  }
  // Each set keeps its first copy, judged by the files: a set whose first copy is gone, or whose
  // other paths reach it, gives nothing.
  std::vector<std::string> percorsi;
  for (auto& [gruppo, suoi] : copie) {
    suoi = Cestino::AltreCopie({suoi.front()}, {suoi.begin() + 1, suoi.end()});
    percorsi.insert(percorsi.end(), suoi.begin(), suoi.end());
  }
  if (percorsi.empty()) return {Errore("niente da cestinare"), 400};

  const Cestino::Esito esito = Cestino::Sposta(percorsi);
  const InsiemeIC spostati = InsiemeSpostati(esito);
  if (!esito.Spostati.empty()) {
    std::int64_t byte = 0;
    for (const auto& [gruppo, suoi] : copie) {
      const auto n = std::count_if(suoi.begin(), suoi.end(), [&](const std::string& p) { return spostati.count(p) != 0; });
      byte += gruppo->Peso * static_cast<std::int64_t>(n);
    }
    Registro::Scrivi("Duplicati: pulizia completa (" + std::to_string(esito.Spostati.size()) + " copie)", esito.Spostati, byte);
  }
  {
    const InsiemeIC via = InsiemeVia(esito);
    std::lock_guard<std::mutex> tieni(coordinatore_->Blocco());
    for (const GruppoPtr& g : duplicati->Gruppi) TogliPercorsi(*g, via);
    TogliGruppiPiccoli(*duplicati);
  }
  coordinatore_->Cambiato();
  return {Risultato(esito), 200};
}

Risposta Api::ScartaCopie(const Json& corpo) {
  const RitrovamentoPtr r = coordinatore_->TrovaRitrovamento(LeggiTesto(corpo, "id").value_or(""));
  const auto indice = LeggiIntero(corpo, "group");
  const Json* scelti = LeggiLista(corpo, "paths");
  GruppoPtr gruppo;
  std::vector<std::string> percorsiGruppo;
  {
    std::lock_guard<std::mutex> tieni(coordinatore_->Blocco());
    // A finding shown only is not the page's to move from: the groups of installed programs list
    // a program's folder and, as its last "path", the registry key it came from.
    if (!r || r->Modo != "delete" || !indice || *indice < 0 || static_cast<std::size_t>(*indice) >= r->Gruppi.size() ||
        !scelti || scelti->empty()) {
      return {Errore("gruppo inesistente"), 400};
    }
    gruppo = r->Gruppi[static_cast<std::size_t>(*indice)];
    percorsiGruppo = gruppo->Percorsi;
  }

  // An entry of another kind than text or null throws here and the request ends with 500.
  InsiemeIC voluti;
  for (const Json& p : *scelti) voluti.insert(p.is_null() ? std::string() : p.get<std::string>());
  // Only the group's own paths can be chosen, whatever the page sends.
  std::vector<std::string> scelta;
  std::vector<std::string> restanti;
  const std::string profilo = Ambiente::Attuale().Cartella(CartellaNota::Profilo);
  for (const std::string& p : percorsiGruppo) {
    (voluti.count(p) != 0 || voluti.count(Formato::Tilde(p, profilo)) != 0 ? scelta : restanti).push_back(p);
  }
  if (scelta.empty()) return {Errore("nessuna copia corrisponde"), 400};
  // One copy must stay: a path left out of the choice counts only while its file is there and is
  // not one of the chosen files under another path.
  scelta = Cestino::AltreCopie(restanti, scelta);
  if (scelta.empty() || Cestino::AltreCopie(scelta, restanti).empty()) return UltimaCopia();

  const Cestino::Esito esito = Cestino::Sposta(scelta);
  if (!esito.Spostati.empty()) {
    Registro::Scrivi("Duplicati: " + std::string(Percorsi::Nome(scelta.front())), esito.Spostati,
                     gruppo->Peso * static_cast<std::int64_t>(esito.Spostati.size()));
  }
  {
    std::lock_guard<std::mutex> tieni(coordinatore_->Blocco());
    TogliPercorsi(*gruppo, InsiemeVia(esito));
    TogliGruppiPiccoli(*r);
  }
  coordinatore_->Cambiato();
  return {Risultato(esito), 200};
}

}  // namespace torvin
