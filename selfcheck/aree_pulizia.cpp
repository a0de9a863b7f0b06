// Engine areas on the real profile: the general cleaning, privacy and developer-cache sections
// never propose anything outside the profile, a whole system folder, anything recent or a
// saved password, and the developer caches find what lies in npm's cache.

#include "engine/annullamento.h"
#include "engine/base/ambiente.h"
#include "engine/base/casuale.h"
#include "engine/base/file.h"
#include "engine/base/percorsi.h"
#include "engine/base/unicode.h"
#include "engine/formato.h"
#include "engine/impostazioni.h"
#include "engine/ritrovamento.h"
#include "engine/sezioni/privacy.h"
#include "engine/sezioni/pulizia.h"
#include "engine/sezioni/sviluppo.h"
#include "selfcheck/aree.h"
#include "selfcheck/collaudo.h"
#include "selfcheck/ripristino.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace torvin::Collaudo {

namespace {

void Niente(const std::string&) {}

const Ritrovamento& Richiesto(const std::vector<RitrovamentoPtr>& s, const std::string& id) {
  for (const RitrovamentoPtr& r : s) {
    if (r->Id == id) return *r;
  }
  throw std::runtime_error("manca la categoria " + id);
}

// "(id=count·size, ...)" over the findings.
void InformaConti(const std::vector<RitrovamentoPtr>& s) {
  std::string testo;
  for (const RitrovamentoPtr& r : s) {
    if (!testo.empty()) testo += ", ";
    testo += r->Id + "=" + std::to_string(r->Conteggio()) + "·" + Formato::TestoPeso(r->Totale());
  }
  Informa(testo);
}

void Lista(const std::string& nome, const std::vector<std::string>& trovati, bool tutti = false) {
  Verifica(nome, trovati.empty(), Elenco(trovati, tutti));
}

// The npm cache of the profile and the area's folder inside it.
struct CacheNpm {
  std::string npm = Percorsi::Unisci(Ambiente::Attuale().Cartella(CartellaNota::Profilo), ".npm");
  std::string q = Percorsi::Unisci(npm, "_cacache");
  std::string t = Percorsi::Unisci(q, "torvin-collaudo");
};

std::string Profilo() {
  return Percorsi::SenzaSeparatoriFinali(Ambiente::Attuale().Cartella(CartellaNota::Profilo));
}

}  // namespace

void Pulizia() {
  const auto s = torvin::Pulizia::Scansiona(Niente, Annullamento());
  const std::string p = Profilo();
  const std::string dentro = Percorsi::Unisci(p, "");  // the profile and its separator

  std::vector<std::string> proposti;
  for (const RitrovamentoPtr& r : s) {
    if (r->Modo != "delete") continue;
    for (const Voce& v : r->Voci) proposti.push_back(v.Percorso);
  }
  Verifica("pulizia: cinque categorie", s.size() == 5, std::to_string(s.size()));

  std::vector<std::string> fuori;
  for (const std::string& x : proposti) {
    if (!IniziaConIC(x, dentro)) fuori.push_back(x);
  }
  Lista("pulizia: non propone niente fuori dalla cartella utente", fuori);

  const std::string temp = Percorsi::SenzaSeparatoriFinali(Ambiente::Attuale().Cartella(CartellaNota::Temp));
  const std::string appData = Percorsi::Unisci(p, "AppData");
  const std::vector<std::string> intere = {temp, Percorsi::Unisci(p, "Downloads"), Percorsi::Unisci(appData, "Local"),
                                           Percorsi::Unisci(appData, "Roaming"), p};
  std::vector<std::string> sistema;
  for (const std::string& x : proposti) {
    const std::string senza = Percorsi::SenzaSeparatoriFinali(x);
    if (std::any_of(intere.begin(), intere.end(), [&](const std::string& c) { return UgualeIC(senza, c); })) {
      sistema.push_back(x);
    }
  }
  Lista("pulizia: non propone mai una cartella intera di sistema", sistema, true);

  const int giorni = Impostazioni::Valore(Impostazioni::Leggi(), "cache_age_days");
  const double limite = Formato::Secondi(Ambiente::Attuale().OraUnixMs() - static_cast<std::int64_t>(giorni) * 86'400'000);
  std::vector<std::string> recenti;
  for (const RitrovamentoPtr& r : s) {
    if (r->Id != "temp-utente" && r->Id != "cache-app") continue;
    for (const Voce& v : r->Voci) {
      if (v.Modificato.value_or(0) > limite) recenti.push_back(v.Percorso);
    }
  }
  Lista("pulizia: niente di toccato di recente", recenti);

  const Ritrovamento& spazio = Richiesto(s, "spazio-sistema");
  Verifica("pulizia: lo spazio di sistema e' in sola segnalazione", spazio.Modo == "report", spazio.Modo);
  const bool fuoriDavvero = std::none_of(spazio.Voci.begin(), spazio.Voci.end(),
                                         [&](const Voce& v) { return IniziaConIC(v.Percorso, p); });
  Verifica("pulizia: lo spazio di sistema sta davvero fuori", fuoriDavvero, "una voce di sistema e' dentro la cartella utente");
  InformaConti(s);
}

