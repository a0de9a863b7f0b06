#pragma once
// The Preferences page's seven Windows settings of the current user, each one DWORD under
// HKEY_CURRENT_USER: read with their current value, changed one at a time, and announced to the
// shell and the running programs after each change.

#include "engine/base/json.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace torvin::Regolazioni {

struct Scelta {
  std::int32_t Valore = 0;
  std::string Nome;
};

struct Regola {
  std::string Id;
  std::string Nome;
  std::string Nota;
  std::string Chiave;  // under HKEY_CURRENT_USER
  std::string Valore;  // the DWORD's name
  std::int32_t Acceso = 0;
  std::int32_t Spento = 0;
  std::int32_t Predefinito = 0;  // assumed when the key or the value is missing
  std::shared_ptr<const std::vector<Scelta>> Scelte;  // a choice; null for a switch
  bool SoloWindows11 = false;

  friend bool operator==(const Regola&, const Regola&) = default;
};
std::ostream& operator<<(std::ostream& uscita, const Regola& r);

struct Lettura {
  bool Leggibile = false;
  std::int32_t Valore = 0;
};

// The seven, in the page's order, with their texts in the current language.
std::vector<Regola> Tutte();
// The running Windows is 11: its real build number (not the one compatibility shims report) is
// above 21999.
bool Windows11();
// Tutte without the Windows 11 ones elsewhere.
std::vector<Regola> Disponibili();
std::vector<Regola> Disponibili(bool windows11);

Lettura Leggi(const Regola& regola);
// {"regole": [{"id", "nome", "nota", "tipo", "opzioni" for a choice}], "valori": {id: value or null}}
Json Stato();
// Sets one tweak from the page's value (`valore` null when the page sent none):
// {"ok": true, "nota"} or {"err"}. The change is announced only when it was written.
Json Applica(std::string_view id, const Json* valore);
// SHChangeNotify, then WM_SETTINGCHANGE for "ImmersiveColorSet" and "Environment".
void Avvisa();

// A stored value as an integer: REG_DWORD as it is, REG_QWORD within 32 bits, a text holding a
// decimal integer; none for anything else.
std::optional<std::int32_t> DaRegistro(std::uint32_t tipo, std::string_view dati);

// ---- the platform ----
namespace Sistema {

inline constexpr std::uint32_t TipoTesto = 1;   // REG_SZ
inline constexpr std::uint32_t TipoDword = 4;   // REG_DWORD
inline constexpr std::uint32_t TipoQword = 11;  // REG_QWORD

enum class Presenza { Manca, Letto, Errore };
struct Dato {
  Presenza Esito = Presenza::Manca;
  std::uint32_t Tipo = 0;
  std::string Byte;  // texts as UTF-8 (REG_EXPAND_SZ already expanded), other types as stored
};
// One value under HKEY_CURRENT_USER\chiave. Manca when the key or the value does not exist.
Dato Leggi(const std::string& chiave, const std::string& nome);

enum class Scrittura { Fatta, SenzaChiave, Fallita };
// Opens the key, creating it and its parents when missing, and writes every name as the REG_DWORD
// `valore`; on Fallita `errore` holds the failure's message.
Scrittura ScriviDword(const std::string& chiave, const std::vector<std::string>& nomi, std::uint32_t valore,
                      std::string& errore);
// The build number of the running Windows; 0 when unknown.
std::uint32_t NumeroBuild();
void Avvisa();

}  // namespace Sistema

}  // namespace torvin::Regolazioni
