// The native build's stand-in firewall: the file $TORVIN_MACCHINA/firewall.json, laid out as
//   {"profili_in_uso": 2,
//    "profili": [{"tipo": 1, "acceso": true, "blocca_tutto": false, "entrata": 0, "uscita": 1}, ...],
//    "regole": [{"nome": "...", "programma": "...", "attiva": true, "verso": 1, "azione": 1}, ...]}
// with the values the COM properties give ("entrata"/"uscita" the default actions, 0 block;
// "verso" 1 inbound; "azione" 1 allow). A member that is missing reads as a property that
// cannot be read. Without the file the firewall does not answer.

#include "tools/firewall/firewall_com.h"

#include "engine/base/file.h"
#include "engine/base/json.h"
#include "engine/base/percorsi.h"
#include "engine/base/variabili.h"

#include <cstdlib>

namespace torvin::FirewallCom {

namespace {

std::int32_t Intero(const Json& oggetto, const char* chiave, std::int32_t altrimenti) {
  const auto membro = oggetto.find(chiave);
  const auto valore = membro != oggetto.end() ? Intero32(*membro) : std::nullopt;
  return valore.value_or(altrimenti);
}

class PolicyFinta final : public Policy {
 public:
  explicit PolicyFinta(Json dati) : dati_(std::move(dati)) {}

  std::int32_t ProfiliCorrenti() const override { return Intero(dati_, "profili_in_uso", 0); }

  LetturaProfilo Profilo(std::int32_t tipo) const override {
    LetturaProfilo letto;
    const auto profili = dati_.find("profili");
    if (profili == dati_.end() || !profili->is_array()) return letto;
    for (const Json& p : *profili) {
      if (!p.is_object() || Intero(p, "tipo", 0) != tipo) continue;
      letto.Acceso = MembroSiNo(p, "acceso");
      letto.BloccaTutto = MembroSiNo(p, "blocca_tutto");
      letto.AzioneEntrata = Intero(p, "entrata", -1);
      letto.AzioneUscita = Intero(p, "uscita", -1);
    }
    return letto;
  }

  void Regole(const std::function<void(const Regola&)>& ciascuna) const override {
    const auto regole = dati_.find("regole");
    if (regole == dati_.end() || !regole->is_array()) return;
    for (const Json& r : *regole) {
      if (!r.is_object()) continue;
      Regola regola;
      regola.Nome = MembroTesto(r, "nome").value_or("");
      regola.Applicazione = MembroTesto(r, "programma").value_or("");
      regola.Attiva = MembroSiNo(r, "attiva");
      regola.Direzione = Intero(r, "verso", 0);
      regola.Azione = Intero(r, "azione", 0);
      ciascuna(regola);
    }
  }

 private:
  Json dati_;
};

class SistemaPosix final : public Sistema {
 public:
  std::unique_ptr<Policy> CreaPolicy() const override {
    const char* macchina = std::getenv("TORVIN_MACCHINA");
    if (!macchina || !*macchina) return nullptr;
    const auto testo = File::Leggi(Percorsi::Unisci(macchina, "firewall.json"));
    auto dati = testo ? ProvaLeggiJson(*testo) : std::nullopt;
    if (!dati || !dati->is_object()) return nullptr;
    return std::make_unique<PolicyFinta>(std::move(*dati));
  }
  std::optional<std::string> EspandiVariabili(std::string_view testo) const override {
    return torvin::EspandiVariabili(testo);
  }
};

}  // namespace

const Sistema& SistemaDelProgramma() {
  static const SistemaPosix sistema;
  return sistema;
}

}  // namespace torvin::FirewallCom
