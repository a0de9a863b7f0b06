#include "engine/registro.h"

#include "engine/base/ambiente.h"
#include "engine/base/diritti.h"
#include "engine/base/file.h"
#include "engine/formato.h"
#include "engine/lingua.h"
#include "engine/base/percorsi.h"
#include "engine/registro_righe.h"
#include "engine/base/casuale.h"
#include "engine/base/unicode.h"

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

Aperto Aperto::Apri() {
  Aperto aperto;
  std::lock_guard<std::mutex> tieni(Blocco());
  try {
    File::Nostro esito = PreparaCartellaDati();
    if (esito) aperto.file_ = File::Tenuto::Accodato(PercorsoRegistro(), esito);
    if (!esito) aperto.errore_ = esito.Errore;
  } catch (const std::exception& e) {
    aperto.errore_ = e.what();
  }
  return aperto;
}

std::optional<std::string> Aperto::Accoda(const Json& voce) {
  try {
    std::string riga = TestoJson(voce);
    riga += '\n';
    std::lock_guard<std::mutex> tieni(Blocco());
    if (!file_) return errore_;
    if (file_.Lunghezza() == 0) riga.insert(0, File::Bom);
    if (File::Nostro scritto = file_.Scrivi(riga); !scritto) return scritto.Errore;
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

std::optional<std::string> Aperto::Scrivi(const std::string& azione, const std::vector<Cestino::Spostato>& spostati,
                                          std::int64_t byte) {
  Json voce = NuovaVoce(azione, byte);
  Json elementi = Json::array();
  const std::string profilo = Ambiente::Attuale().Cartella(CartellaNota::Profilo);
  for (const auto& s : spostati) elementi.push_back(Elemento(Formato::Tilde(s.Percorso, profilo), s.Cestino, s.Cartella));
  voce["items"] = std::move(elementi);
  return Accoda(voce);
}

void Scrivi(const std::string& azione, const std::vector<Cestino::Spostato>& spostati, std::int64_t byte) {
  Aperto::Apri().Scrivi(azione, spostati, byte);
}

void Annota(const std::string& azione, const std::vector<std::string>& righe) {
  Json voce = NuovaVoce(azione, 0);
  voce["nota"] = true;
  Json elementi = Json::array();
  for (const auto& r : righe) elementi.push_back(Elemento(r, std::nullopt));
  voce["items"] = std::move(elementi);
  Accoda(voce);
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

void Accoda(const Json& voce) { Aperto::Apri().Accoda(voce); }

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
  Ultime ultime;
  std::lock_guard<std::mutex> tieni(Blocco());
  const auto coda = Coda200(ultime.Rifiuto);
  if (!coda) return ultime;
  ultime.Precedenti = coda->Precedenti;
  for (std::size_t i = coda->Righe.size(); i-- > 0;) {
    if (auto voce = VoceDaRiga(coda->Riga(i))) ultime.Voci.push_back(std::move(*voce));
  }
  return ultime;
}

Json Leggi() { return LeggiUltime().Voci; }

Trovata Trova(std::string_view id) {
  Trovata trovata;
  std::lock_guard<std::mutex> tieni(Blocco());
  const auto coda = Coda200(trovata.Rifiuto);
  if (!coda) return trovata;
  for (std::size_t i = coda->Righe.size(); i-- > 0;) {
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
  std::lock_guard<std::mutex> tieni(Blocco());
  const std::string percorso = PercorsoRegistro();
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
    const auto voce = VoceDaRiga(coda->Riga(i));
    const auto id = voce ? IdDi(*voce) : std::nullopt;
    if (!id) continue;
    const auto sostituta = sostituzioni.find(*id);
    if (sostituta != sostituzioni.end() && fatte.insert(*id).second) nuove.emplace(coda->InizioRiga(i), TestoJson(sostituta->second));
  }

  if (esito = PreparaCartellaDati(); !esito) return esito;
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
      } else if (riga.Fine > inizio && OggettoJson(Cursore(blocchi, inizio), Cursore(blocchi, riga.Fine))) {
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
