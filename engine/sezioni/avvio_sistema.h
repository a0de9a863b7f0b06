#pragma once
// What the startup section asks of the registry and the shell: the 64-bit view of a key's values,
// one value, one binary write, the two Startup folders. Windows answers from its registry; the
// native build from a stand-in registry file, $TORVIN_MACCHINA/registro.json.

#include "engine/sezioni/avvio.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvin::Avvio::Sistema {

inline constexpr std::uint32_t TipoTesto = 1;         // REG_SZ
inline constexpr std::uint32_t TipoTestoEspanso = 2;  // REG_EXPAND_SZ
inline constexpr std::uint32_t TipoBinario = 3;       // REG_BINARY

struct Valore {
  std::string Nome;
  std::uint32_t Tipo = 0;
  // The two text types: the text up to its first NUL, REG_EXPAND_SZ with its variables expanded.
  // Other types: the bytes as stored.
  std::string Dati;
};

// The values of a key in the order the registry lists them; nothing when the key is missing.
// A failure midway ends the list quietly.
std::vector<Valore> Valori(Alveare alveare, const std::string& chiave);
// One value; none when it or its key is missing or cannot be read.
std::optional<Valore> Leggi(Alveare alveare, const std::string& chiave, const std::string& nome);
// One value exactly as stored, so that it can be put back as it was: its type and its bytes,
// nothing expanded or cut (texts as UTF-16LE, as Windows keeps them). None when it or its key is
// missing; throws when it cannot be read.
std::optional<Valore> LeggiEsatto(Alveare alveare, const std::string& chiave, const std::string& nome);
// Creates the key when missing and sets the value as REG_BINARY; false on failure.
bool ScriviBinario(Alveare alveare, const std::string& chiave, const std::string& nome, std::string_view byte);
// The same for a value of any type (REG_DWORD for the tweaks, or what LeggiEsatto gave), bytes as
// stored.
bool ScriviValore(Alveare alveare, const std::string& chiave, const std::string& nome, std::uint32_t tipo,
                  std::string_view byte);
// The self-test's own entry: creates the key when missing and sets a REG_SZ value; false on failure.
bool ScriviTesto(Alveare alveare, const std::string& chiave, const std::string& nome, const std::string& testo);
// Deletes a value; true when it is gone afterwards (also when it or its key never existed).
bool Elimina(Alveare alveare, const std::string& chiave, const std::string& nome);
// Whether the key is there; true also when that cannot be told, so that a caller never takes a
// key it cannot see for one it made.
bool EsisteChiave(Alveare alveare, const std::string& chiave);
enum class ChiaveTolta {
  Si,         // gone afterwards, or never there
  Piena,      // it holds a value or a key: left as it is
  Rifiutata,  // the system said no
};
// Deletes the key only while it holds nothing.
ChiaveTolta EliminaChiaveVuota(Alveare alveare, const std::string& chiave);
// The Startup folder of the current user, or of all users; empty when unknown.
std::string CartellaEsecuzione(Alveare alveare);

}  // namespace torvin::Avvio::Sistema
