// The two battery readings and the WMI arithmetic, over the platform calls of batteria_win.cpp
// (or the native stand-in).

#include "tools/batteria/batteria.h"

#include "engine/base/unicode.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>

namespace torvin::Batteria {

namespace {

// BatteryFlag bit 128 means no system battery and bit 8 means charging. A lifetime of all ones
// means unknown.
constexpr std::uint8_t SenzaBatteria = 128;
constexpr std::uint8_t InCarica = 8;
constexpr std::uint32_t DurataIgnota = 0xFFFFFFFF;

// Absent when there is no reading, the no-battery bit is set, or the percentage is 255. For
// example, flag 136 (128|8) counts as absent even though the charging bit is on.
bool Presente(const std::optional<Alimentazione>& s) {
  return s && !(s->BatteryFlag & SenzaBatteria) && s->BatteryLifePercent != 255;
}

// A lifetime of 0 is also treated as unknown, so no minutes are reported.
bool DurataNota(const Alimentazione& s) { return s.BatteryLifeTime != 0 && s.BatteryLifeTime != DurataIgnota; }

Json Assente() { return Json{{"presente", false}}; }

}  // namespace

Json VivaDa(const std::optional<Alimentazione>& stato) {
  if (!Presente(stato)) return Assente();
  const Alimentazione& s = *stato;
  Json viva = Json::object();
  viva["presente"] = true;
  viva["carica"] = static_cast<int>(s.BatteryLifePercent);
  // Only 1 counts as plugged in; 0 and the unknown value 255 both give false.
  viva["collegato"] = s.ACLineStatus == 1;
  viva["in_carica"] = (s.BatteryFlag & InCarica) != 0;
  if (DurataNota(s)) viva["minuti"] = s.BatteryLifeTime / 60;
  // Values above 1 are not reported at all.
  if (s.SystemStatusFlag <= 1) viva["risparmio_attivo"] = s.SystemStatusFlag == 1;
  return viva;
}

Json SchedaDa(const std::optional<Alimentazione>& stato, const std::function<std::string()>& wmi) {
  if (!Presente(stato)) return Assente();
  const Alimentazione& s = *stato;
  Json scheda = Json::object();
  scheda["presente"] = true;
  scheda["percento"] = static_cast<int>(s.BatteryLifePercent);
  scheda["collegato"] = s.ACLineStatus == 1;
  scheda["inCarica"] = (s.BatteryFlag & InCarica) != 0;
  // Windows does not report the power each program uses; the page says so.
  scheda["consumo"] = false;
  if (DurataNota(s)) {
    const std::uint32_t minuti = s.BatteryLifeTime / 60;
    const std::uint32_t resto = minuti % 60;
    scheda["minuti"] = minuti;
    // A lifetime of 7500 s gives 125 minutes, which becomes "2:05"; minutes below 10 are
    // zero-padded.
    scheda["tempo"] = std::to_string(minuti / 60) + ":" + (resto < 10 ? "0" : "") + std::to_string(resto);
  }
  if (s.SystemStatusFlag <= 1) scheda["risparmio_attivo"] = s.SystemStatusFlag == 1;
  // wmi is called only after a battery is found, so a machine without one never starts the query.
  AggiungiWmi(scheda, wmi());
  return scheda;
}

void AggiungiWmi(Json& scheda, std::string_view uscita) {
  std::map<std::string, std::string> valori;
  while (!uscita.empty()) {
    const auto a = uscita.find('\n');
    const std::string_view riga = uscita.substr(0, a);
    uscita = a == std::string_view::npos ? std::string_view() : uscita.substr(a + 1);
    const auto uguale = riga.find('=');
    if (uguale == std::string_view::npos || uguale == 0) continue;
    // Keys and values are trimmed. On a repeated key the last line wins, and lines with no '=' or
    // an empty key are skipped.
    valori[Rifila(riga.substr(0, uguale))] = Rifila(riga.substr(uguale + 1));
  }
  const auto num = [&](const char* chiave) -> std::int64_t {
    const auto trovato = valori.find(chiave);
    // A missing or unparsable value gives -1, which none of the positive checks below accepts.
    return trovato == valori.end() ? -1 : InteroDecimale(trovato->second).value_or(-1);
  };

  const std::int64_t v = num("tensione");
  // Millivolts to volts: 12100 becomes 12.1.
  if (v > 0) scheda["tensione"] = static_cast<double>(v) / 1000.0;
  const std::int64_t carica = num("carica"), scarica = num("scarica");
  if (carica == 0 && scarica == 0) {
    scheda["potenza"] = 0.0;
    scheda["corrente"] = 0.0;
    scheda["corrente_ma"] = 0.0;
  } else if (carica > 0 || scarica > 0) {
    // Signed: positive while charging, negative while discharging.
    const double p = carica > 0 ? static_cast<double>(carica) : -static_cast<double>(scarica);
    scheda["potenza"] = std::abs(p) / 1000.0;
    // Discharging at 15000 with a voltage of 12000 gives p = -15000, potenza 15.0 and corrente
    // -1250. With no voltage, corrente falls back to p itself.
    scheda["corrente"] = v > 0 ? p / (static_cast<double>(v) / 1000.0) : p;
    scheda["corrente_ma"] = v > 0 ? p * 1000.0 / static_cast<double>(v) : 0.0;
  }
  const std::int64_t cicli = num("cicli");
  if (cicli > 0) scheda["cicli"] = cicli;
  const std::int64_t progetto = num("progetto"), piena = num("piena");
  if (progetto > 0 && piena > 0) {
    // Halves to even (nearbyint in the default rounding mode), then held within 32 bits.
    const double quota = std::nearbyint(static_cast<double>(piena) * 100.0 / static_cast<double>(progetto));
    scheda["capacita"] = quota >= 2147483647.0 ? std::numeric_limits<std::int32_t>::max() : static_cast<std::int32_t>(quota);
  }
  if (const auto nome = valori.find("nome"); nome != valori.end() && !nome->second.empty()) scheda["nome"] = nome->second;
}

Json Viva() { return VivaDa(StatoAlimentazione()); }

Json Scheda() { return SchedaDa(StatoAlimentazione(), TestoWmi); }

// Adds only the WMI keys to a card that already exists, without reading the power status again.
void DatiWmi(Json& scheda) { AggiungiWmi(scheda, TestoWmi()); }

}  // namespace torvin::Batteria
