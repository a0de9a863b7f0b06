#include "engine/impostazioni.h"

#include "engine/base/file.h"
#include "engine/base/file_nostri.h"
#include "engine/base/percorsi.h"
#include "engine/registro.h"

#include <mutex>
#include <optional>

namespace torvin::Impostazioni {

namespace {

std::mutex blocco;
std::optional<Valori> cache;

std::string PercorsoFile() { return Percorsi::Unisci(Registro::CartellaDati(), "impostazioni.json"); }

// A value counts when it is an integer literal that fits 32 bits and lies within the key's limits.
std::optional<int> ValoreValido(const Json& valore, const std::pair<int, int>& limiti) {
  const auto v = Intero32(valore);
  if (!v || *v < limiti.first || *v > limiti.second) return std::nullopt;
  return v;
}

void Applica(Valori& valori, const Json& oggetto) {
  if (!oggetto.is_object()) return;
  const auto& limiti = Limiti();
  for (std::size_t i = 0; i < valori.size(); ++i) {
    const auto membro = oggetto.find(valori[i].first);
    if (membro == oggetto.end()) continue;
    if (const auto v = ValoreValido(*membro, limiti[i].second)) valori[i].second = *v;
  }
}

// Indented, CR LF, no line break after the closing brace, no byte-order mark.
std::string TestoFile(const Valori& valori) {
  std::string testo = "{\r\n";
  for (std::size_t i = 0; i < valori.size(); ++i) {
    testo += "  \"" + valori[i].first + "\": " + std::to_string(valori[i].second);
    testo += i + 1 < valori.size() ? ",\r\n" : "\r\n";
  }
  testo += "}";
  return testo;
}

Valori LeggiSottoBlocco() {
  if (cache) return *cache;
  Valori valori = Predefiniti();
  if (const auto testo = File::LeggiProprio(PercorsoFile())) {
    if (const auto json = ProvaLeggiJson(File::SenzaBom(*testo))) Applica(valori, *json);
  }
  cache = valori;
  return valori;
}

Json Oggetto(const Valori& valori) {
  Json oggetto = Json::object();
  for (const auto& [chiave, valore] : valori) oggetto[chiave] = valore;
  return oggetto;
}

}  // namespace

const Valori& Predefiniti() {
  static const Valori predefiniti = {
      {"dup_min_mb", 5},       {"large_min_mb", 200},      {"large_age_days", 180},
      {"cache_age_days", 7},   {"installer_age_days", 60}, {"leftover_age_days", 120},
  };
  return predefiniti;
}

const std::vector<std::pair<std::string, std::pair<int, int>>>& Limiti() {
  static const std::vector<std::pair<std::string, std::pair<int, int>>> limiti = {
      {"dup_min_mb", {1, 1000}},     {"large_min_mb", {50, 10000}},     {"large_age_days", {30, 3650}},
      {"cache_age_days", {0, 90}},   {"installer_age_days", {0, 365}}, {"leftover_age_days", {30, 365}},
  };
  return limiti;
}

int Valore(const Valori& valori, const std::string& chiave) {
  for (const auto& [k, v] : valori) {
    if (k == chiave) return v;
  }
  for (const auto& [k, v] : Predefiniti()) {
    if (k == chiave) return v;
  }
  return 0;
}

Valori Leggi() {
  std::lock_guard<std::mutex> tieni(blocco);
  return LeggiSottoBlocco();
}

Valori Salva(const Json& corpo) {
  Valori valori = Leggi();
  Applica(valori, corpo);
  std::lock_guard<std::mutex> tieni(blocco);
  cache = valori;
  // A file that cannot be written leaves the new values in force for this process only.
  if (Registro::PreparaCartellaDati()) File::SostituisciCon(PercorsoFile(), TestoFile(valori));
  return valori;
}

Valori Ripristina() {
  std::lock_guard<std::mutex> tieni(blocco);
  File::EliminaNostro(PercorsoFile());
  // Even when the file could not be deleted, the defaults hold from now on: reading it back
  // would bring the old values back and the reset would silently undo itself.
  cache = Predefiniti();
  return *cache;
}

Json Descrivi() {
  const Valori valori = Leggi();
  Json limiti = Json::object();
  for (const auto& [chiave, minMax] : Limiti()) limiti[chiave] = Json::array({minMax.first, minMax.second});
  Json descrizione = Json::object();
  descrizione["valori"] = Oggetto(valori);
  descrizione["default"] = Oggetto(Predefiniti());
  descrizione["limiti"] = std::move(limiti);
  return descrizione;
}

std::int64_t SogliaDuplicati() { return static_cast<std::int64_t>(Valore(Leggi(), "dup_min_mb")) << 20; }

std::int64_t SogliaGrandi() { return static_cast<std::int64_t>(Valore(Leggi(), "large_min_mb")) << 20; }

void DimenticaCache() {
  std::lock_guard<std::mutex> tieni(blocco);
  cache.reset();
}

}  // namespace torvin::Impostazioni
