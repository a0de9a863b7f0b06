// Each route's rules, one description per route: what it names and resolves into picks (under
// the coordinator's lock), what goes whole or not at all, what leaves the findings, when a request
// that moved nothing is refused as nothing to move, and what its journal entry says. Every route
// moves only from a finding that `Spostabile` admits.

#include "engine/piano/risoluzione.h"

#include "engine/base/percorsi.h"

namespace torvin::Piano {

namespace {

GruppoPtr GruppoDi(const RitrovamentoPtr& r, const std::optional<int>& indice) {
  if (!r || !indice || *indice < 0 || static_cast<std::size_t>(*indice) >= r->Gruppi.size()) return nullptr;
  return r->Gruppi[static_cast<std::size_t>(*indice)];
}

// What moved, a path inside a folder that also moved counted once.
std::int64_t ByteSpostati(const DaRegistrare& d) {
  std::vector<std::pair<std::string, std::int64_t>> pesi;
  for (const std::size_t i : d.Spostate) pesi.emplace_back(d.Piano.Mosse[i].Vista.Percorso, d.Piano.Mosse[i].Byte);
  return Ritrovamento::SommaDistinta(pesi);
}

// A copy that stayed frees nothing: the entry names the first copy that moved.
std::string DuplicatiSpostati(const DaRegistrare& d) {
  for (const std::size_t i : d.Spostate) {
    const std::string_view nome = Percorsi::Nome(d.Piano.Mosse[i].Vista.Percorso);
    if (!nome.empty()) return "Duplicati: " + std::string(nome);
  }
  return "Duplicati: ";
}

}  // namespace

bool Spostabile(const Ritrovamento& r) {
  return r.Modo == "delete" && r.Tipo != "apps" && r.Tipo != "avvio" && r.Tipo != "avvio-sys";
}

// "/api/trash": every loose item of one finding that has no groups. What the shell could not move
// leaves the list too; the entry names the finding.
bool Risoluzione::Categoria() {
  const RitrovamentoPtr r = Trova(richiesta_.Id);
  const auto tieni = Blocca();
  if (!r || !r->Gruppi.empty()) return Rifiuta(400, torvin::Rifiuto("piano.categoria_non_cestinabile"));
  Voci(r);
  return true;
}

// "/api/trash_sel": a mixed selection, entry by entry; an entry that names nothing is skipped and
// listed as sent. Planning nothing, or moving nothing but for last copies, is nothing to move.
// The entry counts the parts the request named, each once.
bool Risoluzione::Selezione() {
  std::vector<RitrovamentoPtr> trovati;
  for (const Scelta& scelta : richiesta_.Selezione) trovati.push_back(scelta.Id ? Trova(*scelta.Id) : nullptr);
  const auto tieni = Blocca();
  for (std::size_t n = 0; n < richiesta_.Selezione.size(); ++n) {
    const Scelta& scelta = richiesta_.Selezione[n];
    const RitrovamentoPtr& r = trovati[n];
    if (!r) {
      Salta(scelta.Id.value_or("?"));
      continue;
    }
    switch (scelta.Tipo) {
      case Scelta::Cosa::Nulla:
        Salta(scelta.Nome);
        break;
      case Scelta::Cosa::Gruppo: {
        const GruppoPtr g = GruppoDi(r, scelta.Gruppo);
        if (!g) {
          Salta(r->Id + "#" + std::to_string(scelta.Gruppo));
          break;
        }
        if (!ComeMostrato(*g, scelta.Visti)) return Rifiuta(409, torvin::Rifiuto("piano.elenco_cambiato"));
        // The first copy is the one kept.
        if (g->Percorsi.size() < 2) {
          Salta(g->Nome);
          break;
        }
        NominaGruppo(r, g, g->Percorsi.front(), {g->Percorsi.begin() + 1, g->Percorsi.end()});
        break;
      }
      case Scelta::Cosa::Voce: {
        // Only a path of the finding can be moved, whatever the page sends.
        const torvin::Voce* trovata =
            scelta.Percorso && !scelta.Percorso->empty() ? r->VoceMostrata(*scelta.Percorso, piano_.Profilo) : nullptr;
        if (trovata) {
          UnaVoce(r, *trovata);
        } else {
          Salta(scelta.Nome);
        }
        break;
      }
      case Scelta::Cosa::Voci:
        Voci(r);
        break;
    }
  }
  return true;
}

// "/api/trash_group": every path of one group of a kind (a program's leftovers, a browser's
// caches), whole or not at all; the group leaves its finding once all of it left. A set of
// identical files keeps a copy, so its copies go through the copies routes. The entry counts the
// group as the scan measured it.
bool Risoluzione::Gruppo() {
  const RitrovamentoPtr r = Trova(richiesta_.Id);
  const auto tieni = Blocca();
  const GruppoPtr g = r && !DiCopie(*r) ? GruppoDi(r, richiesta_.Gruppo) : nullptr;
  if (!g) return Rifiuta(400, torvin::Rifiuto("piano.gruppo_inesistente"));
  if (!ComeMostrato(*g, richiesta_.Visti)) return Rifiuta(409, torvin::Rifiuto("piano.elenco_cambiato"));
  NominaGruppo(r, g, std::nullopt, g->Percorsi);
  return true;
}

// "/api/keep": a set of identical files but the copy the request keeps.
bool Risoluzione::Tieni() {
  const RitrovamentoPtr r = Trova("duplicates");
  const auto tieni = Blocca();
  const GruppoPtr g = GruppoDi(r, richiesta_.Gruppo);
  const auto k = richiesta_.Tenuta;
  if (!g || !k || *k < 0 || static_cast<std::size_t>(*k) >= g->Percorsi.size()) {
    return Rifiuta(400, torvin::Rifiuto("piano.gruppo_inesistente"));
  }
  if (!ComeMostrato(*g, richiesta_.Visti)) return Rifiuta(409, torvin::Rifiuto("piano.elenco_cambiato"));
  std::vector<std::string> via;
  for (std::size_t i = 0; i < g->Percorsi.size(); ++i) {
    if (i != static_cast<std::size_t>(*k)) via.push_back(g->Percorsi[i]);
  }
  NominaGruppo(r, g, g->Percorsi[static_cast<std::size_t>(*k)], via);
  return true;
}

// "/api/keep_all": every set of identical files but its first copy; no set to clean is nothing to
// move.
bool Risoluzione::TieniTutti() {
  const RitrovamentoPtr r = Trova("duplicates");
  const auto tieni = Blocca();
  if (!r || r->Gruppi.empty()) return Rifiuta(400, torvin::Rifiuto("piano.nessun_duplicato"));
  for (const GruppoPtr& g : r->Gruppi) {
    if (g->Percorsi.size() > 1) NominaGruppo(r, g, g->Percorsi.front(), {g->Percorsi.begin() + 1, g->Percorsi.end()});
  }
  return true;
}

// "/api/dup_scarta": the chosen copies of one set, whole or not at all, each by its exact name or
// its display form; choosing every copy is refused.
bool Risoluzione::Copie() {
  const RitrovamentoPtr r = Trova(richiesta_.Id);
  const auto tieni = Blocca();
  const GruppoPtr g = GruppoDi(r, richiesta_.Gruppo);
  if (!g || richiesta_.Copie.empty()) return Rifiuta(400, torvin::Rifiuto("piano.gruppo_inesistente"));
  if (!ComeMostrato(*g, richiesta_.Visti)) return Rifiuta(409, torvin::Rifiuto("piano.elenco_cambiato"));
  // Only the group's own paths can be chosen, whatever the page sends.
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
  if (scelta.empty()) return Rifiuta(400, torvin::Rifiuto("piano.nessuna_copia"));
  if (restanti == 0) return Rifiuta(409, torvin::Rifiuto("piano.ultima_copia"));
  NominaGruppo(r, g, std::nullopt, scelta);
  return true;
}

const Regole& RegoleDi(Rotta via) {
  static const Regole categoria{
      .Risolvi = &Risoluzione::Categoria,
      .ViaIFalliti = true,
      .Azione = [](const DaRegistrare& d) { return "Categoria: " + d.Piano.Mosse.front().Ritrovamento->Nome; },
      .Byte = ByteSpostati,
  };
  static const Regole selezione{
      .Risolvi = &Risoluzione::Selezione,
      .NienteSeVuota = true,
      .NienteSeFermi = true,
      .Azione = [](const DaRegistrare& d) { return "Selezione multipla (" + std::to_string(d.Piano.Parti) + " voci)"; },
      .Byte = ByteSpostati,
  };
  static const Regole gruppo{
      .Risolvi = &Risoluzione::Gruppo,
      .TuttoONiente = true,
      .ViaIlGruppo = true,
      .Azione = [](const DaRegistrare& d) { return "Residui: " + d.Piano.Mosse.front().Gruppo->Nome; },
      .Byte = [](const DaRegistrare& d) { return d.Piano.Mosse.front().Gruppo->Peso; },
  };
  static const Regole tieni{
      .Risolvi = &Risoluzione::Tieni,
      .Azione = DuplicatiSpostati,
      .Byte = ByteSpostati,
  };
  static const Regole tieniTutti{
      .Risolvi = &Risoluzione::TieniTutti,
      .NienteSeVuota = true,
      .Azione = [](const DaRegistrare& d) { return "Duplicati: pulizia completa (" + std::to_string(d.Spostati) + " copie)"; },
      .Byte = ByteSpostati,
  };
  static const Regole copie{
      .Risolvi = &Risoluzione::Copie,
      .TuttoONiente = true,
      .Azione = DuplicatiSpostati,
      .Byte = ByteSpostati,
  };
  switch (via) {
    case Rotta::Categoria: return categoria;
    case Rotta::Selezione: return selezione;
    case Rotta::Gruppo: return gruppo;
    case Rotta::Tieni: return tieni;
    case Rotta::TieniTutti: return tieniTutti;
    case Rotta::Copie: break;
  }
  return copie;
}

}  // namespace torvin::Piano