void Privacy() {
  const auto s = torvin::Privacy::Scansiona(Niente, Annullamento());
  const Ritrovamento& cache = Richiesto(s, "browser-cache");
  const Ritrovamento& tracce = Richiesto(s, "browser-privacy");
  Verifica("privacy: tre categorie", s.size() == 3, std::to_string(s.size()));

  std::vector<std::string> doppi;
  for (const GruppoPtr& g : tracce.Gruppi) {
    for (const std::string& x : g->Percorsi) {
      const bool anche = std::any_of(cache.Gruppi.begin(), cache.Gruppi.end(), [&](const GruppoPtr& c) {
        return std::any_of(c->Percorsi.begin(), c->Percorsi.end(), [&](const std::string& y) { return UgualeIC(x, y); });
      });
      if (anche) doppi.push_back(x);
    }
  }
  Lista("privacy: cache e cronologia non si sovrappongono", doppi);

  std::vector<std::string> tutti;
  for (const RitrovamentoPtr& r : s) {
    for (const GruppoPtr& g : r->Gruppi) tutti.insert(tutti.end(), g->Percorsi.begin(), g->Percorsi.end());
  }
  for (const RitrovamentoPtr& r : s) {
    for (const Voce& v : r->Voci) tutti.push_back(v.Percorso);
  }
  std::vector<std::string> password;
  for (const std::string& x : tutti) {
    const std::string nome = MinuscoloInvariante(Percorsi::Nome(x));
    if (nome.find("login data") != std::string::npos || nome.find("logins.json") != std::string::npos ||
        nome.starts_with("key")) {
      password.push_back(x);
    }
  }
  Lista("privacy: le password non sono in elenco", password);

  const std::string profilo = Ambiente::Attuale().Cartella(CartellaNota::Profilo);
  std::vector<std::string> fuori;
  for (const std::string& x : tutti) {
    if (!IniziaConIC(x, profilo)) fuori.push_back(x);
  }
  Lista("privacy: niente fuori dalla cartella utente", fuori);
  InformaConti(s);
}

namespace {

// The cache folders above the area's own, as themselves: true when both are plain folders; false
// when one is missing or not a folder (nothing of ours can be below). A link there is refused.
bool CatenaNpm(const CacheNpm& c) {
  for (const std::string& cartella : {c.npm, c.q}) {
    const File::Nostro n = File::CartellaSemplice(cartella);
    if (n.Come == File::Esito::Collegamento) throw Scartata(n.Errore);
    if (!n) return false;
  }
  return true;
}

bool SiNoDi(const Json& voce, const char* chiave) {
  const Json& valore = Campo(voce, chiave);
  if (!valore.is_boolean()) throw Scartata(std::string("\"") + chiave + "\" non e' vero o falso");
  return valore.get<bool>();
}

}  // namespace

