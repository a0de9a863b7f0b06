#include "selfcheck/ripristino.h"

#include "engine/base/base64.h"
#include "engine/base/file.h"
#include "engine/base/percorsi.h"
#include "engine/registro.h"
#include "selfcheck/aree.h"

#include <mutex>
#include <stdexcept>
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

// The whole file written beside it and swapped in; no entries, no file.
bool Salva(const std::vector<std::pair<std::uint64_t, Json>>& elenco) {
  const std::string file = FileDiRipristino();
  if (elenco.empty()) return File::Elimina(file);
  Json voci = Json::array();
  for (const auto& voce : elenco) voci.push_back(voce.second);
  const std::string nuovo = file + ".nuovo";
  if (File::Scrivi(nuovo, TestoJson(Json{{"voci", voci}})) && File::Sostituisci(nuovo, file)) return true;
  File::Elimina(nuovo);
  return false;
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
  if (File::CreaCartelle(Registro::CartellaDati())) b.tenuto_ = ApriEsclusivo(FileDelBlocco());
  return b;
}

void RimettiRimastiSottoBlocco() {
  const std::optional<std::string> testo = File::LeggiProprio(FileDiRipristino());
  // Written by an earlier run, but a file on disk all the same: only entries of a known shape
  // are acted on, and a record that does not parse is dropped, since nothing in it can be trusted.
  const std::optional<Json> letto = testo ? ProvaLeggiJson(File::SenzaBom(*testo)) : std::nullopt;
  std::vector<std::pair<std::uint64_t, Json>> restano;
  if (letto && letto->is_object() && letto->contains("voci") && (*letto)["voci"].is_array()) {
    for (const Json& voce : (*letto)["voci"]) {
      bool rimessa = false;
      try {
        rimessa = voce.is_object() && RimettiVoce(voce);
      } catch (const std::exception&) {
      }
      if (!rimessa && voce.is_object() && MembroTesto(voce, "cosa")) restano.emplace_back(0, voce);
    }
  }
  Voci& v = Correnti();
  const std::lock_guard<std::mutex> tieni(v.blocco);
  std::erase_if(v.elenco, [](const auto& e) { return e.first == 0; });
  v.elenco.insert(v.elenco.begin(), restano.begin(), restano.end());
  if (testo) Salva(v.elenco);
}

void RimettiRimasti() {
  if (!File::EsisteFile(FileDiRipristino())) return;
  const Blocco blocco = Blocco::Prendi();
  if (blocco) RimettiRimastiSottoBlocco();
}

Promemoria::Promemoria(Json voce) : voce_(std::move(voce)) {
  Voci& v = Correnti();
  const std::lock_guard<std::mutex> tieni(v.blocco);
  numero_ = ++v.ultimo;
  v.elenco.emplace_back(numero_, voce_);
  if (!File::CreaCartelle(Registro::CartellaDati()) || !Salva(v.elenco)) {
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

bool Promemoria::Rimetti() const { return RimettiVoce(voce_); }

bool RimettiVoce(const Json& voce) {
  const std::string cosa = MembroTesto(voce, "cosa").value_or("");
  if (cosa == "canale") return RimettiCanale(voce);
  if (cosa == "lingua") return RimettiFileLingua(voce);
  if (cosa == "npm") return RimettiNpm(voce);
  if (cosa == "avvio") return RimettiAvvio();
  if (cosa == "regolazione") return RimettiRegolazione(voce);
  if (cosa == "firewall") return RimettiFirewall();
  return false;
}

Json ComeEra(const std::optional<std::string>& byte) { return byte ? Json(Base64(*byte)) : Json(); }

bool RimettiFile(const std::string& percorso, const Json& comeEra) {
  if (comeEra.is_null()) return File::Elimina(percorso);
  const std::optional<std::string> byte = comeEra.is_string() ? DaBase64(comeEra.get<std::string>()) : std::nullopt;
  return byte && File::Scrivi(percorso, *byte);
}

const Sosta& Sosta::Attuale() { return Sostituzione<Sosta>::Attuale(SostaDelSistema); }

void DopoIlCambio(const std::string& cosa) { Sosta::Attuale().DopoIlCambio(cosa); }

}  // namespace torvin::Collaudo
