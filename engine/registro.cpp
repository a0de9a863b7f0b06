#include "engine/registro.h"

#include "engine/base/ambiente.h"
#include "engine/base/diritti.h"
#include "engine/base/file.h"
#include "engine/formato.h"
#include "engine/base/percorsi.h"
#include "engine/registro_sistema.h"
#include "engine/base/unicode.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace torvin::Registro {

namespace {

constexpr std::size_t RigheLette = 200;

std::string PercorsoRegistro() { return Percorsi::Unisci(CartellaDati(), "registro.jsonl"); }

// Lines end at LF, CR LF or CR; a terminator at the very end opens no further line.
std::vector<std::string_view> Righe(std::string_view testo) {
  std::vector<std::string_view> righe;
  std::size_t inizio = 0;
  for (std::size_t i = 0; i < testo.size(); ++i) {
    if (testo[i] != '\n' && testo[i] != '\r') continue;
    righe.push_back(testo.substr(inizio, i - inizio));
    if (testo[i] == '\r' && i + 1 < testo.size() && testo[i + 1] == '\n') ++i;
    inizio = i + 1;
  }
  if (inizio < testo.size()) righe.push_back(testo.substr(inizio));
  return righe;
}

std::optional<Json> VoceDaRiga(std::string_view riga) {
  if (riga.empty()) return std::nullopt;
  auto valore = ProvaLeggiJson(riga);
  if (!valore || !valore->is_object()) return std::nullopt;
  return valore;
}

Json NuovaVoce(const std::string& azione, std::int64_t byte) {
  Json voce = Json::object();
  voce["id"] = Sistema::NuovoGuid().substr(0, 12);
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
    if (esito) aperto.file_ = File::Coda::Apri(PercorsoRegistro(), esito);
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
    if (file_.Vuota()) riga.insert(0, File::Bom);
    if (File::Nostro scritto = file_.Accoda(riga); !scritto) return scritto.Errore;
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

Ultime LeggiUltime() {
  Ultime ultime{Json::array(), 0};
  std::lock_guard<std::mutex> tieni(Blocco());
  const auto dati = File::Leggi(PercorsoRegistro());
  if (!dati) return ultime;
  const auto righe = Righe(File::SenzaBom(*dati));
  ultime.Totale = static_cast<std::size_t>(std::count_if(righe.begin(), righe.end(), [](std::string_view r) { return !r.empty(); }));
  const std::size_t primo = righe.size() > RigheLette ? righe.size() - RigheLette : 0;
  for (std::size_t i = righe.size(); i-- > primo;) {
    if (auto voce = VoceDaRiga(righe[i])) ultime.Voci.push_back(std::move(*voce));
  }
  return ultime;
}

Json Leggi() { return LeggiUltime().Voci; }

void Riscrivi(const std::map<std::string, Json>& sostituzioni) {
  std::lock_guard<std::mutex> tieni(Blocco());
  const std::string percorso = PercorsoRegistro();
  const auto dati = File::Leggi(percorso);
  if (!dati) return;
  std::vector<Json> voci;
  for (const std::string_view riga : Righe(File::SenzaBom(*dati))) {
    if (auto voce = VoceDaRiga(riga)) voci.push_back(std::move(*voce));
  }
  // Only the newest entry of an id is the one a reader finds, so only it is replaced: an older
  // line that shares its id (the file is anyone's to edit) keeps what it says. An "id" that is
  // not a text names no entry: one damaged line must not block every later rewrite.
  std::set<std::string> fatte;
  for (auto voce = voci.rbegin(); voce != voci.rend(); ++voce) {
    const auto id = voce->find("id");
    if (id == voce->end() || !id->is_string()) continue;
    const auto sostituta = sostituzioni.find(id->get_ref<const std::string&>());
    if (sostituta != sostituzioni.end() && fatte.insert(sostituta->first).second) *voce = sostituta->second;
  }
  std::string testo(File::Bom);
  for (const Json& voce : voci) {
    testo += TestoJson(voce);
    testo += '\n';
  }
  const std::string temporaneo = Percorsi::Unisci(CartellaDati(), "registro.jsonl.tmp");
  if (!PreparaCartellaDati()) return;
  if (!File::ScriviNostro(temporaneo, testo) || !File::SostituisciNostro(temporaneo, percorso)) File::EliminaNostro(temporaneo);
}

}  // namespace torvin::Registro
