// The native build keeps the tweaks in the stand-in registry that the startup section reads
// ($TORVIN_MACCHINA/registro.json); its build number is the one the stand-in's HKLM says, as
// Windows keeps it under CurrentVersion. Nothing is broadcast.

#include "tools/regolazioni/regolazioni.h"

#include "engine/base/unicode.h"
#include "engine/sezioni/avvio_sistema.h"

namespace torvin::Regolazioni::Sistema {

using Avvio::Alveare;

Dato Leggi(const std::string& chiave, const std::string& nome) {
  const auto valore = Avvio::Sistema::Leggi(Alveare::Utente, chiave, nome);
  if (!valore) return {Presenza::Manca, 0, {}};
  const bool testo = valore->Tipo == Avvio::Sistema::TipoTesto || valore->Tipo == Avvio::Sistema::TipoTestoEspanso;
  return {Presenza::Letto, testo ? TipoTesto : valore->Tipo, valore->Dati};
}

Scrittura ScriviDword(const std::string& chiave, const std::vector<std::string>& nomi, std::uint32_t valore,
                      std::string& errore) {
  const char byte[4] = {static_cast<char>(valore), static_cast<char>(valore >> 8), static_cast<char>(valore >> 16),
                        static_cast<char>(valore >> 24)};
  for (const std::string& nome : nomi) {
    if (!Avvio::Sistema::ScriviValore(Alveare::Utente, chiave, nome, TipoDword, std::string_view(byte, 4))) {
      errore = "il registro di prova non si può scrivere: " + nome;
      return Scrittura::Fallita;
    }
  }
  return Scrittura::Fatta;
}

std::uint32_t NumeroBuild() {
  const auto valore = Avvio::Sistema::Leggi(Alveare::Macchina, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                                            "CurrentBuildNumber");
  const auto numero = valore ? InteroDecimale(valore->Dati) : std::nullopt;
  return numero && *numero > 0 && *numero <= 0xFFFFFFFF ? static_cast<std::uint32_t>(*numero) : 0;
}

void Avvisa() {}

}  // namespace torvin::Regolazioni::Sistema
