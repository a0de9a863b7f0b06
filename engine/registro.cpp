#include "engine/registro.h"

#include "engine/base/ambiente.h"
#include "engine/base/diritti.h"
#include "engine/base/file.h"
#include "engine/formato.h"
#include "engine/lingua.h"
#include "engine/base/percorsi.h"
#include "engine/registro_interno.h"
#include "engine/registro_righe.h"
#include "engine/base/casuale.h"
#include "engine/base/sostituibile.h"
#include "engine/base/unicode.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace torvin::Registro {

namespace Interno {

std::string PercorsoRegistro() { return Percorsi::Unisci(CartellaDati(), "registro.jsonl"); }

std::optional<Json> VoceDaRiga(std::string_view riga) {
  if (riga.empty()) return std::nullopt;
  auto valore = ProvaLeggiJson(riga);
  if (!valore || !valore->is_object()) return std::nullopt;
  return valore;
}

std::optional<std::string> IdDi(const Json& voce) { return MembroTesto(voce, "id"); }

Json NuovaVoce(const std::string& azione, std::int64_t byte) {
  Json voce = Json::object();
  voce["id"] = EsadecimaliCasuali(12);
  voce["ts"] = Formato::Secondi(Ambiente::Attuale().OraUnixMs());
  voce["azione"] = azione;
  voce["tot"] = byte;
  return voce;
}

namespace {

constexpr std::string_view Esatto = "_esatto";
constexpr const char* Cartella = "cartella";

}  // namespace

// An identity as the journal keeps it: the volume, then the two halves of the file id, each as
// 16 lower-case hexadecimal digits, joined by ":".
std::string TestoIdentita(const Elenco::Identita& identita) {
  char testo[3 * 17];
  std::snprintf(testo, sizeof testo, "%016llx:%016llx:%016llx", static_cast<unsigned long long>(identita.Volume),
                static_cast<unsigned long long>(identita.File.Alto), static_cast<unsigned long long>(identita.File.Basso));
  return testo;
}

std::optional<Elenco::Identita> IdentitaDaTesto(std::string_view testo) {
  std::uint64_t parti[3] = {};
  if (testo.size() != 3 * 16 + 2) return std::nullopt;
  for (int p = 0; p < 3; ++p) {
    const std::string_view pezzo = testo.substr(static_cast<std::size_t>(p) * 17, 16);
    if (p < 2 && testo[static_cast<std::size_t>(p) * 17 + 16] != ':') return std::nullopt;
    for (const char c : pezzo) {
      const int cifra = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (cifra < 0) return std::nullopt;
      parti[p] = (parti[p] << 4) | static_cast<std::uint64_t>(cifra);
    }
  }
  const Elenco::Identita identita{parti[0], {parti[2], parti[1]}};
  if (!identita.Nota()) return std::nullopt;
  return identita;
}

Json Elemento(const std::string& orig, const std::optional<std::string>& cestino, const Elenco::Identita& cartella) {
  Json elemento = Json::object();
  elemento["orig"] = orig;
  elemento["trash"] = cestino ? Json(*cestino) : Json(nullptr);
  elemento["rip"] = false;
  // After "rip", so that the keys every reader knows keep their order.
  for (const auto& [chiave, testo] : {std::pair{"orig", &orig}, std::pair{"trash", cestino ? &*cestino : nullptr}}) {
    if (testo && Utf8Valido(*testo) != *testo) elemento[std::string(chiave) + std::string(Esatto)] = FormaEsatta(*testo);
  }
  // The folder the item left: a restore puts it back only into that folder.
  if (cartella.Nota()) elemento[Cartella] = TestoIdentita(cartella);
  return elemento;
}

std::string PercorsoLaterale(std::string_view prefisso, const std::string& id) {
  return Percorsi::Unisci(CartellaDati(), std::string(prefisso) + id + std::string(EstensioneCorso));
}

}  // namespace Interno

