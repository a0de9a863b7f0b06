// Areas 23 to 25: the JSON the page gets from the maintenance actions, the tweaks (one switched
// and switched back for real) and the two battery readings.

#include "engine/base/base64.h"
#include "engine/base/json.h"
#include "engine/base/unicode.h"
#include "engine/lingua.h"
#include "selfcheck/aree.h"
#include "selfcheck/chiavi_fatte.h"
#include "selfcheck/collaudo.h"
#include "selfcheck/ripristino.h"
#include "engine/sezioni/avvio_sistema.h"
#include "tools/batteria/batteria.h"
#include "tools/manutenzione/manutenzione.h"
#include "tools/regolazioni/regolazioni.h"

#include <cmath>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

namespace torvin::Collaudo {

namespace {

// The key is there with a value that is not null.
bool Ha(const Json& oggetto, const char* chiave) {
  // A non-object, a missing key and a key holding null all count as absent.
  return oggetto.is_object() && oggetto.contains(chiave) && !oggetto[chiave].is_null();
}

// Both a missing text and a nullopt from MembroTesto come out as "", so a single empty() test
// covers them.
std::string TestoDi(const Json& oggetto, const char* chiave) { return MembroTesto(oggetto, chiave).value_or(""); }

// Joining {"a","b"} gives "a, b", and an empty list gives "".
std::string Unisci(const std::vector<std::string>& voci) {
  std::string testo;
  for (const std::string& v : voci) testo += (testo.empty() ? "" : ", ") + v;
  return testo;
}

// The ids that occur more than once, each named once.
std::vector<std::string> Ripetuti(const Json& elenco) {
  // The count reaching exactly 2 adds the id once: ids a, b, a, a give ["a"]. Entries without an
  // id are counted under "", so two of them report "" as a repeat.
  std::map<std::string, int> visti;
  std::vector<std::string> ripetuti;
  for (const Json& v : elenco) {
    if (++visti[TestoDi(v, "id")] == 2) ripetuti.push_back(TestoDi(v, "id"));
  }
  return ripetuti;
}

std::optional<bool> SiNoDi(const Json& oggetto, const char* chiave) {
  // Only a real JSON boolean is accepted: the text "true" or the number 1 give nullopt.
  if (!oggetto.is_object() || !oggetto.contains(chiave) || !oggetto[chiave].is_boolean()) return std::nullopt;
  return oggetto[chiave].get<bool>();
}

std::optional<bool> Cavia() {
  const Json stato = torvin::Regolazioni::Stato();
  // The state is read fresh on every call, so after a change this shows what is stored now. It
  // gives nullopt when "valori" is missing or the value is not a boolean.
  return stato.contains("valori") ? SiNoDi(stato["valori"], "percorso_completo") : std::nullopt;
}

// The tweak that area 24 switches and back.
std::optional<torvin::Regolazioni::Regola> RegolaCavia() {
  for (torvin::Regolazioni::Regola& r : torvin::Regolazioni::Tutte()) {
    if (r.Id == "percorso_completo") return std::move(r);
  }
  return std::nullopt;
}

// Its stored value as it stands, for the recovery record: its type and its exact bytes (a
// REG_EXPAND_SZ unexpanded), or null when there is none; nothing when it cannot be read.
std::optional<Json> ComeStaLaCavia() {
  // There are three outcomes: nullopt when the rule is unknown or the read throws, a null Json
  // when no value is stored, and the type and base64 bytes otherwise. Regolazioni refuses to
  // change anything on nullopt.
  const auto r = RegolaCavia();
  if (!r) return std::nullopt;
  try {
    const auto valore = torvin::Avvio::Sistema::LeggiEsatto(torvin::Avvio::Alveare::Utente, r->Chiave, r->Valore);
    if (!valore) return Json();
    return Json{{"tipo", valore->Tipo}, {"esatti", Base64(valore->Dati)}};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// A number of the battery card outside its range, as "key=number".
void FuoriScala(const char* chiave, double basso, double alto, const Json& scheda, std::vector<std::string>& fuori) {
  // An absent or null field adds nothing, so the range check only applies to numbers the card
  // actually reports.
  if (!Ha(scheda, chiave)) return;
  const Json& valore = scheda[chiave];
  // The bounds are inclusive, and a non-number also counts as out of range: tensione 30 passes,
  // 30.1 fails, and "12" as a text fails.
  if (!valore.is_number() || valore.get<double>() < basso || valore.get<double>() > alto) {
    fuori.push_back(std::string(chiave) + "=" + TestoJson(valore));
  }
}

}  // namespace

// A killed run leaves the value exactly as it was, type and bytes, also when that was no value at
// all. A record of an earlier version holds "dati" (a text as UTF-8, a REG_EXPAND_SZ already
// expanded) in place of "esatti": that is put back as it says.
bool RimettiRegolazione(const Json& voce) {
  namespace A = torvin::Avvio::Sistema;
  const char* const malformata = "\"prima\" non e' un tipo e dei dati in base64";
  const Json& prima = Campo(voce, "prima");
  const auto r = RegolaCavia();
  // An unknown rule returns false before anything is written or deleted.
  if (!r) return false;
  // The keys to take away are read from the entry before any write, and they are only used once a
  // write or delete has succeeded.
  const std::vector<std::string> fatte = ChiaviFatte(voce, {r->Chiave});
  bool fatto = false;
  // A null "prima" means the value did not exist before, so putting it back means deleting it.
  if (prima.is_null()) {
    fatto = A::Elimina(torvin::Avvio::Alveare::Utente, r->Chiave, r->Valore);
  } else {
    // The type must be a non-negative 32-bit integer, checked before the cast so that a negative
    // number is refused rather than wrapped to a large unsigned value.
    const std::optional<int> tipo = prima.is_object() && prima.contains("tipo") ? Intero32(prima["tipo"]) : std::nullopt;
    if (!tipo || *tipo < 0) throw Scartata(malformata);
    const auto t = static_cast<std::uint32_t>(*tipo);
    // The newer form writes the decoded bytes as they are under the stored type, so an unexpanded
    // REG_EXPAND_SZ stays unexpanded.
    if (const auto esatti = MembroTesto(prima, "esatti")) {
      const std::optional<std::string> byte = DaBase64(*esatti);
      if (!byte) throw Scartata(malformata);
      fatto = A::ScriviValore(torvin::Avvio::Alveare::Utente, r->Chiave, r->Valore, t, *byte);
    } else {
      // A missing "dati" is passed to DaBase64 as "-" rather than as an empty text.
      const std::optional<std::string> dati = DaBase64(MembroTesto(prima, "dati").value_or("-"));
      if (!dati) throw Scartata(malformata);
      // Both text types go through ScriviTesto from the UTF-8 text, and any other type gets the
      // decoded bytes raw.
      fatto = t == A::TipoTesto || t == A::TipoTestoEspanso
                  ? A::ScriviTesto(torvin::Avvio::Alveare::Utente, r->Chiave, r->Valore, *dati)
                  : A::ScriviValore(torvin::Avvio::Alveare::Utente, r->Chiave, r->Valore, t, *dati);
    }
  }
  // The change is announced only after a successful write or delete.
  if (fatto) torvin::Regolazioni::Avvisa();
  // The keys the round made, once the value it wrote is gone from them.
  return fatto && TogliChiaviFatte(fatte);
}

void Manutenzione() {
  const Json elenco = torvin::Manutenzione::Elenco();
  Verifica("manutenzione: c'e' qualcosa da fare", !elenco.empty(), "elenco vuoto");

  int incomplete = 0;
  std::vector<std::string> senzaNota;
  // The note in the language the texts are in: an English run reads "administrator".
  const std::string amministratore = Maiuscolo(torvin::Lingua::Testo("man.admin"));
  for (const Json& v : elenco) {
    // An entry counts once however many of the three fields it lacks.
    if (TestoDi(v, "id").empty() || TestoDi(v, "nome").empty() || TestoDi(v, "nota").empty()) ++incomplete;
    // Only a real true for "admin" asks for the note; a missing key or the text "true" does not.
    if (v.value("admin", false) == true && Maiuscolo(TestoDi(v, "nota")).find(amministratore) == std::string::npos) {
      senzaNota.push_back(TestoDi(v, "id"));
    }
  }
  Verifica("manutenzione: ognuna dice cosa fa", incomplete == 0,
           std::to_string(incomplete) + " voci senza id, nome o spiegazione");
  const std::vector<std::string> ripetuti = Ripetuti(elenco);
  Verifica("manutenzione: nessun nome ripetuto", ripetuti.empty(), Unisci(ripetuti));
  Verifica("manutenzione: chi chiede l'amministratore lo scrive", senzaNota.empty(), Unisci(senzaNota));

  std::vector<std::string> senzaAvviso;
  for (const char* id : {"ricerca", "font", "ripristino"}) {
    bool avvisa = false;
    // One entry with the id and a non-null "avviso" is enough. An id missing from the list counts
    // as having no warning.
    for (const Json& v : elenco) avvisa = avvisa || (TestoDi(v, "id") == id && Ha(v, "avviso"));
    if (!avvisa) senzaAvviso.emplace_back(id);
  }
  Verifica("manutenzione: le tre che lasciano il segno avvisano prima", senzaAvviso.empty(), Unisci(senzaAvviso));

  const Json inventata = torvin::Manutenzione::Esegui("questa-non-esiste");
  // An invented task must give an error and no "ok"; an answer with both still fails.
  Verifica("manutenzione: un'attivita' inventata viene rifiutata", Ha(inventata, "err") && !Ha(inventata, "ok"),
           TestoJson(inventata));
  const Json salute = torvin::Manutenzione::Esegui("salute");
  const std::string out = TestoDi(salute, "out");
  Verifica("manutenzione: lo stato del disco o si sa o si dice che non si sa",
           (salute.value("ok", false) == true && !out.empty()) || Ha(salute, "err"), TestoJson(salute));
  Informa(std::to_string(elenco.size()) + " attivita'; disco: " +
          (!out.empty() ? out.substr(0, out.find('\n')) : TestoDi(salute, "err")));
}

void Regolazioni() {
  const Json stato = torvin::Regolazioni::Stato();
  // A missing or wrongly typed "regole" or "valori" becomes empty, so the loops below run over
  // nothing and the first check reports the failure.
  const Json regole = stato.contains("regole") && stato["regole"].is_array() ? stato["regole"] : Json::array();
  const Json valori = stato.contains("valori") && stato["valori"].is_object() ? stato["valori"] : Json::object();

  Verifica("regolazioni: ce n'e' qualcuna", !regole.empty(), "elenco vuoto");
  int incomplete = 0;
  std::vector<std::string> nonLette;
  for (const Json& r : regole) {
    const std::string tipo = TestoDi(r, "tipo");
    if (TestoDi(r, "id").empty() || TestoDi(r, "nome").empty() || TestoDi(r, "nota").empty() ||
        (tipo != "bool" && tipo != "scelta")) {
      ++incomplete;
    }
    if (!valori.contains(TestoDi(r, "id"))) nonLette.push_back(TestoDi(r, "id"));
  }
  Verifica("regolazioni: ognuna dice cosa cambia e di che tipo e'", incomplete == 0,
           std::to_string(incomplete) + " incomplete");
  // A repeat fails here with an empty detail; the repeated ids are not listed.
  Verifica("regolazioni: nessun identificativo ripetuto", Ripetuti(regole).empty(), "");
  Verifica("regolazioni: di ognuna si sa lo stato di adesso", nonLette.empty(), "non si leggono: " + Unisci(nonLette));

  const Json si = true;
  const Json inventata = torvin::Regolazioni::Applica("non-esiste", &si);
  Verifica("regolazioni: una regolazione inventata viene rifiutata", Ha(inventata, "err"), TestoJson(inventata));
  const Json chiave = torvin::Regolazioni::Applica("Software\\Microsoft\\Windows\\CurrentVersion\\Run", &si);
  Verifica("regolazioni: una chiave di registro non e' un identificativo", Ha(chiave, "err"), TestoJson(chiave));
  // Only the first "scelta" rule is tried, through the break; 9999 is the value it must refuse.
  for (const Json& r : regole) {
    if (TestoDi(r, "tipo") != "scelta") continue;
    const Json fuori = 9999;
    const Json rifiutata = torvin::Regolazioni::Applica(TestoDi(r, "id"), &fuori);
    Verifica("regolazioni: una scelta prende solo i valori che ha dichiarato", Ha(rifiutata, "err"),
             TestoJson(rifiutata));
    break;
  }

  // The starting value comes from the state read at the top, before any change.
  const std::optional<bool> prima = SiNoDi(valori, "percorso_completo");
  if (!prima) {
    Fallisci("regolazioni: la cavia non si legge", "percorso_completo");
  } else {
    const bool x = *prima;
    std::exception_ptr errore;
    std::optional<Promemoria> promemoria;
    std::optional<Json> comeSta;
    try {
      comeSta = ComeStaLaCavia();
      // Without a readable stored value no change is made, since there would be nothing exact to
      // put back.
      if (!comeSta) throw std::runtime_error("la cavia non si rilegge: senza il suo valore non la cambio");
      const auto cavia = RegolaCavia();
      // The record is made before Applica, so a run killed after the change still leaves what
      // RimettiRegolazione needs.
      promemoria.emplace(Json{{"cosa", "regolazione"},
                              {"prima", *comeSta},
                              {"chiavi_nuove", ChiaviMancanti({cavia ? cavia->Chiave : std::string()})}});
      const Json chiesto = !x;
      torvin::Regolazioni::Applica("percorso_completo", &chiesto);
      DopoIlCambio("regolazione");
      const std::optional<bool> y = Cavia();
      // A nullopt y never equals !x, so an unreadable value after the change fails this check.
      Verifica("regolazioni: cambiarne una funziona", y == !x,
               std::string("chiesto ") + SiNo(!x) + ", risulta " + (y ? SiNo(*y) : ""));
    } catch (...) {
      errore = std::current_exception();
    }
    // Always put back, also after an error above, which then goes on to the runner: a stored value
    // with its own type and bytes (a REG_EXPAND_SZ stays one), a missing one as the value it
    // stood for, now stored.
    const bool esatta = promemoria && !comeSta->is_null() && promemoria->Rimetti();
    // The fallback runs when there is no record, when nothing was stored before (null), or when
    // Rimetti fails. It applies x again through Applica, which leaves a value stored even where
    // there was none.
    if (!esatta) {
      const Json com_era = x;
      torvin::Regolazioni::Applica("percorso_completo", &com_era);
    }
    const std::optional<bool> z = Cavia();
    // The read-back after the restore must equal the starting value, whichever path did the
    // putting back.
    Verifica("regolazioni: si torna sempre indietro", z == x,
             std::string("era ") + SiNo(x) + ", adesso " + (z ? SiNo(*z) : ""));
    // The error is thrown again only after the value is back, so an interrupted round still ends
    // restored.
    if (errore) std::rethrow_exception(errore);
  }
  Informa(std::to_string(regole.size()) + " regolazioni, tutte sotto il tuo profilo");
}

void Batteria() {
  const Json lenta = torvin::Batteria::Scheda();
  const Json viva = torvin::Batteria::Viva();
  const bool p = SiNoDi(lenta, "presente").value_or(false);
  const bool pViva = SiNoDi(viva, "presente").value_or(false);
  // A missing or non-boolean "presente" counts as false in both readings.
  Verifica("batteria: le due letture dicono la stessa cosa", p == pViva,
           std::string("lenta ") + SiNo(p) + ", viva " + TestoJson(viva.value("presente", Json())));
  if (!p) {
    // With no battery, each reading must hold exactly one member: any further field would be a
    // made-up figure.
    Verifica("batteria: se non c'e', non si inventa niente", lenta.size() == 1 && viva.size() == 1,
             "lenta: " + TestoJson(lenta));
    Informa("nessuna batteria: e' un fisso, o Windows non la vede");
    return;
  }

  // A missing or non-integer field becomes -1, which fails the percentage check and the agreement
  // check below.
  const auto intero = [](const Json& o, const char* k) { return Ha(o, k) ? Intero32(o[k]).value_or(-1) : -1; };
  const int c = intero(lenta, "percento");
  const int cViva = intero(viva, "carica");
  Verifica("batteria: la carica e' una percentuale", c >= 0 && c <= 100, std::to_string(c) + "%");
  // A gap under 3 points passes: 80 against 82 passes, 80 against 83 fails, and a missing live
  // charge (-1) fails.
  Verifica("batteria: le due letture concordano sulla carica", std::abs(c - cViva) < 3,
           "lenta " + std::to_string(c) + ", viva " + TestoJson(viva.value("carica", Json())));
  Verifica("batteria: la carica esce come numero, non come byte",
           Ha(lenta, "percento") && Intero32(lenta["percento"]).has_value(), "il tipo nel JSON non e' un intero");
  std::vector<std::string> fuori;
  FuoriScala("tensione", 1, 30, lenta, fuori);
  FuoriScala("potenza", 0, 300, lenta, fuori);
  FuoriScala("capacita", 1, 200, lenta, fuori);
  FuoriScala("cicli", 1, 10000, lenta, fuori);
  FuoriScala("minuti", 1, 10000, lenta, fuori);
  Verifica("batteria: nessun numero fuori scala", fuori.empty(), Unisci(fuori));
  // Any "temperatura" field fails, even a null one, since Ha treats null as absent only.
  Verifica("batteria: la temperatura non si inventa", !Ha(lenta, "temperatura"),
           "compare una temperatura che Windows non riferisce");
  Verifica("batteria: si dichiara che il consumo per programma non si sa",
           Ha(lenta, "consumo") && lenta["consumo"] == false,
           "manca la dichiarazione: la pagina disegnerebbe una scheda vuota");
  Informa("carica " + std::to_string(c) + "%, " +
          (lenta.value("collegato", false) == true ? "alimentatore collegato" : "su batteria") +
          (Ha(lenta, "tensione") ? ", " + TestoJson(lenta["tensione"]) + " V" : std::string()) +
          (Ha(lenta, "capacita") ? ", salute " + TestoJson(lenta["capacita"]) + "%" : std::string(", salute non riferita")));
}

}  // namespace torvin::Collaudo
