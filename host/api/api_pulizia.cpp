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
#include "engine/lingua.h"
#include "engine/base/percorsi.h"
#include "engine/registro.h"
#include "engine/base/unicode.h"
#include "engine/verifica.h"
#include "host/api/spostamenti.h"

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
  // Size labels and what the scan saw run parallel to the paths; each must leave with its path.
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
  std::vector<Verifica::Vista> viste;
  {
    std::lock_guard<std::mutex> tieni(coordinatore_->Blocco());
    if (!r || r->Modo != "delete" || !r->Gruppi.empty()) return {Errore("categoria non cestinabile"), 400};
    viste = Spostamenti::Viste(*r);
  }

  const std::vector<Verifica::Stato> stati = Verifica::ComeAllaScansione(viste);
  const std::string profilo = Ambiente::Attuale().Cartella(CartellaNota::Profilo);
  const std::vector<std::string> cambiati = Spostamenti::Cambiati(viste, stati, profilo);
  std::vector<std::string> percorsi;
  std::vector<std::pair<std::string, std::int64_t>> pesi;
  for (std::size_t i = 0; i < viste.size(); ++i) {
    if (stati[i] == Verifica::Stato::Cambiato) continue;
    percorsi.push_back(viste[i].Percorso);
    pesi.emplace_back(viste[i].Percorso, viste[i].Peso.value_or(0));
  }
  if (percorsi.empty() && !cambiati.empty()) return Spostamenti::SoloCambiati(cambiati);

  const Cestino::Esito esito = Cestino::Sposta(percorsi);
  if (!esito.Spostati.empty()) Registro::Scrivi("Categoria: " + r->Nome, esito.Spostati, Ritrovamento::SommaDistinta(pesi));
  {
    std::lock_guard<std::mutex> tieni(coordinatore_->Blocco());
    // What changed since the scan stays listed, untouched; everything handed over leaves.
    if (cambiati.empty()) {
      r->SvuotaVoci();
    } else {
      r->TogliVoci(percorsi);
    }
  }
  coordinatore_->Cambiato();
  Json risposta = Risultato(esito);
  Spostamenti::AggiungiCambiati(risposta, cambiati);
  return {std::move(risposta), 200};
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
    // What the scan saw of each path involved: the items; every copy of a set, the kept one
    // first; the paths another group would move.
    std::vector<Verifica::Vista> Viste;
    bool Cambiata = false;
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
    const Json* gruppoChiesto = LeggiValore(voce, "group");
    const auto indice = LeggiIntero(voce, "group");
    if (gruppoChiesto && !indice) {
      // A group that is not a 32-bit integer names no group: never the finding's loose items.
      saltati.push_back(r->Id + "#" + (gruppoChiesto->is_number() ? TestoJson(*gruppoChiesto) : "?"));
      continue;
    }
    // Likewise a path of another kind than text names no item.
    const Json* percorsoChiesto = LeggiValore(voce, "path");
    const Json* esattoChiesto = LeggiValore(voce, "path_esatto");
    if (percorsoChiesto && !percorsoChiesto->is_null() && !percorsoChiesto->is_string() && !esattoChiesto) {
      saltati.push_back("?");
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
      std::vector<std::string> via(gruppo->Percorsi.begin() + 1, gruppo->Percorsi.end());
      std::vector<Verifica::Vista> viste =
          Spostamenti::DaVerificare(Spostamenti::VisteDelGruppo(*r, *gruppo), Spostamenti::DiCopie(*r), via);
      parti.push_back({r, gruppo, std::move(via), Spreco(*gruppo), gruppo->Percorsi.front(), std::move(viste)});
    } else if (const auto testo = LeggiTesto(voce, "path"); (testo && !testo->empty()) || esattoChiesto) {
      // Only a path of the finding can be moved, whatever the page sends; a name that is not
      // valid Unicode is matched by its exact form only, never by its look-alike text.
      const auto percorso = LeggiPercorso(voce, "path");
      const Voce* trovata = percorso && !percorso->empty() ? r->VoceMostrata(*percorso, profilo) : nullptr;
      if (!trovata) {
        // Named as it was looked for: by its exact form when it came with one.
        saltati.push_back(esattoChiesto ? LeggiTesto(voce, "path_esatto").value_or("?") : *testo);
        continue;
      }
      parti.push_back({r, nullptr, {trovata->Percorso}, trovata->Peso, {}, {Verifica::Vista::Di(*trovata, r->Inizio)}});
    } else {
      Parte parte{r, nullptr, {}, 0, {}, Spostamenti::Viste(*r)};
      for (const Voce& v : r->Voci) {
        parte.Percorsi.push_back(v.Percorso);
        parte.Byte += v.Peso;
      }
      parti.push_back(std::move(parte));
    }
  }

  // Judged by the files themselves, outside the lock. A set any of whose copies changed since the
  // scan, or an item that did, stays as it is. Of the rest, a copy that is the kept one under
  // another path stays, and a set whose kept copy is gone keeps the rest.
  std::vector<Verifica::Vista> viste;
  for (const Parte& p : parti) viste.insert(viste.end(), p.Viste.begin(), p.Viste.end());
  const std::vector<Verifica::Stato> stati = Verifica::ComeAllaScansione(viste);
  const std::vector<std::string> cambiati = Spostamenti::Cambiati(viste, stati, profilo);
  std::size_t dove = 0;
  for (Parte& parte : parti) {
    const auto primo = stati.begin() + static_cast<std::ptrdiff_t>(dove);
    const std::vector<Verifica::Stato> suoi(primo, primo + static_cast<std::ptrdiff_t>(parte.Viste.size()));
    dove += parte.Viste.size();
    parte.Cambiata = std::find(suoi.begin(), suoi.end(), Verifica::Stato::Cambiato) != suoi.end();
    if (parte.Gruppo) {
      if (parte.Cambiata) {
        parte.Percorsi.clear();
        continue;
      }
      parte.Percorsi = Cestino::AltreCopie({parte.Tenuta}, parte.Percorsi);
      if (parte.Percorsi.empty()) saltati.push_back(parte.Gruppo->Nome);
    } else if (parte.Cambiata) {
      parte.Percorsi.clear();
      parte.Byte = 0;
      for (std::size_t i = 0; i < suoi.size(); ++i) {
        if (suoi[i] == Verifica::Stato::Cambiato) continue;
        parte.Percorsi.push_back(parte.Viste[i].Percorso);
        parte.Byte += parte.Viste[i].Peso.value_or(0);
      }
    }
  }
  // A part left with nothing to move is dropped, unless it named nothing in the first place (the
  // items of a finding that has none).
  std::erase_if(parti, [](const Parte& p) { return (p.Gruppo || p.Cambiata) && p.Percorsi.empty(); });

  std::vector<std::string> percorsi;
  for (const Parte& p : parti) percorsi.insert(percorsi.end(), p.Percorsi.begin(), p.Percorsi.end());
  if (percorsi.empty()) {
    Json errore = Errore("niente da cestinare");
    errore["saltati"] = PrimiSaltati(saltati);
    Spostamenti::AggiungiCambiati(errore, cambiati);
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
  Spostamenti::AggiungiCambiati(risposta, cambiati);
  return {std::move(risposta), 200};
}