using namespace Interno;

std::string CartellaDati() {
  return Percorsi::Unisci(Ambiente::Attuale().Cartella(CartellaNota::DatiLocali), "TorvinLustrex");
}

File::Nostro PreparaCartellaDati() {
  const std::string cartella = CartellaDati();
  const bool amministratore = Diritti::Attuali().Amministratore();
  const auto semplice = [&]() -> File::Nostro {
    File::Nostro stato = File::CartellaSemplice(cartella);
    return stato.Come == File::Esito::Collegamento || stato.Come == File::Esito::Estraneo ? stato : File::Nostro{};
  };
  if (amministratore) {
    if (File::Nostro stato = semplice(); !stato) return stato;
  }
  if (auto errore = File::CreaCartelleOErrore(cartella)) return {File::Esito::Fallito, cartella + ": " + *errore};
  return amministratore ? semplice() : File::Nostro{};
}

std::mutex& Blocco() {
  static std::mutex blocco;
  return blocco;
}

namespace {

const Attesa& AttesaDelSistema() {
  static const Attesa attesa;
  return attesa;
}

const DopoLaRiga& SenzaSosta() {
  static const DopoLaRiga sempre;
  return sempre;
}

// An entry's text, in lines within the readers' bound (LimiteRiga): an entry too long for one
// line (a request of many thousands of items) is written as several entries in a row, each with
// a share of the items and its place among them in "parte", so that every move it records stays
// listed and can be undone. The first keeps the id and the bytes; every share names its request
// in "richiesta", so that a reader can tell which of the request's moves the journal holds.
std::vector<std::string> Righe(const Json& voce) {
  std::string riga = TestoJson(voce);
  const auto elementi = voce.find("items");
  if (static_cast<std::int64_t>(riga.size()) < LimiteRiga || elementi == voce.end() || !elementi->is_array() ||
      elementi->size() < 2) {
    return {riga + '\n'};
  }
  const std::string richiesta = MembroTesto(voce, "richiesta").value_or(IdDi(voce).value_or(""));
  Json testa = voce;
  testa["items"] = Json::array();
  // Room for the members a share adds: "parte", "richiesta", a new id.
  const std::size_t base = TestoJson(testa).size() + 64 + richiesta.size();
  std::vector<Json> quote(1, Json::array());
  std::size_t misura = base;
  for (const Json& elemento : *elementi) {
    const std::size_t lunghezza = TestoJson(elemento).size() + 1;
    if (!quote.back().empty() && static_cast<std::int64_t>(misura + lunghezza) >= LimiteRiga) {
      quote.emplace_back(Json::array());
      misura = base;
    }
    quote.back().push_back(elemento);
    misura += lunghezza;
  }
  std::vector<std::string> righe;
  for (std::size_t k = 0; k < quote.size(); ++k) {
    Json quota = testa;
    if (k > 0) {
      quota["id"] = EsadecimaliCasuali(12);
      quota["tot"] = 0;
    }
    quota["items"] = std::move(quote[k]);
    quota["parte"] = Json::array({k + 1, quote.size()});
    quota.erase("richiesta");
    quota["richiesta"] = richiesta;
    righe.push_back(TestoJson(quota) + '\n');
  }
  return righe;
}

}  // namespace

