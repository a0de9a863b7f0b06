#include "selfcheck/ripristino.h"

#include "engine/base/ambiente.h"
#include "engine/base/base64.h"
#include "engine/base/file.h"
#include "engine/base/hash_testo.h"
#include "engine/base/percorsi.h"
#include "engine/registro.h"
#include "selfcheck/aree.h"
#include "selfcheck/collaudo.h"

#include <mutex>
#include <stdexcept>
#include <unordered_set>
#include <utility>
#include <vector>

namespace torvin::Collaudo {

namespace {

// The entries of the recovery file as this process knows them: those left by a gone run that
// could not be put back yet (number 0), then the live records of this run.
struct Voci {
  std::mutex blocco;
  std::vector<std::pair<std::uint64_t, Json>> elenco;
  std::uint64_t ultimo = 0;
};

Voci& Correnti() {
  static Voci voci;
  return voci;
}

std::string FileNuovo() { return FileDiRipristino() + ".nuovo"; }

// The whole file written new beside it and swapped in; no entries, no file.
bool Salva(const std::vector<std::pair<std::uint64_t, Json>>& elenco) {
  const std::string file = FileDiRipristino();
  if (elenco.empty()) {
    const File::Nostro tolto = File::EliminaNostro(file);
    return tolto || tolto.Come == File::Esito::Assente;
  }
  Json voci = Json::array();
  for (const auto& voce : elenco) voci.push_back(voce.second);
  // One left by a write that did not end is emptied first; one that does not take the record's
  // place is deleted.
  File::Nostro esito;
  File::ScritturaNostra nuovo = File::ScritturaNostra::Apri(FileNuovo(), esito);
  if (!nuovo || !nuovo.Scrivi(TestoJson(Json{{"voci", voci}}))) return false;
  DopoIlCambio("nuovo");
  return static_cast<bool>(nuovo.Sostituisci(file));
}

// An entry as a report shows it: its JSON text, cut short (a record is outside input, and may be
// of any size).
std::string Descrivi(const Json& voce) {
  constexpr std::size_t Massimo = 160;
  std::string testo = TestoJson(voce);
  if (testo.size() <= Massimo) return testo;
  std::size_t fine = Massimo;
  while (fine > 0 && (static_cast<unsigned char>(testo[fine]) & 0xC0) == 0x80) --fine;
  return testo.substr(0, fine) + "…";
}

bool RimettiProva(const Json& voce) {
  const std::string nome = MembroTesto(voce, "nome").value_or("");
  if (!NomeDiProva(nome)) throw Scartata("\"nome\" non e' quello di una cartella del collaudo");
  const std::string temporanea = Ambiente::Attuale().Cartella(CartellaNota::Temp);
  return !temporanea.empty() && Tolta(RimuoviCartellaNostra(Percorsi::Unisci(temporanea, nome)));
}

class SostaDelProgramma final : public Sosta {
 public:
  void DopoIlCambio(const std::string&) const override {}
};

const Sosta& SostaDelSistema() {
  static const SostaDelProgramma sosta;
  return sosta;
}

}  // namespace

std::string FileDiRipristino() { return Percorsi::Unisci(Registro::CartellaDati(), "collaudo-ripristino.json"); }
std::string FileDelBlocco() { return Percorsi::Unisci(Registro::CartellaDati(), "collaudo-in-corso"); }

Blocco Blocco::Prendi() {
  Blocco b;
  const auto rifiutato = [](const File::Nostro& esito) {
    return esito.Come == File::Esito::Collegamento || esito.Come == File::Esito::Estraneo;
  };
  if (const File::Nostro cartella = Registro::PreparaCartellaDati(); !cartella) {
    b.rifiuto_ = cartella.Errore;
    return b;
  }
  // What the playback would read, replace or delete, looked at as itself before anything is done.
  for (const std::string& file : {FileDiRipristino(), FileNuovo()}) {
    if (const File::Nostro esito = File::FileSemplice(file); rifiutato(esito)) {
      b.rifiuto_ = esito.Errore;
      return b;
    }
  }
  File::Nostro esito;
  b.tenuto_ = File::TieniSolo(FileDelBlocco(), esito);
  if (!b.tenuto_ && rifiutato(esito)) b.rifiuto_ = esito.Errore;
  // With a file in it open, the data folder cannot be renamed any more: once more, now that what
  // it is cannot change.
  if (const File::Nostro cartella = Registro::PreparaCartellaDati(); b.tenuto_ && !cartella) {
    b.tenuto_.reset();
    b.rifiuto_ = cartella.Errore;
  }
  return b;
}

std::string Chiave(const Json& voce) {
  const std::optional<std::string> cosa = voce.is_object() ? MembroTesto(voce, "cosa") : std::nullopt;
  // What is no entry at all is one thing per text: copies of it are dropped as one.
  if (!cosa) return std::string("?").append(TestoJson(voce));
  if (*cosa == "prova") return *cosa + "\n" + TestoJson(voce.contains("nome") ? voce["nome"] : Json());
  // Two runs' Recycle Bin entries name records of their own.
  if (*cosa == "cestino") return *cosa + "\n" + TestoJson(voce.contains("nel_cestino") ? voce["nel_cestino"] : Json());
  return *cosa;
}

std::vector<Json> Unite(const std::vector<Json>& voci) {
  std::vector<Json> uniche;
  std::unordered_set<std::string, HashTestoFn> viste;
  for (const Json& voce : voci) {
    if (viste.insert(Chiave(voce)).second) uniche.push_back(voce);
  }
  return uniche;
}

Rimessi RimettiRimastiSottoBlocco() {
  Rimessi r;
  // Written by a run killed before it could swap it in: never in force.
  File::EliminaNostro(FileNuovo());
  const std::string file = FileDiRipristino();
  std::string testo;
  const File::Nostro letto = File::LeggiProprio(file, testo);
  if (letto.Come == File::Esito::TroppoGrande) r.Scartate.push_back(letto.Errore + ": messo da parte senza rimettere niente");
  // Written by an earlier run, but a file on disk all the same: only entries of a known shape
  // are acted on, and a record that does not parse is dropped, since nothing in it can be trusted.
  const std::optional<Json> record = letto ? ProvaLeggiJson(File::SenzaBom(testo)) : std::nullopt;
  std::vector<Json> voci;
  if (letto && !(record && record->is_object() && record->contains("voci") && (*record)["voci"].is_array())) {
    r.Scartate.push_back("il file di ripristino non si legge come tale: scartato per intero");
  } else if (letto) {
    const std::vector<Json> tutte = (*record)["voci"].get<std::vector<Json>>();
    voci = Unite(tutte);
    // Merged on disk too, before anything is played back: a start killed meanwhile leaves the
    // next one no more to do.
    if (voci.size() < tutte.size() && voci.size() <= VociMassime) {
      std::vector<std::pair<std::uint64_t, Json>> unite;
      for (const Json& voce : voci) unite.emplace_back(0, voce);
      Salva(unite);
    }
  }
  bool daParte = false;
  if (voci.size() > VociMassime) {
    r.Scartate.push_back(file + ": nomina " + std::to_string(voci.size()) + " cose, piu' delle " + std::to_string(VociMassime) +
                         " che un collaudo registra: messo da parte senza rimettere niente");
    daParte = static_cast<bool>(File::MettiDaParte(file));
    voci.clear();
  }
  std::vector<std::pair<std::uint64_t, Json>> restano;
  for (const Json& voce : voci) {
    try {
      if (!voce.is_object() || !MembroTesto(voce, "cosa")) throw Scartata("non e' una voce con \"cosa\"");
      if (!RimettiVoce(voce, r.Detti)) {
        restano.emplace_back(0, voce);
        r.Rimandate.push_back(Descrivi(voce));
      }
    } catch (const Scartata& e) {
      r.Scartate.push_back(Descrivi(voce) + ": " + e.what());
    } catch (const std::exception& e) {
      // The system said no this time; a later start tries again.
      restano.emplace_back(0, voce);
      r.Rimandate.push_back(Descrivi(voce) + ": " + e.what());
    }
  }
  Voci& v = Correnti();
  const std::lock_guard<std::mutex> tieni(v.blocco);
  std::erase_if(v.elenco, [](const auto& e) { return e.first == 0; });
  v.elenco.insert(v.elenco.begin(), restano.begin(), restano.end());
  if (letto && !daParte) Salva(v.elenco);
  return r;
}

void RimettiRimasti() {
  if (!File::EsisteFile(FileDiRipristino()) && !File::EsisteFile(FileNuovo())) return;
  const Blocco blocco = Blocco::Prendi();
  if (blocco) RimettiRimastiSottoBlocco();
}

Promemoria::Promemoria(Json voce) : voce_(std::move(voce)) {
  Voci& v = Correnti();
  const std::lock_guard<std::mutex> tieni(v.blocco);
  if (v.elenco.size() >= VociMassime) {
    throw std::runtime_error(FileDiRipristino() + " nomina gia' " + std::to_string(v.elenco.size()) +
                             " cose da rimettere a posto: senza spazio per un'altra non cambio niente");
  }
  numero_ = ++v.ultimo;
  v.elenco.emplace_back(numero_, voce_);
  if (!Registro::PreparaCartellaDati() || !Salva(v.elenco)) {
    v.elenco.pop_back();
    throw std::runtime_error("non riesco a scrivere " + FileDiRipristino() + ": senza non cambio niente");
  }
}

Promemoria::~Promemoria() {
  Voci& v = Correnti();
  const std::lock_guard<std::mutex> tieni(v.blocco);
  std::erase_if(v.elenco, [this](const auto& e) { return e.first == numero_; });
  Salva(v.elenco);
}

bool Promemoria::Rimetti() {
  std::vector<std::string> detti;
  return Rimetti(detti);
}

bool Promemoria::Rimetti(std::vector<std::string>& detti) {
  try {
    if (RimettiVoce(voce_, detti)) return true;
  } catch (const Scartata&) {
    throw;
  } catch (...) {
    Resta();
    throw;
  }
  Resta();
  return false;
}

void Promemoria::Aggiorna(Json voce) {
  Voci& v = Correnti();
  const std::lock_guard<std::mutex> tieni(v.blocco);
  for (auto& e : v.elenco) {
    if (e.first != numero_) continue;
    std::swap(e.second, voce);
    if (!Salva(v.elenco)) {
      std::swap(e.second, voce);
      throw std::runtime_error("non riesco a scrivere " + FileDiRipristino() + ": senza non vado avanti");
    }
    voce_ = e.second;
    return;
  }
}

void Promemoria::Resta() {
  Voci& v = Correnti();
  const std::lock_guard<std::mutex> tieni(v.blocco);
  // As an entry left by a gone run: the destructor no longer finds it.
  for (auto& e : v.elenco) {
    if (e.first == numero_) e.first = 0;
  }
}

bool RimettiVoce(const Json& voce, std::vector<std::string>& detti) {
  const std::string cosa = MembroTesto(voce, "cosa").value_or("");
  if (cosa == "canale") return RimettiCanale(voce);
  if (cosa == "lingua") return RimettiFileLingua(voce);
  if (cosa == "npm") return RimettiNpm(voce);
  if (cosa == "avvio") return RimettiAvvio(voce);
  if (cosa == "regolazione") return RimettiRegolazione(voce);
  if (cosa == "firewall") return RimettiFirewall();
  if (cosa == "prova") return RimettiProva(voce);
  if (cosa == "cestino") return RimettiCestino(voce, detti);
  throw Scartata("\"cosa\" sconosciuta");
}

const Json& Campo(const Json& voce, const char* chiave) {
  if (!voce.is_object() || !voce.contains(chiave)) throw Scartata(std::string("manca \"") + chiave + "\"");
  return voce[chiave];
}

bool Tolta(const File::Nostro& esito) {
  switch (esito.Come) {
    case File::Esito::Fatto:
    case File::Esito::Assente:
    case File::Esito::Estraneo:
      return true;
    case File::Esito::Collegamento:
      throw Scartata(esito.Errore);
    case File::Esito::Fallito:
    case File::Esito::TroppoGrande:
      break;
  }
  return false;
}

Json ComeEra(const std::string& percorso) {
  std::string byte;
  const File::Nostro letto = File::LeggiProprio(percorso, byte);
  if (letto) return Json(Base64(byte));
  if (letto.Come == File::Esito::Assente || letto.Come == File::Esito::TroppoGrande) return Json();
  throw std::runtime_error("non riesco a leggere " + letto.Errore);
}

bool RimettiFile(const std::string& percorso, const Json& comeEra) {
  std::optional<std::string> byte;
  if (!comeEra.is_null()) {
    byte = comeEra.is_string() ? DaBase64(comeEra.get<std::string>()) : std::nullopt;
    if (!byte) throw Scartata("\"prima\" non e' null ne' base64");
  }
  const File::Nostro fatto = byte ? File::SostituisciCon(percorso, *byte) : File::EliminaNostro(percorso);
  if (fatto.Come == File::Esito::Collegamento || fatto.Come == File::Esito::Estraneo) throw Scartata(fatto.Errore);
  return fatto || fatto.Come == File::Esito::Assente;
}

const Sosta& Sosta::Attuale() { return Sostituzione<Sosta>::Attuale(SostaDelSistema); }

void DopoIlCambio(const std::string& cosa) { Sosta::Attuale().DopoIlCambio(cosa); }

}  // namespace torvin::Collaudo
