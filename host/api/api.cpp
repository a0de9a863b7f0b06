/*
 * Answers the page's JSON requests. Gestisci finds the path in Rotte through Instrada, calls the
 * matching member handler, and turns every exception into an error body with status 500.
 * GestisciTesto returns the serialized reply: /api/state comes as text straight from the engine,
 * and everything else is serialized from Gestisci's result. The Leggi helpers pull typed members
 * from a request body and give none instead of throwing on a missing or wrongly typed member; the
 * other helpers build common reply shapes. All handlers share the engine in coordinatore_.
 */
#include "host/api/api.h"

#include "engine/base/unicode.h"
#include "engine/lingua.h"

#include <algorithm>


namespace torvin {

// Every route of the page, matched whole and case-sensitively. A route whose handler is null
// answers like an unknown one until it is built.
const Api::Rotta Api::Rotte[] = {
    {"/api/log", &Api::Log},
    {"/api/apri", &Api::Apri},
    {"/api/icon", &Api::Icona},
    {"/api/keep", &Api::Tieni},
    {"/api/rete", &Api::ReteElenco},
    {"/api/scan", &Api::Scan},
    {"/api/stop", &Api::Stop},
    {"/api/voci", &Api::Voci},
    {"/api/avvio", &Api::AvvioCambia},
    {"/api/icons", &Api::IconePer},
    {"/api/mappa", &Api::MappaCartella},
    {"/api/perms", &Api::Perms},
    {"/api/state", &Api::State},
    {"/api/trash", &Api::Cestina},
    {"/api/lingua", &Api::Lingue},
    {"/api/mostra", &Api::Mostra},
    {"/api/reveal", &Api::Rivela},
    {"/api/update", &Api::Update},
    {"/api/restore", &Api::RipristinaOperazione},
    {"/api/batteria", &Api::Batteria},
    {"/api/firewall", &Api::FirewallStato},
    {"/api/keep_all", &Api::TieniTutti},
    {"/api/processi", &Api::ProcessiElenco},
    {"/api/settings", &Api::Settings},
    {"/api/rete/conn", &Api::ReteConnessioni},
    {"/api/trash_sel", &Api::CestinaSelezione},
    {"/api/dup_scarta", &Api::ScartaCopie},
    {"/api/regolazioni", &Api::Regolazioni},
    {"/api/trash_group", &Api::CestinaGruppo},
    {"/api/manutenzione", &Api::Manutenzione},
    {"/api/update/stato", &Api::UpdateStato},
    {"/api/batteria/viva", &Api::BatteriaViva},
    {"/api/update/scarica", &Api::UpdateScarica},
    {"/api/firewall/scegli", &Api::FirewallScegli},
    {"/api/processi/chiudi", &Api::ProcessiChiudi},
    {"/api/update/installa", &Api::UpdateInstalla},
    {"/api/firewall/applica", &Api::FirewallApplica},
    {"/api/manutenzione/elenco", &Api::ManutenzioneElenco},
};

// The default constructor gives the Api an engine of its own.
Api::Api() : Api(std::make_unique<Motore>()) {}

// sorveglianza_ is built from *coordinatore_ and disinstallazione_, so both must be declared, and
// therefore initialized, before it.
Api::Api(std::unique_ptr<Motore> coordinatore)
    : coordinatore_(std::move(coordinatore)),
      disinstallazione_(DisinstallazioneDelProgramma()),
      sorveglianza_(std::make_unique<Sorveglianza>(*coordinatore_, disinstallazione_.Sorveglia)) {
  // Files moved: the map measures again.
  coordinatore_->AlCambio([this] { mappa_.Svuota(); });
}

Api::~Api() = default;

Risposta Api::Gestisci(std::string_view percorso, const Json& corpo) {
  // Any body that is not an object reaches the handlers as this null value, so their readers find
  // no members.
  static const Json nessuno;
  try {
    return Instrada(percorso, corpo.is_object() ? corpo : nessuno);
  } catch (const Eccezione& e) {
    return {Errore(e.Perche()), 500};
  } catch (const std::exception& e) {
    return {Errore(Rifiuto("api.eccezione", e.what(), {e.what()})), 500};
  } catch (...) {
    return {Errore(Rifiuto("api.sconosciuto")), 500};
  }
}

Api::RispostaTesto Api::GestisciTesto(std::string_view percorso, const Json& corpo) {
  // /api/state skips Instrada: the engine returns the whole state as shared, already serialized
  // text, and is given Pagine to build the page list.
  if (percorso == "/api/state") {
    try {
      return {coordinatore_->StatoTesto(&Api::Pagine), 200};
    } catch (const Eccezione& e) {
      return {std::make_shared<const std::string>(TestoJson(Errore(e.Perche()))), 500};
    } catch (const std::exception& e) {
      return {std::make_shared<const std::string>(TestoJson(Errore(Rifiuto("api.eccezione", e.what(), {e.what()})))), 500};
    } catch (...) {
      return {std::make_shared<const std::string>(TestoJson(Errore(Rifiuto("api.sconosciuto")))), 500};
    }
  }
  // Every other path, unknown ones included, is answered by Gestisci and serialized here.
  const Risposta risposta = Gestisci(percorso, corpo);
  return {std::make_shared<const std::string>(TestoJson(risposta.Corpo)), risposta.Stato};
}

Risposta Api::Instrada(std::string_view percorso, const Json& corpo) {
  // A linear scan that stops at the first exact match; a match with a null handler ends the search
  // and falls through to the 404 below.
  for (const Rotta& rotta : Rotte) {
    if (rotta.Percorso == percorso) {
      if (rotta.Gestisci) return (this->*rotta.Gestisci)(corpo);
      break;
    }
  }
  return {Errore(Rifiuto("api.non_implementato", {std::string(percorso)})), 404};
}

// ---- body readers and common replies ----

std::optional<std::string> Api::LeggiTesto(const Json& corpo, std::string_view chiave) {
  return MembroTesto(corpo, chiave);
}

std::optional<std::string> Api::LeggiPercorso(const Json& corpo, std::string_view chiave) {
  // When "<chiave>_esatto" is present it wins, e.g. "path_esatto" over "path": its text is decoded
  // by DaFormaEsatta, and if it is not text the answer is none, with no fallback to the plain key.
  const std::string esatta = std::string(chiave) + "_esatto";
  if (LeggiValore(corpo, esatta)) {
    const auto testo = MembroTesto(corpo, esatta);
    return testo ? DaFormaEsatta(*testo) : std::nullopt;
  }
  return MembroTesto(corpo, chiave);
}

std::optional<int> Api::LeggiIntero(const Json& corpo, std::string_view chiave) {
  // A missing member gives none; otherwise Intero32 decides whether the value is usable.
  const Json* membro = LeggiValore(corpo, chiave);
  return membro ? Intero32(*membro) : std::nullopt;
}

bool Api::LeggiSiNo(const Json& corpo, std::string_view chiave) { return MembroSiNo(corpo, chiave); }

const Json* Api::LeggiValore(const Json& corpo, std::string_view chiave) {
  // A body that is not an object gives null for every key.
  if (!corpo.is_object()) return nullptr;
  const auto membro = corpo.find(chiave);
  return membro != corpo.end() ? &*membro : nullptr;
}

const Json* Api::LeggiLista(const Json& corpo, std::string_view chiave) {
  const Json* membro = LeggiValore(corpo, chiave);
  return membro && membro->is_array() ? membro : nullptr;
}

std::optional<std::vector<std::string>> Api::LeggiTesti(const Json& corpo, std::string_view chiave) {
  std::vector<std::string> testi;
  const Json* lista = LeggiLista(corpo, chiave);
  // A missing or non-array member gives an empty list, not none.
  if (!lista) return testi;
  testi.reserve(lista->size());
  for (const Json& voce : *lista) {
    // Null elements become empty strings, and any other non-string makes the whole answer none:
    // ["a", null] gives {"a", ""}, while ["a", 1] gives none.
    if (voce.is_null()) {
      testi.emplace_back();
    } else if (voce.is_string()) {
      testi.push_back(voce.get_ref<const std::string&>());
    } else {
      return std::nullopt;
    }
  }
  return testi;
}

Risposta Api::RifiutoLista(std::string_view chiave) {
  // A 400 reply that names the list member that could not be read.
  return {Errore(Rifiuto("api.elenco_non_valido", {std::string(chiave)})), 400};
}

Risposta Api::Delega(Json risposta) {
  // A reply from elsewhere counts as an error, with status 400, only when it is an object with a
  // non-null "err"; anything else gets 200.
  const bool errore = risposta.is_object() && risposta.contains("err") && !risposta["err"].is_null();
  return {std::move(risposta), errore ? 400 : 200};
}

Json Api::Esito(std::int64_t spostati, std::int64_t falliti) {
  Json esito = Json::object();
  esito["ok"] = spostati;
  esito["failed"] = falliti;
  return esito;
}

Json Api::PrimiSaltati(const std::vector<std::string>& saltati) {
  // Only the first 8 skipped names at most: 20 skipped give 8.
  return ListaJson(std::vector<std::string>(saltati.begin(), saltati.begin() + std::min<std::size_t>(saltati.size(), 8)));
}

Json Api::Errore(const Rifiuto& rifiuto) { return ErroreJson(rifiuto); }

void Api::Nota(Json& risposta, std::string_view chiave, const Rifiuto& rifiuto) { ScriviRifiuto(risposta, chiave, rifiuto); }

Json Api::ListaJson(const std::vector<std::string>& testi) {
  Json lista = Json::array();
  for (const auto& t : testi) lista.push_back(t);
  return lista;
}

Json Api::Pagina(std::string_view pagina, std::string_view gruppo) {
  Json descrittore = Json::object();
  descrittore["id"] = std::string(pagina);
  // Name and group are localized through the keys "pag.<id>" and "gru.<gruppo>".
  descrittore["nome"] = Lingua::Testo("pag." + std::string(pagina));
  descrittore["gruppo"] = Lingua::Testo("gru." + std::string(gruppo));
  return descrittore;
}

Json Api::Pagine() {
  // Each row is a page id and its group; the list keeps this order.
  static const char* const pagine[][2] = {
      {"mappa", "spazio"},           {"rete", "sistema"},       {"processi", "sistema"},
      {"firewall", "sistema"},       {"manutenzione", "sistema"}, {"batteria", "sistema"},
      {"regolazioni", "configurazione"}, {"registro", "cronologia"}, {"impostazioni", "configurazione"},
  };
  Json elenco = Json::array();
  for (const auto& p : pagine) elenco.push_back(Pagina(p[0], p[1]));
  return elenco;
}

std::string TestoVersione(const std::optional<std::vector<int>>& numeri) {
  // Missing, or fewer than three numbers, gives "0.0.0"; extra numbers are ignored, so {1, 4, 2,
  // 7} gives "1.4.2".
  if (!numeri || numeri->size() < 3) return "0.0.0";
  const auto& n = *numeri;
  return std::to_string(n[0]) + "." + std::to_string(n[1]) + "." + std::to_string(n[2]);
}

std::string Api::VersioneAttuale() { return TestoVersione(VersioneDelProgramma()); }

std::string Api::TestoJson(const Json& risposta) { return torvin::TestoJson(risposta); }

// ---- routes answered here ----

Risposta Api::Scan(const Json& corpo) {
  std::string sezione = LeggiTesto(corpo, "section").value_or("");
  // When LeggiTesto gives none or an empty text, the section is "all".
  if (sezione.empty()) sezione = "all";
  if (sezione != "all" && !Motore::EsisteSezione(sezione)) return {Errore(Rifiuto("api.sezione_inesistente")), 400};
  // 409 when the engine refuses to start the scan.
  if (!coordinatore_->AvviaScansione(sezione)) return {Errore(Rifiuto("api.scansione_in_corso")), 409};
  return {Json{{"ok", true}}, 200};
}

Risposta Api::Stop(const Json&) {
  // Always answers ok, whatever the engine was doing.
  coordinatore_->Annulla();
  return {Json{{"ok", true}}, 200};
}

Risposta Api::Perms(const Json&) {
  // Fixed values; neither the body nor the engine is read.
  Json risposta = Json::object();
  risposta["fda_denied"] = 0;
  risposta["automation"] = "ok";
  risposta["dettaglio"] = Json::array();
  return {risposta, 200};
}

}  // namespace torvin
