// The side files of requests that never ended, folded into the journal by its next reader, and
// what a start clears from the data folder before anything else.

#include "engine/registro.h"

#include "engine/base/ambiente.h"
#include "engine/base/casuale.h"
#include "engine/base/elenco.h"
#include "engine/base/percorsi.h"
#include "engine/base/unicode.h"
#include "engine/formato.h"
#include "engine/registro_interno.h"
#include "engine/ritrovamento.h"

#include <algorithm>
#include <set>
#include <unordered_set>
#include <vector>

namespace torvin::Registro {

using namespace Interno;

namespace {

// What a request's side file holds: its id, when it began, and each move in the order its line
// was written. After the request's end a line may name a move that never happened (its line is
// written before the move, which a kill or a refusal can stop).
struct Corso {
  std::optional<std::string> Id;
  double Ts = 0;
  std::vector<Cestino::Spostato> Mosse;
  std::vector<std::int64_t> Pesi;
};

Corso LeggiCorso(const std::string& byte) {
  Corso corso;
  std::unordered_set<std::string> visti;
  std::size_t inizio = 0;
  for (bool testa = true; inizio < byte.size(); testa = false) {
    const std::size_t fine = std::min(byte.find('\n', inizio), byte.size());
    // A line cut by the end of the process has no line feed: what it recorded is not known whole.
    const bool intera = fine < byte.size();
    const auto riga = intera ? ProvaLeggiJson(std::string_view(byte).substr(inizio, fine - inizio)) : std::nullopt;
    inizio = fine + 1;
    if (!riga || !riga->is_object()) continue;
    if (testa) {
      corso.Id = MembroTesto(*riga, "id");
      if (const auto quando = riga->find("ts"); quando != riga->end() && quando->is_number()) corso.Ts = quando->get<double>();
      continue;
    }
    const auto esatto = MembroTesto(*riga, "percorso");
    auto percorso = esatto ? DaFormaEsatta(*esatto) : std::nullopt;
    if (!percorso || !visti.insert(*percorso).second) continue;
    Elenco::Identita cartella;
    if (const auto testo = MembroTesto(*riga, "cartella")) cartella = IdentitaDaTesto(*testo).value_or(Elenco::Identita{});
    const auto peso = riga->find("byte");
    corso.Pesi.push_back(peso != riga->end() && peso->is_number_integer() ? peso->get<std::int64_t>() : 0);
    corso.Mosse.push_back({std::move(*percorso), std::nullopt, cartella});
  }
  // The ids this program writes; any other text takes a new one.
  if (!corso.Id || corso.Id->size() != 12 || corso.Id->find_first_not_of("0123456789abcdef") != std::string::npos) {
    corso.Id = EsadecimaliCasuali(12);
  }
  return corso;
}

// What the journal's last lines hold of one request.
struct Elencati {
  std::unordered_set<std::string> Percorsi;  // each item's path as written ("orig")
  bool Trovata = false;                      // some line names the request
  bool ConByte = false;                      // its first line, which holds the request's bytes
};

// Every line that names the request `id`, by "richiesta" (each share of an entry in several
// lines, what a fold added) or by its own id (an entry in one line).
Elencati ElencatiDi(const Coda& coda, const std::string& id) {
  Elencati elencati;
  for (std::size_t i = 0; i < coda.Righe.size(); ++i) {
    if (coda.Lunga(i)) continue;
    const auto voce = VoceDaRiga(coda.Riga(i));
    if (!voce) continue;
    const auto propria = IdDi(*voce);
    if (MembroTesto(*voce, "richiesta").value_or(propria.value_or("")) != id) continue;
    elencati.Trovata = true;
    elencati.ConByte = elencati.ConByte || propria == id;
    const auto elementi = voce->find("items");
    if (elementi == voce->end() || !elementi->is_array()) continue;
    for (const Json& elemento : *elementi) {
      try {
        if (auto orig = PercorsoEsatto(elemento, "orig")) elencati.Percorsi.insert(std::move(*orig));
      } catch (const std::runtime_error&) {
        // An item that names no path lists nothing.
      }
    }
  }
  return elencati;
}

}  // namespace

namespace Interno {

File::Tenuto LeggiLaterale(const std::string& percorso, std::string& byte) {
  File::Nostro esito;
  File::Tenuto file = File::Tenuto::Lasciato(percorso, esito);
  // Still running, or not a file of ours: left as it is.
  if (!file) return {};
  if (const File::Nostro letto = file.LeggiTutto(byte, MassimoLaterale); !letto) {
    file.Rilascia();
    if (letto.Come == File::Esito::TroppoGrande) File::MettiDaParte(percorso);
    return {};
  }
  return file;
}

// The side file of a request that no process runs any more: every move it names whose file is in
// the Recycle Bin is journalled once. What the journal already lists of the request (its entry
// was written, whole or in part, before the process stopped) is left as it is; what is missing
// goes into an entry "Operazione interrotta" of its own, each item with the Recycle Bin entry
// found for it now; a move whose file has no record there never reached it and is dropped. The
// side file goes only once all of it is in the journal.
void RaccogliNelTurno(const std::string& percorso) {
  std::string byte;
  File::Tenuto file = LeggiLaterale(percorso, byte);
  if (!file) return;
  Corso corso = LeggiCorso(byte);
  if (!corso.Mosse.empty()) {
    std::optional<Rifiuto> rifiuto;
    const auto coda = Coda200(rifiuto);
    const Elencati elencati = coda ? ElencatiDi(*coda, *corso.Id) : Elencati{};
    const std::string profilo = Ambiente::Attuale().Cartella(CartellaNota::Profilo);
    std::vector<Cestino::Spostato> mancanti;
    std::vector<std::int64_t> pesi;
    for (std::size_t i = 0; i < corso.Mosse.size(); ++i) {
      if (elencati.Percorsi.count(Formato::Tilde(corso.Mosse[i].Percorso, profilo)) != 0) continue;
      mancanti.push_back(std::move(corso.Mosse[i]));
      pesi.push_back(corso.Pesi[i]);
    }
    if (!mancanti.empty()) mancanti = Cestino::Ritrova(std::move(mancanti), static_cast<std::int64_t>(corso.Ts * 1000.0));
    Json elementi = Json::array();
    std::vector<std::pair<std::string, std::int64_t>> portati;
    for (std::size_t i = 0; i < mancanti.size(); ++i) {
      if (!mancanti[i].Cestino) continue;
      elementi.push_back(Elemento(Formato::Tilde(mancanti[i].Percorso, profilo), mancanti[i].Cestino, mancanti[i].Cartella));
      portati.emplace_back(mancanti[i].Percorso, pesi[i]);
    }
    if (!elementi.empty()) {
      // The request's bytes are counted once, by its first line when the journal holds it.
      Json voce = NuovaVoce("Operazione interrotta", elencati.ConByte ? 0 : Ritrovamento::SommaDistinta(portati));
      // The request's own id while the journal holds nothing of it; else an id of its own, so
      // that the entry already there stays the one its id finds.
      if (!elencati.Trovata) voce["id"] = *corso.Id;
      if (corso.Ts > 0) voce["ts"] = corso.Ts;
      voce["items"] = std::move(elementi);
      // After the keys every reader knows.
      voce["interrotta"] = true;
      if (elencati.Trovata) voce["richiesta"] = *corso.Id;
      // Not written: kept for the next try.
      if (AccodaNelTurno(voce)) return;
    }
  }
  file.Elimina();
}

}  // namespace Interno

void RaccogliInterrotte() {
  try {
    const std::string cartella = CartellaDati();
    std::vector<Elenco::Voce> voci;
    Elenco::Identita propria;
    if (Elenco::DelSistema(cartella, voci, propria) != Elenco::Esito::Letto) return;
    std::vector<std::string> mosse;
    std::vector<std::string> ripristini;
    for (const Elenco::Voce& v : voci) {
      if (v.Cartella() || !v.Nome.ends_with(EstensioneCorso)) continue;
      if (v.Nome.starts_with(PrefissoCorso)) mosse.push_back(Percorsi::Unisci(cartella, v.Nome));
      if (v.Nome.starts_with(PrefissoRipristino)) ripristini.push_back(Percorsi::Unisci(cartella, v.Nome));
    }
    if (mosse.empty() && ripristini.empty()) return;
    const Turno turno;
    if (!turno) return;
    for (const std::string& percorso : mosse) RaccogliNelTurno(percorso);
    for (const std::string& percorso : ripristini) RaccogliRipristinoNelTurno(percorso);
  } catch (const std::exception&) {
    // Left for the next reader.
  }
}

void AllAvvio() {
  try {
    // Only in a plain data folder: through a link, a name of ours would lead to someone else's.
    const std::string cartella = CartellaDati();
    if (File::CartellaSemplice(cartella)) {
      // The files of the data folder the program replaces whole (File::SostituisciCon, the
      // journal's rewrite): their temporaries, and nothing else, are what a kill leaves.
      for (const char* nome : {"registro.jsonl", "impostazioni.json", "lingua.txt", "aggiornamenti-url.txt"}) {
        File::TogliTemporaneo(Percorsi::Unisci(cartella, nome));
      }
    }
  } catch (const std::exception&) {
    // Left for the next start.
  }
  RaccogliInterrotte();
}

}  // namespace torvin::Registro