bool RimettiNpm(const Json& voce) {
  const bool npm = SiNoDi(voce, "npm");
  const bool cache = SiNoDi(voce, "cache");
  // Written before "posa" was: such an entry has no folder aside to look for.
  const std::optional<std::string> posa = MembroTesto(voce, "posa");
  if (voce.contains("posa") && !(posa && NomeDiProva(*posa))) throw Scartata("\"posa\" non e' il nome di una cartella del collaudo");
  const CacheNpm c;
  if (CatenaNpm(c) && !Tolta(RimuoviCartellaNostra(c.t))) return false;
  LasciaCartella(c.npm);
  // What a run killed while it made or took away a cache folder left aside.
  if (posa) {
    for (const std::string& dove : {Percorsi::Madre(c.npm), c.npm}) {
      if (!Tolta(RimuoviCartellaNostra(Percorsi::Unisci(dove, *posa)))) return false;
    }
  }
  // Only the folders the area made, which carry its mark, and only while nothing else has moved
  // in since: the user's own folders of those names stay whatever the entry says.
  if (!cache && !Tolta(TogliCartellaAlPosto(c.q, posa))) return false;
  if (!npm && !Tolta(TogliCartellaAlPosto(c.npm, posa))) return false;
  return true;
}

bool SpazzaNpm() {
  const CacheNpm c;
  return !CatenaNpm(c) || Tolta(RimuoviCartellaNostra(c.t));
}

void Sviluppo() {
  const std::string profilo = Ambiente::Attuale().Cartella(CartellaNota::Profilo);
  const CacheNpm c;
  const std::string& q = c.q;
  const std::string& t = c.t;
  std::optional<Promemoria> promemoria;
  try {
    // The cache's own folders must be plain ones: the area makes its folder below them.
    for (const std::string& cartella : {c.npm, q}) {
      const File::Nostro n = File::CartellaSemplice(cartella);
      if (!n && n.Come != File::Esito::Assente) throw std::runtime_error(n.Errore);
    }
    const bool npm = File::EsisteCartella(c.npm), cache = File::EsisteCartella(q);
    // The name the area's cache folders are made at before they take their place, and taken
    // away at after: in the record before either is made.
    const std::string posa = "torvin-collaudo-" + EsadecimaliCasuali(8);
    promemoria.emplace(Json{{"cosa", "npm"}, {"npm", npm}, {"cache", cache}, {"posa", posa}});
    for (const auto& [cartella, cera] : {std::pair{c.npm, npm}, std::pair{q, cache}}) {
      if (cera) continue;
      if (const File::Nostro fatta = CreaCartellaAlPosto(cartella, posa, "npm-posa"); !fatta) {
        throw std::runtime_error("non riesco a creare " + fatta.Errore);
      }
    }
    CreaCartelleDiProva(q);
    // A folder of ours that a killed run left goes first; anything else at that name stays.
    RimuoviCartellaNostra(t);
    if (const File::Nostro fatta = CreaCartellaNostra(t, "npm-vuota"); !fatta) {
      throw std::runtime_error("non riesco a creare " + fatta.Errore);
    }
    FileDiMisura(Percorsi::Unisci(t, "roba.bin"), 3145728);
    DopoIlCambio("npm");

    const auto s = torvin::Sviluppo::Scansiona(Niente, Annullamento());
    const auto n = std::find_if(s.begin(), s.end(), [](const RitrovamentoPtr& r) { return r->Id == "npm-cache"; });
    const bool trovata = n != s.end();
    Verifica("sviluppo: trova la cache di npm", trovata, "la categoria npm non compare nemmeno con la cartella presente");
    const bool dentro = trovata && std::any_of((*n)->Voci.begin(), (*n)->Voci.end(),
                                               [&](const Voce& v) { return UgualeIC(v.Percorso, t); });
    Verifica("sviluppo: e ci trova dentro la roba", dentro, "la cartella dentro la cache non e' in elenco");
    const bool gradle = std::any_of(s.begin(), s.end(), [](const RitrovamentoPtr& r) { return r->Id == "gradle-cache"; });
    const bool conGradle = File::EsisteCartella(Percorsi::Unisci(Percorsi::Unisci(profilo, ".gradle"), "caches"));
    Verifica("sviluppo: gli strumenti che non hai non compaiono", !gradle || conGradle,
             "compare una categoria per uno strumento non installato");
    Informa(std::to_string(s.size()) + " strumenti di sviluppo presenti");
  } catch (const std::exception& e) {
    Fallisci("sviluppo: prova interrotta", e.what());
  }
  try {
    if (promemoria) promemoria->Rimetti();
  } catch (const Scartata&) {
    // A link put in place of one of the folders meanwhile: left as it is.
  }
}

}  // namespace torvin::Collaudo