namespace Interno {

Turno::Turno() : blocco_(Blocco()) {
  File::Nostro esito = PreparaCartellaDati();
  if (!esito) {
    errore_ = esito.Errore;
    return;
  }
  file_ = File::BloccaFile(Percorsi::Unisci(CartellaDati(), "registro.blocco"), Sostituzione<Attesa>::Attuale(AttesaDelSistema).Turno, esito);
  if (!file_) {
    errore_ = esito.Errore;
    if (esito.Come == File::Esito::Fallito) codice_ = "registro.occupato";
  }
}

// The file is opened here, so that a rewrite by another process that swapped in a new journal
// meanwhile is the one written. Its last byte is read through the same handle: a line torn by an
// earlier write (a full disk, a crash, an editor) gets its line feed first, so that only it is
// damaged. The lines of an entry are written one by one and flushed once, at the end.
std::optional<std::string> AccodaNelTurno(const Json& voce) {
  std::vector<std::string> righe = Righe(voce);
  File::Nostro esito;
  File::Tenuto file = File::Tenuto::Accodato(PercorsoRegistro(), esito);
  if (!file) return esito.Errore;
  const std::optional<std::int64_t> lunghezza = file.Lunghezza();
  if (!lunghezza) return file.Percorso() + ": lunghezza illeggibile";
  if (*lunghezza == 0) {
    righe.front().insert(0, File::Bom);
  } else {
    char coda[3] = {};
    const std::size_t quanti = *lunghezza <= 3 ? static_cast<std::size_t>(*lunghezza) : 1;
    if (file.Leggi(*lunghezza - static_cast<std::int64_t>(quanti), coda, quanti) != quanti) return file.Percorso() + ": lettura non riuscita";
    const bool soloBom = std::string_view(coda, quanti) == std::string_view(File::Bom).substr(0, quanti) && quanti == 3;
    if (coda[quanti - 1] != '\n' && !soloBom) righe.front().insert(0, "\n");
  }
  const DopoLaRiga& dopo = Sostituzione<DopoLaRiga>::Attuale(SenzaSosta);
  for (std::size_t k = 0; k < righe.size(); ++k) {
    if (File::Nostro scritto = file.Scrivi(righe[k]); !scritto) return scritto.Errore;
    if (dopo.Prosegui && !dopo.Prosegui(k + 1)) return file.Percorso() + ": scrittura interrotta";
  }
  if (File::Nostro scaricato = file.Scarica(); !scaricato) return scaricato.Errore;
  return std::nullopt;
}

}  // namespace Interno

namespace {

struct Mancato {
  std::string Testo;
  torvin::Codice Codice;
};

std::optional<Mancato> AccodaConTurno(const Json& voce) {
  try {
    const Turno turno;
    if (!turno) return Mancato{turno.Errore(), turno.Codice()};
    if (auto errore = AccodaNelTurno(voce)) return Mancato{*errore, "registro.non_scritto"};
  } catch (const std::exception& e) {
    return Mancato{e.what(), "registro.non_scritto"};
  }
  return std::nullopt;
}

std::string PercorsoCorso(const std::string& id) { return PercorsoLaterale(PrefissoCorso, id); }

void RaccogliUna(const std::string& percorso) {
  const Turno turno;
  if (turno) RaccogliNelTurno(percorso);
}

}  // namespace

Aperto Aperto::Apri() {
  // An earlier request's moves come before this one's.
  RaccogliInterrotte();
  Aperto aperto;
  try {
    const Turno turno;
    if (!turno) {
      aperto.errore_ = turno.Errore();
      aperto.codice_ = turno.Codice();
      return aperto;
    }
    File::Nostro esito;
    // Opened and let go: what matters is that it can be written; the line is written through a
    // handle opened in the turn that writes it.
    if (File::Tenuto::Accodato(PercorsoRegistro(), esito); !esito) {
      aperto.errore_ = esito.Errore;
      return aperto;
    }
    aperto.id_ = EsadecimaliCasuali(12);
    // Made in the turn, so that no reader folds it before it holds its first line.
    File::Tenuto corso = File::Tenuto::CreaEsclusivo(PercorsoCorso(aperto.id_), esito);
    Json testa = Json::object();
    testa["id"] = aperto.id_;
    testa["ts"] = Formato::Secondi(Ambiente::Attuale().OraUnixMs());
    if (corso) esito = corso.Scrivi(TestoJson(testa) + "\n");
    if (esito) esito = corso.Scarica();
    if (!esito) {
      if (corso) corso.Elimina();
      aperto.errore_ = esito.Errore;
      return aperto;
    }
    aperto.corso_ = std::move(corso);
  } catch (const std::exception& e) {
    aperto.errore_ = e.what();
  }
  return aperto;
}

