#pragma once
// The native stand-in registry ($TORVIN_MACCHINA/registro.json) laid out by a test: values are
// added in order, read back as the program left them, and the whole file goes with the test.

#include "engine/base/json.h"
#include "engine/base/unicode.h"
#include "supporto/cartella_prova.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace torvin::prova {

// The keys of the startup entries and of their on/off values.
inline const std::string ChiaveRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline const std::string ChiaveRun32 = "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run";
inline const std::string ApprovatoRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
inline const std::string ApprovatoRun32 = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run32";
inline const std::string ApprovatoCartella =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\StartupFolder";

class RegistroFinto {
 public:
  RegistroFinto() { ::setenv("TORVIN_MACCHINA", macchina.Percorso().c_str(), 1); }
  ~RegistroFinto() { ::unsetenv("TORVIN_MACCHINA"); }
  RegistroFinto(const RegistroFinto&) = delete;
  RegistroFinto& operator=(const RegistroFinto&) = delete;

  // `alveare` "HKCU" or "HKLM"; `tipo` 1 (REG_SZ), 2 (REG_EXPAND_SZ), 3 (REG_BINARY, `dati` as
  // hexadecimal text) or any other number.
  void Valore(const std::string& alveare, const std::string& chiave, const std::string& nome, unsigned tipo,
              const std::string& dati) {
    Json registro = Leggi();
    registro[alveare][chiave].push_back(Json{{"nome", nome}, {"tipo", tipo}, {"dati", dati}});
    ScriviTutto(File(), registro.dump(1));
  }
  // A key that holds nothing.
  void ChiaveVuota(const std::string& alveare, const std::string& chiave) {
    Json registro = Leggi();
    registro[alveare][chiave] = Json::array();
    ScriviTutto(File(), registro.dump(1));
  }
  // The value as stored: {"nome", "tipo", "dati"}, or null.
  Json Dato(const std::string& alveare, const std::string& chiave, const std::string& nome) {
    const Json registro = Leggi();
    if (!registro.contains(alveare) || !registro[alveare].contains(chiave)) return nullptr;
    for (const Json& v : registro[alveare][chiave]) {
      if (v["nome"] == nome) return v;
    }
    return nullptr;
  }

  // Whether the key is there: listed itself, or above a listed one (letter case aside, as Windows).
  bool Chiave(const std::string& alveare, const std::string& chiave) {
    const Json registro = Leggi();
    if (!registro.contains(alveare)) return false;
    for (const auto& [nome, valori] : registro[alveare].items()) {
      if (UgualeIC(nome, chiave) || IniziaConIC(nome, chiave + "\\")) return true;
    }
    return false;
  }

  CartellaProva macchina{"torvin-macchina"};

 private:
  std::string File() const { return macchina.Sotto("registro.json"); }
  Json Leggi() const {
    const auto testo = LeggiTutto(File());
    return testo ? LeggiJson(*testo) : Json::object();
  }
};

}  // namespace torvin::prova
