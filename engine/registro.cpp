#include "engine/registro.h"

#include "engine/base/ambiente.h"
#include "engine/base/diritti.h"
#include "engine/base/file.h"
#include "engine/formato.h"
#include "engine/lingua.h"
#include "engine/base/percorsi.h"
#include "engine/registro_righe.h"
#include "engine/base/casuale.h"
#include "engine/base/sostituibile.h"
#include "engine/base/unicode.h"
#include "engine/ritrovamento.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace torvin::Registro {

namespace {

std::string PercorsoRegistro() { return Percorsi::Unisci(CartellaDati(), "registro.jsonl"); }

std::optional<Json> VoceDaRiga(std::string_view riga) {
  if (riga.empty()) return std::nullopt;
  auto valore = ProvaLeggiJson(riga);
  if (!valore || !valore->is_object()) return std::nullopt;
  return valore;
}

Json NuovaVoce(const std::string& azione, std::int64_t byte) {
  Json voce = Json::object();
  voce["id"] = EsadecimaliCasuali(12);
  voce["ts"] = Formato::Secondi(Ambiente::Attuale().OraUnixMs());
  voce["azione"] = azione;
  voce["tot"] = byte;
  return voce;
}

constexpr std::string_view Esatto = "_esatto";
constexpr const char* Cartella = "cartella";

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

Json Elemento(const std::string& orig, const std::optional<std::string>& cestino, const Elenco::Identita& cartella = {}) {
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

}  // namespace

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

// This process's lock and the one that binds every process of the program, taken in that order.
class Turno {
 public:
  Turno() : blocco_(Blocco()) {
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
  explicit operator bool() const { return static_cast<bool>(file_); }
  const std::string& Errore() const { return errore_; }
  torvin::Codice Codice() const { return codice_; }

 private:
  std::lock_guard<std::mutex> blocco_;
  std::shared_ptr<void> file_;
  std::string errore_;
  torvin::Codice codice_ = "registro.non_scritto";
};

// An entry's text, one line within the readers' bound (LimiteRiga): an entry too long for one
// line (a request of many thousands of items) is written as several entries in a row, each with
// a share of the items and its place among them in "parte", so that every move it records stays
// listed and can be undone. The first keeps the id and the bytes.
std::string Righe(const Json& voce) {
  std::string riga = TestoJson(voce);
  const auto elementi = voce.find("items");
  if (static_cast<std::int64_t>(riga.size()) < LimiteRiga || elementi == voce.end() || !elementi->is_array() ||
      elementi->size() < 2) {
    return riga + '\n';
  }
  Json testa = voce;
  testa["items"] = Json::array();
  // Room for the members a share adds: "parte", a new id.
  const std::size_t base = TestoJson(testa).size() + 64;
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
  std::string righe;
  for (std::size_t k = 0; k < quote.size(); ++k) {
    Json quota = testa;
    if (k > 0) {
      quota["id"] = EsadecimaliCasuali(12);
      quota["tot"] = 0;
    }
    quota["items"] = std::move(quote[k]);
    quota["parte"] = Json::array({k + 1, quote.size()});
    righe += TestoJson(quota);
    righe += '\n';
  }
  return righe;
}

// Appends the entry's line, the caller holding the turn. The file is opened here, so that a
// rewrite by another process that swapped in a new journal meanwhile is the one written. Its last
// byte is read through the same handle: a line torn by an earlier write (a full disk, a crash, an
// editor) gets its line feed first, so that only it is damaged.
std::optional<std::string> AccodaNelTurno(const Json& voce) {
  std::string riga = Righe(voce);
  File::Nostro esito;
  File::Tenuto file = File::Tenuto::Accodato(PercorsoRegistro(), esito);
  if (!file) return esito.Errore;
  const std::optional<std::int64_t> lunghezza = file.Lunghezza();
  if (!lunghezza) return file.Percorso() + ": lunghezza illeggibile";
  if (*lunghezza == 0) {
    riga.insert(0, File::Bom);
  } else {
    char coda[3] = {};
    const std::size_t quanti = *lunghezza <= 3 ? static_cast<std::size_t>(*lunghezza) : 1;
    if (file.Leggi(*lunghezza - static_cast<std::int64_t>(quanti), coda, quanti) != quanti) return file.Percorso() + ": lettura non riuscita";
    const bool soloBom = std::string_view(coda, quanti) == std::string_view(File::Bom).substr(0, quanti) && quanti == 3;
    if (coda[quanti - 1] != '\n' && !soloBom) riga.insert(0, "\n");
  }
  if (File::Nostro scritto = file.Scrivi(riga); !scritto) return scritto.Errore;
  if (File::Nostro scaricato = file.Scarica(); !scaricato) return scaricato.Errore;
  return std::nullopt;
}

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

constexpr std::string_view PrefissoCorso = "registro-in-corso-";
constexpr std::string_view EstensioneCorso = ".jsonl";

std::string PercorsoCorso(const std::string& id) {
  return Percorsi::Unisci(CartellaDati(), std::string(PrefissoCorso) + id + std::string(EstensioneCorso));
}

void RaccogliUna(const std::string& percorso);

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
std::optional<Coda> Coda200(const File::LetturaNostra& file) {
  try {
    std::int64_t lunghezza = 0;
    if (!file.Lunghezza(lunghezza)) return std::nullopt;
    return UltimeRighe(file, lunghezza, RigheLette);
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

// The same, opened here and closed again.
std::optional<Coda> Coda200(std::optional<Rifiuto>& rifiuto) {
  const File::LetturaNostra file = ApriRegistro(rifiuto);
  if (!file) return std::nullopt;
  return Coda200(file);
}

std::optional<std::string> IdDi(const Json& voce) { return MembroTesto(voce, "id"); }

}  // namespace

Ultime LeggiUltime() {
  RaccogliInterrotte();
  Ultime ultime;
  std::lock_guard<std::mutex> tieni(Blocco());
  const auto coda = Coda200(ultime.Rifiuto);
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
  const auto coda = Coda200(trovata.Rifiuto);
  if (!coda) return trovata;
  for (std::size_t i = coda->Righe.size(); i-- > 0;) {
    if (coda->Lunga(i)) continue;
    auto voce = VoceDaRiga(coda->Riga(i));
    if (voce && IdDi(*voce) == id) {
      trovata.Voce = std::move(voce);
      break;
    }
  }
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
  const std::string percorso = PercorsoRegistro();
  // Nothing to rewrite: no data folder is made for it.
  if (File::Nostro presente = File::FileSemplice(percorso); !presente) return presente;
  // Under the turn of every process: a line another window appended between this read and the
  // swap would otherwise be lost.
  const Turno turno;
  if (!turno) return {File::Esito::Fallito, turno.Errore()};
  File::Nostro esito;
  File::LetturaNostra file = File::LetturaNostra::Apri(percorso, esito);
  if (!file) return esito;
  const auto coda = Coda200(file);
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

  File::ScritturaNostra nuovo = File::ScritturaNostra::Apri(Percorsi::Unisci(CartellaDati(), "registro.jsonl.tmp"), esito);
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

namespace {

// What a side file holds past which it is no record this program wrote: set aside, not read.
constexpr std::int64_t MassimoCorso = std::int64_t{1} << 27;

// The side file of a request that no process runs any more, as one journal entry: the moves it
// recorded, each with the Recycle Bin entry found for it now. The caller holds the turn.
void RaccogliNelTurno(const std::string& percorso) {
  File::Nostro esito;
  File::Tenuto file = File::Tenuto::Lasciato(percorso, esito);
  // Still running, or not a file of ours: left as it is.
  if (!file) return;
  std::string byte;
  if (const File::Nostro letto = file.LeggiTutto(byte, MassimoCorso); !letto) {
    file.Rilascia();
    if (letto.Come == File::Esito::TroppoGrande) File::MettiDaParte(percorso);
    return;
  }
  std::optional<std::string> id;
  double ts = 0;
  std::vector<Cestino::Spostato> spostati;
  std::vector<std::pair<std::string, std::int64_t>> pesi;
  std::size_t inizio = 0;
  for (bool testa = true; inizio < byte.size(); testa = false) {
    const std::size_t fine = std::min(byte.find('\n', inizio), byte.size());
    // A line cut by the end of the process has no line feed: what it recorded is not known whole.
    const bool intera = fine < byte.size();
    const auto riga = intera ? ProvaLeggiJson(std::string_view(byte).substr(inizio, fine - inizio)) : std::nullopt;
    inizio = fine + 1;
    if (!riga || !riga->is_object()) continue;
    if (testa) {
      id = MembroTesto(*riga, "id");
      if (const auto quando = riga->find("ts"); quando != riga->end() && quando->is_number()) ts = quando->get<double>();
      continue;
    }
    const auto esatto = MembroTesto(*riga, "percorso");
    const auto percorsoMosso = esatto ? DaFormaEsatta(*esatto) : std::nullopt;
    if (!percorsoMosso) continue;
    Elenco::Identita cartella;
    if (const auto testo = MembroTesto(*riga, "cartella")) cartella = IdentitaDaTesto(*testo).value_or(Elenco::Identita{});
    const auto peso = riga->find("byte");
    pesi.emplace_back(*percorsoMosso, peso != riga->end() && peso->is_number_integer() ? peso->get<std::int64_t>() : 0);
    spostati.push_back({*percorsoMosso, std::nullopt, cartella});
  }
  // The ids this program writes; any other text takes a new one.
  if (!id || id->size() != 12 || id->find_first_not_of("0123456789abcdef") != std::string::npos) id = EsadecimaliCasuali(12);
  if (!spostati.empty()) {
    // The entry may be in the journal already: the request ended, and its process stopped before
    // it deleted this file.
    std::optional<Rifiuto> rifiuto;
    const auto coda = Coda200(rifiuto);
    bool gia = false;
    for (std::size_t i = 0; coda && !gia && i < coda->Righe.size(); ++i) {
      const auto voce = VoceDaRiga(coda->Riga(i));
      gia = voce && IdDi(*voce) == id;
    }
    if (!gia) {
      spostati = Cestino::Ritrova(std::move(spostati), static_cast<std::int64_t>(ts * 1000.0));
      // A line is written before its move: one whose file never reached the Recycle Bin (the
      // process stopped before the move, or the move failed) records nothing to undo.
      std::size_t tenuti = 0;
      for (std::size_t i = 0; i < spostati.size(); ++i) {
        if (!spostati[i].Cestino) continue;
        if (tenuti != i) {
          spostati[tenuti] = std::move(spostati[i]);
          pesi[tenuti] = std::move(pesi[i]);
        }
        ++tenuti;
      }
      spostati.resize(tenuti);
      pesi.resize(tenuti);
    }
    if (!gia && !spostati.empty()) {
      Json voce = NuovaVoce("Operazione interrotta", Ritrovamento::SommaDistinta(pesi));
      voce["id"] = *id;
      if (ts > 0) voce["ts"] = ts;
      Json elementi = Json::array();
      const std::string profilo = Ambiente::Attuale().Cartella(CartellaNota::Profilo);
      for (const auto& m : spostati) elementi.push_back(Elemento(Formato::Tilde(m.Percorso, profilo), m.Cestino, m.Cartella));
      voce["items"] = std::move(elementi);
      // After the keys every reader knows.
      voce["interrotta"] = true;
      // Not written: kept for the next try.
      if (AccodaNelTurno(voce)) return;
    }
  }
  file.Elimina();
}

void RaccogliUna(const std::string& percorso) {
  const Turno turno;
  if (turno) RaccogliNelTurno(percorso);
}

}  // namespace

void RaccogliInterrotte() {
  try {
    const std::string cartella = CartellaDati();
    std::vector<Elenco::Voce> voci;
    Elenco::Identita propria;
    if (Elenco::DelSistema(cartella, voci, propria) != Elenco::Esito::Letto) return;
    std::vector<std::string> lasciati;
    for (const Elenco::Voce& v : voci) {
      if (!v.Cartella() && v.Nome.starts_with(PrefissoCorso) && v.Nome.ends_with(EstensioneCorso)) {
        lasciati.push_back(Percorsi::Unisci(cartella, v.Nome));
      }
    }
    if (lasciati.empty()) return;
    const Turno turno;
    if (!turno) return;
    for (const std::string& percorso : lasciati) RaccogliNelTurno(percorso);
  } catch (const std::exception&) {
    // Left for the next reader.
  }
}

}  // namespace torvin::Registro