Aperto::~Aperto() {
  if (!corso_) return;
  try {
    const std::string percorso = corso_.Percorso();
    if (aggiunti_ == 0) {
      corso_.Elimina();
      corso_.Rilascia();
      return;
    }
    corso_.Rilascia();
    RaccogliUna(percorso);
  } catch (...) {
    // Left for the next start.
  }
}

bool Aperto::Aggiungi(const std::string& percorso, const Elenco::Identita& cartella, std::int64_t byte) {
  if (!corso_) return false;
  File::Nostro esito;
  try {
    Json riga = Json::object();
    // The exact bytes: the fold must find the path's record in the Recycle Bin.
    riga["percorso"] = FormaEsatta(percorso);
    if (cartella.Nota()) riga["cartella"] = TestoIdentita(cartella);
    riga["byte"] = byte;
    // Counted before the write: even a failed one may have left part of a line, and a side file
    // that holds anything is folded in, not deleted.
    ++aggiunti_;
    esito = corso_.Scrivi(TestoJson(riga) + "\n");
    if (esito) esito = corso_.Scarica();
  } catch (const std::exception& e) {
    esito = {File::Esito::Fallito, e.what()};
  }
  if (esito) return true;
  errore_ = esito.Errore;
  codice_ = "registro.non_scritto";
  return false;
}

std::optional<std::string> Aperto::Accoda(const Json& voce) {
  if (auto mancato = AccodaConTurno(voce)) {
    errore_ = mancato->Testo;
    codice_ = mancato->Codice;
    return mancato->Testo;
  }
  return std::nullopt;
}

std::optional<std::string> Aperto::Scrivi(const std::string& azione, const std::vector<Cestino::Spostato>& spostati,
                                          std::int64_t byte) {
  if (!corso_) return errore_;
  Json voce = NuovaVoce(azione, byte);
  // The side file's id: a fold of a side file whose entry is already in the journal adds nothing.
  voce["id"] = id_;
  Json elementi = Json::array();
  const std::string profilo = Ambiente::Attuale().Cartella(CartellaNota::Profilo);
  for (const auto& s : spostati) elementi.push_back(Elemento(Formato::Tilde(s.Percorso, profilo), s.Cestino, s.Cartella));
  voce["items"] = std::move(elementi);
  auto errore = Accoda(voce);
  if (!errore) corso_.Elimina();
  // Not written: let go, so that the next reader of the journal folds it in.
  corso_.Rilascia();
  return errore;
}

void Scrivi(const std::string& azione, const std::vector<Cestino::Spostato>& spostati, std::int64_t byte) {
  Json voce = NuovaVoce(azione, byte);
  Json elementi = Json::array();
  const std::string profilo = Ambiente::Attuale().Cartella(CartellaNota::Profilo);
  for (const auto& s : spostati) elementi.push_back(Elemento(Formato::Tilde(s.Percorso, profilo), s.Cestino, s.Cartella));
  voce["items"] = std::move(elementi);
  AccodaConTurno(voce);
}

void Annota(const std::string& azione, const std::vector<std::string>& righe) {
  Json voce = NuovaVoce(azione, 0);
  voce["nota"] = true;
  Json elementi = Json::array();
  for (const auto& r : righe) elementi.push_back(Elemento(r, std::nullopt));
  voce["items"] = std::move(elementi);
  AccodaConTurno(voce);
}

