// Putting back what an entry of the journal moved, and marking it restored.
//
// The marks are what two windows share: each restore reads the entry and rewrites its marks under
// the journal's turn (the lock every process of the program takes), so neither can write over the
// other's. Holding the turn across the moves themselves would keep every other window's appends
// waiting for as long as a restore of hundreds of items takes, past their wait (Attesa). So a
// restore takes the turn three times, briefly:
//   1. it reads the entry and claims the items it is to put back, in a side file of its own
//      ("registro-ripristino-<id>.jsonl", held by its process), passing over what another live
//      restore of the entry has claimed ("ripristino.gia_ripristinato");
//   2. outside the turn it puts each item back, noting it in the side file (flushed) right before
//      its move, with the identity of the Recycle Bin entry that moves;
//   3. it marks the items put back in the entry as it reads it then, and deletes the side file.
// A restore stopped anywhere leaves the side file; the next reader of the journal marks each item
// noted there that is back at its place (that very entry, by identity) and removes its record
// from the Recycle Bin where the stop left it.

#include "engine/registro.h"

#include "engine/base/ambiente.h"
#include "engine/base/casuale.h"
#include "engine/base/elenco.h"
#include "engine/base/percorsi.h"
#include "engine/base/unicode.h"
#include "engine/formato.h"
#include "engine/registro_interno.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <vector>

namespace torvin::Registro {

using namespace Interno;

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
    return Luoghi{Formato::Espandi(PercorsoEsatto(elemento, "orig").value_or("")), PercorsoEsatto(elemento, "trash"),
                  CartellaDi(elemento).value_or(Elenco::Identita{})};
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

// What a restore's side file says: the entry, the items it claimed, and each item noted before its
// move with the identity of the entry that moved (unknown when it could not be read).
struct Lato {
  std::optional<std::string> Op;
  std::set<std::size_t> Presi;
  std::vector<std::pair<std::size_t, Elenco::Identita>> Notati;
};

std::optional<std::size_t> Indice(const Json& valore) {
  if (!valore.is_number_unsigned()) return std::nullopt;
  return static_cast<std::size_t>(valore.get<std::uint64_t>());
}

Lato LeggiLato(const std::string& byte) {
  Lato lato;
  std::size_t inizio = 0;
  for (bool testa = true; inizio < byte.size(); testa = false) {
    const std::size_t fine = std::min(byte.find('\n', inizio), byte.size());
    // A line cut by the end of the process: what it noted is not known whole.
    const auto riga = fine < byte.size() ? ProvaLeggiJson(std::string_view(byte).substr(inizio, fine - inizio)) : std::nullopt;
    inizio = fine + 1;
    if (!riga || !riga->is_object()) continue;
    if (testa) {
      lato.Op = MembroTesto(*riga, "op");
      continue;
    }
    if (const auto presi = riga->find("prende"); presi != riga->end() && presi->is_array()) {
      for (const Json& i : *presi) {
        if (const auto n = Indice(i)) lato.Presi.insert(*n);
      }
    }
    if (const auto i = riga->find("indice"); i != riga->end()) {
      const auto n = Indice(*i);
      if (!n) continue;
      const auto identita = MembroTesto(*riga, "identita");
      lato.Notati.emplace_back(*n, identita ? IdentitaDaTesto(*identita).value_or(Elenco::Identita{}) : Elenco::Identita{});
    }
  }
  return lato;
}

// The items of the entry `op` that another restore, still running, has claimed. The caller holds
// the turn, so no restore claims or lets go meanwhile.
std::set<std::size_t> PresiAltrove(std::string_view op) {
  std::set<std::size_t> presi;
  const std::string cartella = CartellaDati();
  std::vector<Elenco::Voce> voci;
  Elenco::Identita propria;
  if (Elenco::DelSistema(cartella, voci, propria) != Elenco::Esito::Letto) return presi;
  for (const Elenco::Voce& v : voci) {
    if (v.Cartella() || !v.Nome.starts_with(PrefissoRipristino) || !v.Nome.ends_with(EstensioneCorso)) continue;
    const std::string percorso = Percorsi::Unisci(cartella, v.Nome);
    File::Nostro esito;
    // One whose process is gone claims nothing: the next reader of the journal folds it.
    if (File::Tenuto::Lasciato(percorso, esito) || esito.Come != File::Esito::Fallito) continue;
    std::string byte;
    if (!File::LeggiNostro(percorso, byte, MassimoLaterale)) continue;
    const Lato lato = LeggiLato(byte);
    if (lato.Op == op) presi.insert(lato.Presi.begin(), lato.Presi.end());
  }
  return presi;
}

std::string Riga(const Json& oggetto) { return TestoJson(oggetto) + "\n"; }

}  // namespace