Risposta Api::Tieni(const Json& corpo) {
  const RitrovamentoPtr duplicati = coordinatore_->TrovaRitrovamento("duplicates");
  const auto indice = LeggiIntero(corpo, "group");
  const auto tenuta = LeggiIntero(corpo, "keep");
  GruppoPtr gruppo;
  std::string tenuto;
  std::vector<std::string> altre;
  std::vector<Verifica::Vista> viste;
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
    viste = Spostamenti::VisteDelGruppo(*duplicati, *gruppo);
  }
  // Every copy, the kept one included, must still be what the scan found identical.
  const std::vector<std::string> cambiati =
      Spostamenti::Cambiati(viste, Ambiente::Attuale().Cartella(CartellaNota::Profilo));
  if (!cambiati.empty()) return Spostamenti::SoloCambiati(cambiati);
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
  struct Insieme {
    GruppoPtr Gruppo;
    std::vector<std::string> Via;  // the copies that may go
    std::vector<Verifica::Vista> Viste;
  };
  std::vector<Insieme> insiemi;
  {
    std::lock_guard<std::mutex> tieni(coordinatore_->Blocco());
    if (!duplicati || duplicati->Gruppi.empty()) return {Errore("nessun duplicato in elenco"), 400};
    for (const GruppoPtr& g : duplicati->Gruppi) {
      if (g->Percorsi.size() < 2) continue;
      insiemi.push_back({g, {g->Percorsi.begin() + 1, g->Percorsi.end()}, Spostamenti::VisteDelGruppo(*duplicati, *g)});
    }
  }
  // Each set keeps its first copy, judged by the files: a set with a copy changed since the scan,
  // whose first copy is gone, or whose other paths reach it, gives nothing.
  std::vector<Verifica::Vista> viste;
  for (const Insieme& i : insiemi) viste.insert(viste.end(), i.Viste.begin(), i.Viste.end());
  const std::vector<Verifica::Stato> stati = Verifica::ComeAllaScansione(viste);
  const std::vector<std::string> cambiati =
      Spostamenti::Cambiati(viste, stati, Ambiente::Attuale().Cartella(CartellaNota::Profilo));
  std::vector<std::string> percorsi;
  auto stato = stati.begin();
  for (Insieme& i : insiemi) {
    const auto fine = stato + static_cast<std::ptrdiff_t>(i.Viste.size());
    const bool cambiato = std::find(stato, fine, Verifica::Stato::Cambiato) != fine;
    stato = fine;
    i.Via = cambiato ? std::vector<std::string>{} : Cestino::AltreCopie({i.Gruppo->Percorsi.front()}, i.Via);
    percorsi.insert(percorsi.end(), i.Via.begin(), i.Via.end());
  }
  if (percorsi.empty()) {
    return cambiati.empty() ? Risposta{Errore("niente da cestinare"), 400} : Spostamenti::SoloCambiati(cambiati);
  }

  const Cestino::Esito esito = Cestino::Sposta(percorsi);
  const InsiemeIC spostati = InsiemeSpostati(esito);
  if (!esito.Spostati.empty()) {
    std::int64_t byte = 0;
    for (const Insieme& i : insiemi) {
      const auto n = std::count_if(i.Via.begin(), i.Via.end(), [&](const std::string& p) { return spostati.count(p) != 0; });
      byte += i.Gruppo->Peso * static_cast<std::int64_t>(n);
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
  Json risposta = Risultato(esito);
  Spostamenti::AggiungiCambiati(risposta, cambiati);
  return {std::move(risposta), 200};
}

Risposta Api::ScartaCopie(const Json& corpo) {
  const RitrovamentoPtr r = coordinatore_->TrovaRitrovamento(LeggiTesto(corpo, "id").value_or(""));
  const auto indice = LeggiIntero(corpo, "group");
  const auto scelti = LeggiTesti(corpo, "paths");
  if (!scelti) return RifiutoLista("paths");
  // Copies whose names are not valid Unicode, by their exact form.
  const auto esatti = LeggiTesti(corpo, "paths_esatti");
  if (!esatti) return RifiutoLista("paths_esatti");
  GruppoPtr gruppo;
  std::vector<std::string> percorsiGruppo;
  std::vector<Verifica::Vista> viste;
  bool copie = false;
  {
    std::lock_guard<std::mutex> tieni(coordinatore_->Blocco());
    // A finding shown only is not the page's to move from: the groups of installed programs list
    // a program's folder and, as its last "path", the registry key it came from.
    if (!r || r->Modo != "delete" || !indice || *indice < 0 || static_cast<std::size_t>(*indice) >= r->Gruppi.size() ||
        (scelti->empty() && esatti->empty())) {
      return {Errore("gruppo inesistente"), 400};
    }
    gruppo = r->Gruppi[static_cast<std::size_t>(*indice)];
    percorsiGruppo = gruppo->Percorsi;
    viste = Spostamenti::VisteDelGruppo(*r, *gruppo);
    copie = Spostamenti::DiCopie(*r);
  }

  InsiemeIC voluti(scelti->begin(), scelti->end());
  for (const std::string& p : *esatti) {
    if (auto esatto = DaFormaEsatta(p)) voluti.insert(std::move(*esatto));
  }
  // Only the group's own paths can be chosen, whatever the page sends.
  std::vector<std::string> scelta;
  std::vector<std::string> restanti;
  const std::string profilo = Ambiente::Attuale().Cartella(CartellaNota::Profilo);
  for (const std::string& p : percorsiGruppo) {
    (voluti.count(p) != 0 || voluti.count(Formato::Tilde(p, profilo)) != 0 ? scelta : restanti).push_back(p);
  }
  if (scelta.empty()) return {Errore("nessuna copia corrisponde"), 400};
  const std::vector<std::string> cambiati =
      Spostamenti::Cambiati(Spostamenti::DaVerificare(std::move(viste), copie, scelta), profilo);
  if (!cambiati.empty()) return Spostamenti::SoloCambiati(cambiati);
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