std::optional<std::string> PercorsoEsatto(const Json& elemento, std::string_view chiave) {
  if (!elemento.is_object()) return std::nullopt;
  // A path of another kind than text is no path: the line cannot say where its item is.
  const auto membro = [&](const std::string& nome) -> const Json* {
    const auto valore = elemento.find(nome);
    if (valore == elemento.end() || valore->is_null()) return nullptr;
    if (!valore->is_string()) throw std::runtime_error("percorso di un altro tipo nel registro");
    return &*valore;
  };
  if (const Json* esatto = membro(std::string(chiave) + std::string(Esatto))) {
    auto decodificato = DaFormaEsatta(esatto->get_ref<const std::string&>());
    if (!decodificato) throw std::runtime_error("nome esatto illeggibile nel registro");
    return decodificato;
  }
  const Json* testo = membro(std::string(chiave));
  if (!testo) return std::nullopt;
  return testo->get<std::string>();
}

void Accoda(const Json& voce) { AccodaConTurno(voce); }

std::optional<Elenco::Identita> CartellaDi(const Json& elemento) {
  if (!elemento.is_object()) return std::nullopt;
  const auto valore = elemento.find(Cartella);
  if (valore == elemento.end() || valore->is_null()) return std::nullopt;
  auto identita = valore->is_string() ? IdentitaDaTesto(valore->get_ref<const std::string&>()) : std::nullopt;
  if (!identita) throw std::runtime_error("cartella illeggibile nel registro");
  return identita;
}