namespace Interno {

void RaccogliRipristinoNelTurno(const std::string& percorso) {
  std::string byte;
  File::Tenuto file = LeggiLaterale(percorso, byte);
  if (!file) return;
  const Lato lato = LeggiLato(byte);
  std::optional<Rifiuto> rifiuto;
  const auto coda = lato.Op && !lato.Notati.empty() ? Coda200(rifiuto) : std::nullopt;
  auto voce = coda ? VoceDi(*coda, *lato.Op) : std::nullopt;
  if (voce && voce->contains("items") && (*voce)["items"].is_array()) {
    Json& elementi = (*voce)["items"];
    Cestino::Ripristino ripristino;
    bool segnati = false;
    for (const auto& [i, identita] : lato.Notati) {
      if (i >= elementi.size() || !elementi[i].is_object() || MembroSiNo(elementi[i], "rip")) continue;
      const auto dove = LeggiLuoghi(elementi[i]);
      if (!dove || !ripristino.Tornato(dove->Origine, dove->Cestino, identita)) continue;
      elementi[i]["rip"] = true;
      segnati = true;
    }
    // Not written: kept for the next try.
    if (segnati && !RiscriviNelTurno({{*lato.Op, *voce}})) return;
  }
  file.Elimina();
}

}  // namespace Interno

