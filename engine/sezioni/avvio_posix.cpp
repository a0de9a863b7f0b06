// The native build's stand-in registry: the file $TORVIN_MACCHINA/registro.json, laid out as
//   {"HKCU": {"KEY\\PATH": [{"nome": "...", "tipo": 1, "dati": "..."}, ...]}, "HKLM": {...}}
// with keys and value names matched ignoring case, as Windows does, and binary data written as
// hexadecimal text. The Startup folders lie where the stand-in environment puts the profile's
// roaming data and ProgramData.

#include "engine/sezioni/avvio_sistema.h"

#include "engine/base/ambiente.h"
#include "engine/base/file.h"
#include "engine/base/json.h"
#include "engine/base/percorsi.h"
#include "engine/base/sha256.h"
#include "engine/base/unicode.h"
#include "engine/base/variabili.h"

#include <algorithm>
#include <cstdlib>

namespace torvin::Avvio::Sistema {

namespace {

// When TORVIN_MACCHINA is unset or empty, reads see an empty registry and Scrivi returns false.
std::string File() {
  const char* macchina = std::getenv("TORVIN_MACCHINA");
  return macchina && *macchina ? Percorsi::Unisci(macchina, "registro.json") : std::string();
}

// The file is read anew on every call, and nothing is cached. A missing or unreadable file, or one
// that is not a JSON object, reads as an empty registry.
Json Registro() {
  const std::string file = File();
  if (file.empty()) return Json::object();
  const auto testo = torvin::File::Leggi(file);
  auto letto = testo ? ProvaLeggiJson(*testo) : std::nullopt;
  return letto && letto->is_object() ? std::move(*letto) : Json::object();
}

const char* Nome(Alveare alveare) { return alveare == Alveare::Utente ? "HKCU" : "HKLM"; }

// Key names match ignoring case. The first matching key whose values form an array is used; a
// match that is not an array is passed over.
Json* Chiave(Json& registro, Alveare alveare, std::string_view chiave) {
  auto alveo = registro.find(Nome(alveare));
  if (alveo == registro.end() || !alveo->is_object()) return nullptr;
  for (auto& [nome, valori] : alveo->items()) {
    if (UgualeIC(nome, chiave) && valori.is_array()) return &valori;
  }
  return nullptr;
}

// Each pair of characters becomes one byte, and a trailing odd character is dropped. Example:
// "0aFF" gives 0x0A, 0xFF.
std::string DaEsadecimale(std::string_view testo) {
  std::string byte;
  const auto cifra = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (std::size_t i = 0; i + 1 < testo.size(); i += 2) {
    byte.push_back(static_cast<char>(cifra(testo[i]) * 16 + cifra(testo[i + 1])));
  }
  return byte;
}

// A text is cut at its first NUL. An expanded text has its variables expanded, keeping the raw
// text when expansion gives nothing. Any other type is decoded from hex. Missing members read as
// empty text and type 0.
Valore DaJson(const Json& v) {
  Valore valore;
  valore.Nome = MembroTesto(v, "nome").value_or("");
  valore.Tipo = v.value("tipo", 0u);
  const std::string dati = MembroTesto(v, "dati").value_or("");
  valore.Dati = valore.Tipo == TipoTestoEspanso ? EspandiVariabili(dati).value_or(dati)
                : valore.Tipo == TipoTesto      ? dati.substr(0, dati.find('\0'))
                                                : DaEsadecimale(dati);
  return valore;
}

}  // namespace

std::vector<Valore> Valori(Alveare alveare, const std::string& chiave) {
  Json registro = Registro();
  std::vector<Valore> valori;
  if (const Json* k = Chiave(registro, alveare, chiave)) {
    for (const Json& v : *k) valori.push_back(DaJson(v));
  }
  return valori;
}

std::optional<Valore> Leggi(Alveare alveare, const std::string& chiave, const std::string& nome) {
  // The whole key is read and the first value whose name matches ignoring case is returned.
  for (Valore& v : Valori(alveare, chiave)) {
    if (UgualeIC(v.Nome, nome)) return std::move(v);
  }
  return std::nullopt;
}

// Unlike Leggi, this gives the bytes the registry stores: texts are neither expanded nor cut, and
// come back as UTF-16LE. Example: "ab" becomes 61 00 62 00 00 00. Nome is the requested spelling,
// not the stored one.
std::optional<Valore> LeggiEsatto(Alveare alveare, const std::string& chiave, const std::string& nome) {
  Json registro = Registro();
  const Json* k = Chiave(registro, alveare, chiave);
  if (!k) return std::nullopt;
  for (const Json& v : *k) {
    if (!UgualeIC(MembroTesto(v, "nome").value_or(""), nome)) continue;
    Valore valore{nome, v.value("tipo", 0u), MembroTesto(v, "dati").value_or("")};
    if (valore.Tipo == TipoTesto || valore.Tipo == TipoTestoEspanso) {
      // As Windows keeps a text: UTF-16LE with its closing NUL.
      const std::u16string largo = Utf16(valore.Dati) + u'\0';
      valore.Dati.clear();
      for (const char16_t c : largo) {
        valore.Dati.push_back(static_cast<char>(c & 0xFF));
        valore.Dati.push_back(static_cast<char>(c >> 8));
      }
    } else {
      valore.Dati = DaEsadecimale(valore.Dati);
    }
    return valore;
  }
  return std::nullopt;
}

namespace {

// Whether a key lies below `chiave`.
bool HaSottochiavi(const Json& registro, Alveare alveare, std::string_view chiave) {
  // This is a prefix match on "chiave\" ignoring case, so "A\B" finds "a\b\c" but not "A\BC".
  const auto alveo = registro.find(Nome(alveare));
  if (alveo == registro.end() || !alveo->is_object()) return false;
  const std::string sotto = std::string(chiave) + "\\";
  for (const auto& [nome, valori] : alveo->items()) {
    if (IniziaConIC(nome, sotto)) return true;
  }
  return false;
}

// Lists every key above `chiave` as a key of its own: a key a test laid out stands for its parents
// too, and as in the registry they stay when it goes.
void ElencaSopra(Json& registro, Alveare alveare, const std::string& chiave) {
  // For "A\B\C" it adds "A" and "A\B" as empty keys when they are absent. The key itself is not
  // added here.
  for (std::size_t fine = chiave.find('\\'); fine != std::string::npos; fine = chiave.find('\\', fine + 1)) {
    const std::string sopra = chiave.substr(0, fine);
    if (!Chiave(registro, alveare, sopra)) registro[Nome(alveare)][sopra] = Json::array();
  }
}

// Replaces the value of that name (ignoring case), or adds it at the end of its key, made as the
// registry makes one: with every missing key above it.
bool Scrivi(Alveare alveare, const std::string& chiave, const std::string& nome, std::uint32_t tipo,
            const std::string& dati) {
  const std::string file = File();
  if (file.empty()) return false;
  Json registro = Registro();
  ElencaSopra(registro, alveare, chiave);
  Json* valori = Chiave(registro, alveare, chiave);
  // The key itself is created empty when absent, after its parents.
  if (!valori) valori = &(registro[Nome(alveare)][chiave] = Json::array());
  Json nuovo = {{"nome", nome}, {"tipo", tipo}, {"dati", dati}};
  // A replaced value keeps its place in the key but takes the new spelling of the name.
  const auto stesso = std::find_if(valori->begin(), valori->end(),
                                   [&](const Json& v) { return UgualeIC(MembroTesto(v, "nome").value_or(""), nome); });
  if (stesso != valori->end()) {
    *stesso = std::move(nuovo);
  } else {
    valori->push_back(std::move(nuovo));
  }
  // The whole registry is rewritten on every write, with one-space indentation.
  return torvin::File::Scrivi(file, registro.dump(1));
}

}  // namespace

bool ScriviValore(Alveare alveare, const std::string& chiave, const std::string& nome, std::uint32_t tipo,
                  std::string_view byte) {
  if (tipo == TipoTesto || tipo == TipoTestoEspanso) {
    // The stand-in keeps texts as text: the UTF-16LE bytes back to UTF-8, without the closing NUL.
    std::u16string largo;
    // Bytes are read as little-endian UTF-16 pairs and an odd final byte is ignored. Every
    // trailing NUL is then stripped, so LeggiEsatto's output stores back as the same text.
    for (std::size_t i = 0; i + 1 < byte.size(); i += 2) {
      largo.push_back(static_cast<char16_t>(static_cast<unsigned char>(byte[i]) | static_cast<unsigned char>(byte[i + 1]) << 8));
    }
    while (!largo.empty() && largo.back() == u'\0') largo.pop_back();
    return Scrivi(alveare, chiave, nome, tipo, Utf8(largo));
  }
  // Binary data is kept as uppercase hex, which DaEsadecimale reads back.
  return Scrivi(alveare, chiave, nome, tipo,
                Maiuscolo(Esadecimale(reinterpret_cast<const unsigned char*>(byte.data()), byte.size())));
}

bool ScriviBinario(Alveare alveare, const std::string& chiave, const std::string& nome, std::string_view byte) {
  return ScriviValore(alveare, chiave, nome, TipoBinario, byte);
}

bool ScriviTesto(Alveare alveare, const std::string& chiave, const std::string& nome, const std::string& testo) {
  // ScriviTesto takes UTF-8 text as it is, while ScriviValore expects the registry's UTF-16LE
  // bytes for texts.
  return Scrivi(alveare, chiave, nome, TipoTesto, testo);
}

// A missing key counts as success. Every value matching ignoring case is removed, not just the
// first, and the file is rewritten only when something was removed.
bool Elimina(Alveare alveare, const std::string& chiave, const std::string& nome) {
  Json registro = Registro();
  Json* valori = Chiave(registro, alveare, chiave);
  if (!valori) return true;
  const auto prima = valori->size();
  for (auto v = valori->begin(); v != valori->end();) {
    v = UgualeIC(MembroTesto(*v, "nome").value_or(""), nome) ? valori->erase(v) : v + 1;
  }
  return valori->size() == prima || torvin::File::Scrivi(File(), registro.dump(1));
}

bool EsisteChiave(Alveare alveare, const std::string& chiave) {
  Json registro = Registro();
  // A key exists when it is listed itself or when any key lies below it, just as ElencaSopra
  // treats parents.
  return Chiave(registro, alveare, chiave) != nullptr || HaSottochiavi(registro, alveare, chiave);
}

// Remaining subkeys or values give Piena, and a missing key counts as removed. ElencaSopra runs
// first so the parents stay listed once the key goes, and only the first key matching ignoring
// case is erased.
ChiaveTolta EliminaChiaveVuota(Alveare alveare, const std::string& chiave) {
  Json registro = Registro();
  if (HaSottochiavi(registro, alveare, chiave)) return ChiaveTolta::Piena;
  const Json* valori = Chiave(registro, alveare, chiave);
  if (!valori) return ChiaveTolta::Si;
  if (!valori->empty()) return ChiaveTolta::Piena;
  ElencaSopra(registro, alveare, chiave);
  Json& alveo = registro[Nome(alveare)];
  for (auto k = alveo.begin(); k != alveo.end(); ++k) {
    if (UgualeIC(k.key(), chiave)) {
      alveo.erase(k);
      break;
    }
  }
  return torvin::File::Scrivi(File(), registro.dump(1)) ? ChiaveTolta::Si : ChiaveTolta::Rifiutata;
}

std::string CartellaEsecuzione(Alveare alveare) {
  const Ambiente& ambiente = Ambiente::Attuale();
  // An unknown base gives an empty path, which LeggiCartella treats as no folder.
  const std::string base =
      ambiente.Cartella(alveare == Alveare::Utente ? CartellaNota::DatiRoaming : CartellaNota::DatiProgrammi);
  if (base.empty()) return {};
  std::string cartella = base;
  for (const char* parte : {"Microsoft", "Windows", "Start Menu", "Programs", "Startup"}) {
    cartella = Percorsi::Unisci(cartella, parte);
  }
  return cartella;
}

}  // namespace torvin::Avvio::Sistema
