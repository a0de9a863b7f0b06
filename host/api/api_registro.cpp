// The routes of the action journal: listing it, and putting back what an action moved.

#include "host/api/api.h"

#include "engine/cestino.h"
#include "engine/formato.h"
#include "engine/base/percorsi.h"
#include "engine/registro.h"
#include "engine/base/unicode.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace torvin {

namespace {

// Where an item goes back to, the Recycle Bin entry it comes from, and the folder it left.
struct Luoghi {
  std::string Origine;  // in Windows form
  std::optional<std::string> Cestino;
  Elenco::Identita Cartella;  // unknown for a line written without it
};

// An item's places, read by their exact names before anything moves. None when the line cannot
// name them: a path of another kind than text, an exact form that does not decode, a folder
// identity that is not one.
std::optional<Luoghi> LeggiLuoghi(const Json& elemento) {
  try {
    return Luoghi{Formato::Espandi(Registro::PercorsoEsatto(elemento, "orig").value_or("")),
                  Registro::PercorsoEsatto(elemento, "trash"), Registro::CartellaDi(elemento).value_or(Elenco::Identita{})};
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

}  // namespace

Risposta Api::Log(const Json&) {
  Registro::Ultime ultime = Registro::LeggiUltime();
  if (ultime.Rifiuto) return {Errore(*ultime.Rifiuto), 409};
  Json risposta = Json::object();
  risposta["ops"] = std::move(ultime.Voci);
  // The page says when it shows only the newest of a longer journal.
  risposta["precedenti"] = ultime.Precedenti;
  return {std::move(risposta), 200};
}

Risposta Api::RipristinaOperazione(const Json& corpo) {
  const std::string op = LeggiTesto(corpo, "op").value_or("");
  Registro::Trovata trovata = Registro::Trova(op);
  if (trovata.Rifiuto) return {Errore(*trovata.Rifiuto), 409};
  if (!trovata.Voce || !trovata.Voce->contains("items") || !(*trovata.Voce)["items"].is_array()) {
    return {Errore(Rifiuto("api.operazione_non_trovata")), 400};
  }
  Json& voce = *trovata.Voce;
  Json& elementi = voce["items"];

  std::vector<std::size_t> posizioni;
  if (const auto indice = LeggiIntero(corpo, "index")) {
    if (*indice < 0 || static_cast<std::size_t>(*indice) >= elementi.size()) return {Errore(Rifiuto("api.indice_non_valido")), 400};
    posizioni.push_back(static_cast<std::size_t>(*indice));
  } else {
    for (std::size_t i = 0; i < elementi.size(); ++i) posizioni.push_back(i);
  }

  // Every item to put back is read before any moves: stopping halfway would leave items back in
  // place that the line still lists as gone.
  struct Posto {
    std::size_t Indice;
    Luoghi Dove;
    std::ptrdiff_t Livello;
  };
  std::vector<Posto> ordine;
  for (const std::size_t i : posizioni) {
    const Json& elemento = elementi[i];
    if (!elemento.is_object() || LeggiSiNo(elemento, "rip")) continue;
    auto dove = LeggiLuoghi(elemento);
    if (!dove) return {Errore(Rifiuto("api.operazione_illeggibile")), 400};
    const auto livello = std::count(dove->Origine.begin(), dove->Origine.end(), '\\');
    ordine.push_back({i, std::move(*dove), livello});
  }
  // A folder comes back before what lay inside it.
  std::stable_sort(ordine.begin(), ordine.end(), [](const Posto& a, const Posto& b) {
    if (a.Livello != b.Livello) return a.Livello < b.Livello;
    return ConfrontaIC(a.Dove.Origine, b.Dove.Origine) < 0;
  });

  int ripristinati = 0;
  // Each message with its code beside it: "errs" keeps its texts, "errs_codici" says, position by
  // position, {"codice", "valori"}: the file name first, then what the reason's places hold.
  std::vector<std::string> errori;
  Json codici = Json::array();
  const auto aggiungi = [&](std::string testo, const Rifiuto& perche, std::vector<std::string> valori) {
    errori.push_back(std::move(testo));
    valori.insert(valori.end(), perche.Valori.begin(), perche.Valori.end());
    Json codice = Json::object();
    codice["codice"] = std::string(perche.Id);
    codice["valori"] = ListaJson(valori);
    codici.push_back(std::move(codice));
  };
  Cestino::Ripristino ripristino;
  for (const Posto& posto : ordine) {
    if (const auto errore = ripristino.Rimetti(posto.Dove.Origine, posto.Dove.Cestino, posto.Dove.Cartella)) {
      const std::string nome(Percorsi::Nome(posto.Dove.Origine));
      if (errori.size() < 5) aggiungi(nome + ": " + errore->Testo, *errore, {nome});
      continue;
    }
    elementi[posto.Indice]["rip"] = true;
    ++ripristinati;
  }
  // Files back in place whose line still says otherwise: the user is told, the files stay.
  if (ripristinati > 0) {
    if (const File::Nostro scritto = Registro::Riscrivi({{op, voce}}); !scritto) {
      const Rifiuto riscrittura("ripristino.riscrittura", {scritto.Errore});
      aggiungi(riscrittura.Testo, riscrittura, {});
    }
  }
  coordinatore_->Cambiato();

  Json risposta = Json::object();
  risposta["ok"] = ripristinati;
  if (!errori.empty()) {
    risposta["errs"] = ListaJson(errori);
    risposta["errs_codici"] = std::move(codici);
  }
  return {std::move(risposta), 200};
}

}  // namespace torvin
