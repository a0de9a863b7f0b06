// The routes of the action journal: listing it, and putting back what an action moved.

#include "host/api/api.h"

#include "engine/cestino.h"
#include "engine/formato.h"
#include "engine/base/percorsi.h"
#include "engine/registro.h"
#include "engine/base/unicode.h"

#include <algorithm>
#include <stdexcept>

namespace torvin {

namespace {

// The item's former path in Windows form, by its exact name. An "orig" of another kind than
// text, or an exact form that does not decode, throws, and the request ends with 500 before
// anything is restored.
std::string Origine(const Json& elemento) {
  if (!elemento.is_object()) return {};
  const auto orig = elemento.find("orig");
  if (orig == elemento.end() || orig->is_null()) return {};
  if (!orig->is_string()) throw std::runtime_error("\"orig\" non è un testo");
  return Formato::Espandi(Registro::PercorsoEsatto(elemento, "orig").value_or(""));
}

}  // namespace

Risposta Api::Log(const Json&) {
  Registro::Ultime ultime = Registro::LeggiUltime();
  Json risposta = Json::object();
  risposta["ops"] = std::move(ultime.Voci);
  // The page says when it shows only the newest of a longer journal.
  risposta["totale"] = ultime.Totale;
  return {std::move(risposta), 200};
}

Risposta Api::RipristinaOperazione(const Json& corpo) {
  const std::string op = LeggiTesto(corpo, "op").value_or("");
  Json voci = Registro::Leggi();
  Json* voce = nullptr;
  for (Json& v : voci) {
    const auto id = v.find("id");
    if (id != v.end() && id->is_string() && id->get_ref<const std::string&>() == op) {
      voce = &v;
      break;
    }
  }
  if (!voce || !voce->contains("items") || !(*voce)["items"].is_array()) return {Errore("operazione non trovata"), 400};
  Json& elementi = (*voce)["items"];

  std::vector<std::size_t> posizioni;
  if (const auto indice = LeggiIntero(corpo, "index")) {
    if (*indice < 0 || static_cast<std::size_t>(*indice) >= elementi.size()) return {Errore("indice non valido"), 400};
    posizioni.push_back(static_cast<std::size_t>(*indice));
  } else {
    for (std::size_t i = 0; i < elementi.size(); ++i) posizioni.push_back(i);
  }

  // A folder comes back before what lay inside it.
  struct Posto {
    std::size_t Indice;
    std::string Origine;
    std::ptrdiff_t Livello;
  };
  std::vector<Posto> ordine;
  for (const std::size_t i : posizioni) {
    std::string origine = Origine(elementi[i]);
    const auto livello = std::count(origine.begin(), origine.end(), '\\');
    ordine.push_back({i, std::move(origine), livello});
  }
  std::stable_sort(ordine.begin(), ordine.end(), [](const Posto& a, const Posto& b) {
    if (a.Livello != b.Livello) return a.Livello < b.Livello;
    return ConfrontaIC(a.Origine, b.Origine) < 0;
  });

  int ripristinati = 0;
  std::vector<std::string> errori;
  Cestino::Ripristino ripristino;
  for (const Posto& posto : ordine) {
    Json& elemento = elementi[posto.Indice];
    if (!elemento.is_object() || LeggiSiNo(elemento, "rip")) continue;
    const auto cestino = Registro::PercorsoEsatto(elemento, "trash");
    if (const auto errore = ripristino.Rimetti(posto.Origine, cestino)) {
      if (errori.size() < 5) errori.push_back(std::string(Percorsi::Nome(posto.Origine)) + ": " + *errore);
      continue;
    }
    elemento["rip"] = true;
    ++ripristinati;
  }
  if (ripristinati > 0) Registro::Riscrivi({{op, *voce}});
  coordinatore_->Cambiato();

  Json risposta = Json::object();
  risposta["ok"] = ripristinati;
  if (!errori.empty()) risposta["errs"] = ListaJson(errori);
  return {std::move(risposta), 200};
}

}  // namespace torvin