Ripristinata Ripristina(std::string_view op, std::optional<std::int64_t> indice) {
  RaccogliInterrotte();
  Ripristinata esito;
  struct Posto {
    std::size_t Indice;
    Luoghi Dove;
    std::ptrdiff_t Livello;
  };
  std::vector<Posto> ordine;
  File::Tenuto lato;
  const auto manca = [&](const Luoghi& dove, Rifiuto perche) {
    esito.Mancati.push_back({std::string(Percorsi::Nome(dove.Origine)), std::move(perche)});
  };

  // 1. Under the turn: the entry as it is now, and the claim of its items.
  {
    const Turno turno;
    if (!turno) {
      esito.Esito = Ripristinata::Come::Rifiutato;
      esito.Perche = turno.Perche();
      return esito;
    }
    std::optional<Rifiuto> rifiuto;
    const auto coda = Coda200(rifiuto);
    if (rifiuto) {
      esito.Esito = Ripristinata::Come::Rifiutato;
      esito.Perche = std::move(rifiuto);
      return esito;
    }
    const auto voce = coda ? VoceDi(*coda, op) : std::nullopt;
    if (!voce || !voce->contains("items") || !(*voce)["items"].is_array()) {
      esito.Esito = Ripristinata::Come::NonTrovata;
      return esito;
    }
    const Json& elementi = (*voce)["items"];
    std::vector<std::size_t> posizioni;
    if (indice) {
      if (*indice < 0 || static_cast<std::uint64_t>(*indice) >= elementi.size()) {
        esito.Esito = Ripristinata::Come::IndiceNonValido;
        return esito;
      }
      posizioni.push_back(static_cast<std::size_t>(*indice));
    } else {
      for (std::size_t i = 0; i < elementi.size(); ++i) posizioni.push_back(i);
    }
    // Every item to put back is read before any moves: stopping halfway would leave items back in
    // place that the line still lists as gone.
    for (const std::size_t i : posizioni) {
      const Json& elemento = elementi[i];
      if (!elemento.is_object() || MembroSiNo(elemento, "rip")) continue;
      auto dove = LeggiLuoghi(elemento);
      if (!dove) {
        esito.Esito = Ripristinata::Come::Illeggibile;
        return esito;
      }
      const auto livello = std::count(dove->Origine.begin(), dove->Origine.end(), '\\');
      ordine.push_back({i, std::move(*dove), livello});
    }
    // What another window is putting back is its to put back and to mark.
    if (!ordine.empty()) {
      const std::set<std::size_t> altrove = PresiAltrove(op);
      std::erase_if(ordine, [&](const Posto& p) {
        if (altrove.count(p.Indice) == 0) return false;
        manca(p.Dove, Rifiuto("ripristino.gia_ripristinato"));
        return true;
      });
    }
    if (ordine.empty()) return esito;

    Json testa = Json::object();
    testa["id"] = EsadecimaliCasuali(12);
    testa["op"] = std::string(op);
    testa["ts"] = Formato::Secondi(Ambiente::Attuale().OraUnixMs());
    Json presi = Json::array();
    for (const Posto& p : ordine) presi.push_back(p.Indice);
    File::Nostro scritto;
    lato = File::Tenuto::CreaEsclusivo(PercorsoLaterale(PrefissoRipristino, testa["id"].get<std::string>()), scritto);
    if (lato) scritto = lato.Scrivi(Riga(testa) + Riga(Json{{"prende", std::move(presi)}}));
    if (scritto) scritto = lato.Scarica();
    // Nothing moves that could not be claimed.
    if (!scritto) {
      if (lato) lato.Elimina();
      esito.Esito = Ripristinata::Come::Rifiutato;
      esito.Perche = Rifiuto("registro.non_scritto", {scritto.Errore});
      return esito;
    }
  }

  // 2. The moves, each noted right before it happens. A folder comes back before what lay inside it.
  std::stable_sort(ordine.begin(), ordine.end(), [](const Posto& a, const Posto& b) {
    if (a.Livello != b.Livello) return a.Livello < b.Livello;
    return ConfrontaIC(a.Dove.Origine, b.Dove.Origine) < 0;
  });
  std::vector<std::size_t> rimessi;
  Cestino::Ripristino ripristino;
  for (std::size_t k = 0; k < ordine.size(); ++k) {
    const Posto& p = ordine[k];
    Json nota = Json::object();
    nota["indice"] = p.Indice;
    if (p.Dove.Cestino) {
      if (const Elenco::Identita voce = Cestino::IdentitaVoce(*p.Dove.Cestino); voce.Nota()) nota["identita"] = TestoIdentita(voce);
    }
    File::Nostro notato = lato.Scrivi(Riga(nota));
    if (notato) notato = lato.Scarica();
    // An item that could not be noted does not move, nor does any after it.
    if (!notato) {
      for (; k < ordine.size(); ++k) manca(ordine[k].Dove, Rifiuto("ripristino.non_annotato", notato.Errore, {notato.Errore}));
      break;
    }
    if (auto perche = ripristino.Rimetti(p.Dove.Origine, p.Dove.Cestino, p.Dove.Cartella)) {
      manca(p.Dove, std::move(*perche));
      continue;
    }
    rimessi.push_back(p.Indice);
    ++esito.Rimessi;
  }

  // 3. Under the turn again: the marks, on the entry as it is now.
  if (rimessi.empty()) {
    lato.Elimina();
    return esito;
  }
  const Turno turno;
  if (!turno) {
    esito.Segni = Rifiuto("ripristino.riscrittura", {turno.Errore()});
    return esito;
  }
  std::optional<Rifiuto> rifiuto;
  const auto coda = Coda200(rifiuto);
  auto voce = coda ? VoceDi(*coda, op) : std::nullopt;
  if (voce && voce->contains("items") && (*voce)["items"].is_array()) {
    Json& elementi = (*voce)["items"];
    for (const std::size_t i : rimessi) {
      if (i < elementi.size() && elementi[i].is_object()) elementi[i]["rip"] = true;
    }
    // Left for the next reader of the journal, which marks them then.
    if (const File::Nostro scritto = RiscriviNelTurno({{std::string(op), *voce}}); !scritto) {
      esito.Segni = Rifiuto("ripristino.riscrittura", {scritto.Errore});
      return esito;
    }
  }
  lato.Elimina();
  return esito;
}

}  // namespace torvin::Registro