namespace {

// The journal open for reading, never through a link; none when missing or unreadable, and the
// refusal when something other than a file of ours stands there.
File::LetturaNostra ApriRegistro(std::optional<Rifiuto>& rifiuto) {
  File::Nostro esito;
  File::LetturaNostra file = File::LetturaNostra::Apri(PercorsoRegistro(), esito);
  if (esito.Come == File::Esito::Collegamento || esito.Come == File::Esito::Estraneo) rifiuto = RifiutoDi(esito);
  return file;
}

// The last lines of the open journal; none when it cannot be read.
std::optional<Coda> CodaDi(const File::LetturaNostra& file) {
  try {
    std::int64_t lunghezza = 0;
    if (!file.Lunghezza(lunghezza)) return std::nullopt;
    return UltimeRighe(file, lunghezza, RigheLette);
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<Coda> Interno::Coda200(std::optional<Rifiuto>& rifiuto) {
  const File::LetturaNostra file = ApriRegistro(rifiuto);
  if (!file) return std::nullopt;
  return CodaDi(file);
}

std::optional<Json> Interno::VoceDi(const Coda& coda, std::string_view id) {
  for (std::size_t i = coda.Righe.size(); i-- > 0;) {
    if (coda.Lunga(i)) continue;
    auto voce = VoceDaRiga(coda.Riga(i));
    if (voce && IdDi(*voce) == id) return voce;
  }
  return std::nullopt;
}

Ultime LeggiUltime() {
  RaccogliInterrotte();
  Ultime ultime;
  std::lock_guard<std::mutex> tieni(Blocco());
  const auto coda = Interno::Coda200(ultime.Rifiuto);
  if (!coda) return ultime;
  ultime.Precedenti = coda->Precedenti;
  for (std::size_t i = coda->Righe.size(); i-- > 0;) {
    if (coda->Lunga(i)) continue;
    if (auto voce = VoceDaRiga(coda->Riga(i))) ultime.Voci.push_back(std::move(*voce));
  }
  return ultime;
}

Json Leggi() { return LeggiUltime().Voci; }

Trovata Trova(std::string_view id) {
  RaccogliInterrotte();
  Trovata trovata;
  std::lock_guard<std::mutex> tieni(Blocco());
  if (const auto coda = Interno::Coda200(trovata.Rifiuto)) trovata.Voce = Interno::VoceDi(*coda, id);
  return trovata;
}

namespace {

// The new journal, filled through a buffer of its own.
class Uscita {
 public:
  explicit Uscita(File::ScritturaNostra& file) : file_(file) {}
  void Scrivi(std::string_view byte) {
    pieno_.append(byte);
    if (pieno_.size() >= Misura) Svuota();
  }
  void Svuota() {
    if (const File::Nostro esito = file_.Scrivi(pieno_); !esito) throw std::runtime_error(esito.Errore);
    pieno_.clear();
  }

 private:
  static constexpr std::size_t Misura = std::size_t{1} << 16;
  File::ScritturaNostra& file_;
  std::string pieno_;
};

}  // namespace

File::Nostro Riscrivi(const std::map<std::string, Json>& sostituzioni) {
  // Nothing to rewrite: no data folder is made for it.
  if (File::Nostro presente = File::FileSemplice(PercorsoRegistro()); !presente) return presente;
  // Under the turn of every process: a line another window appended between this read and the
  // swap would otherwise be lost.
  const Turno turno;
  if (!turno) return {File::Esito::Fallito, turno.Errore()};
  return RiscriviNelTurno(sostituzioni);
}

File::Nostro Interno::RiscriviNelTurno(const std::map<std::string, Json>& sostituzioni) {
  const std::string percorso = PercorsoRegistro();
  File::Nostro esito;
  File::LetturaNostra file = File::LetturaNostra::Apri(percorso, esito);
  if (!file) return esito;
  const auto coda = CodaDi(file);
  if (!coda) return {File::Esito::Fallito, Lingua::Formatta("registro.illeggibile", {percorso})};

  // Only the newest entry of an id is the one a reader finds, so only it is replaced: an older
  // line that shares its id (the file is anyone's to edit) keeps what it says. An "id" that is
  // not a text names no entry: one damaged line must not block every later rewrite.
  std::map<std::int64_t, std::string> nuove;  // offset of the line -> its new text
  std::set<std::string, std::less<>> fatte;
  for (std::size_t i = coda->Righe.size(); i-- > 0 && fatte.size() < sostituzioni.size();) {
    if (coda->Lunga(i)) continue;
    const auto voce = VoceDaRiga(coda->Riga(i));
    const auto id = voce ? IdDi(*voce) : std::nullopt;
    if (!id) continue;
    const auto sostituta = sostituzioni.find(*id);
    if (sostituta != sostituzioni.end() && fatte.insert(*id).second) nuove.emplace(coda->InizioRiga(i), TestoJson(sostituta->second));
  }

  File::ScritturaNostra nuovo = File::ScritturaNostra::Apri(File::Temporaneo(percorso), esito);
  if (!nuovo) return esito;
  try {
    Uscita uscita(nuovo);
    uscita.Scrivi(File::Bom);
    Blocchi blocchi(file);
    for (std::int64_t inizio = InizioTesto(blocchi);;) {
      const Estremi riga = FineRiga(blocchi, inizio);
      if (riga.Prossima == inizio) break;
      if (const auto nuova = nuove.find(inizio); nuova != nuove.end()) {
        uscita.Scrivi(nuova->second);
        uscita.Scrivi("\n");
      } else if (riga.Fine - inizio > LimiteRiga ||
                 (riga.Fine > inizio && OggettoJson(Cursore(blocchi, inizio), Cursore(blocchi, riga.Fine)))) {
        // A line past the bound is never parsed: it is carried over as it is, a buffer at a time.
        for (std::int64_t qui = inizio; qui < riga.Fine;) {
          const std::string_view byte = blocchi.Da(qui).substr(0, static_cast<std::size_t>(riga.Fine - qui));
          if (byte.empty()) throw std::runtime_error(Lingua::Formatta("registro.accorciato", {percorso}));
          uscita.Scrivi(byte);
          qui += static_cast<std::int64_t>(byte.size());
        }
        uscita.Scrivi("\n");
      }
      inizio = riga.Prossima;
    }
    uscita.Svuota();
  } catch (const std::runtime_error& e) {
    return {File::Esito::Fallito, e.what()};
  }
  file.Chiudi();
  return nuovo.Sostituisci(percorso);
}

}  // namespace torvin::Registro
