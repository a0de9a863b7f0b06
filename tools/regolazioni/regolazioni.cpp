// The tweak list, reading and changing one, over the registry calls of regolazioni_win.cpp (or
// the native stand-in registry).

#include "tools/regolazioni/regolazioni.h"

#include "engine/base/unicode.h"
#include "engine/lingua.h"
#include "engine/rifiuto.h"

#include <limits>

namespace torvin::Regolazioni {

namespace {

// Five of the seven tweaks in Tutte live under this key; the other two name their own keys.
constexpr const char* Avanzate = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";

// Registry values wider than 32 bits, and decimal text outside this range, are refused rather than
// truncated.
bool Dentro32(std::int64_t v) {
  return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

Regola Nuova(const char* id, const char* chiave, const char* valore, std::int32_t acceso, std::int32_t spento,
             std::int32_t predefinito, bool soloWindows11 = false) {
  // The shown name and note come from the language table under "rg.<id>" and "rg.<id>.d". Scelte
  // starts null, which makes the tweak a plain on/off one.
  const std::string k = std::string("rg.") + id;
  return {id, Lingua::Testo(k), Lingua::Testo(k + ".d"), chiave, valore, acceso, spento, predefinito, nullptr,
          soloWindows11};
}

// A JSON value as the page meant it: a string's content, any other value's JSON text. A number
// written with a fraction or an exponent (1.0, 2e0) is none: whatever its value, it is not one of
// the integers a tweak names, and its text would read as one.
std::optional<std::string> TestoDi(const Json* valore) {
  // A null pointer means the request carried no value at all.
  if (!valore || valore->is_number_float()) return std::nullopt;
  return valore->is_string() ? valore->get<std::string>() : TestoJson(*valore);
}

Json Errore(const Rifiuto& rifiuto) { return ErroreJson(rifiuto); }

}  // namespace

std::ostream& operator<<(std::ostream& uscita, const Regola& r) {
  // Every field is printed in a fixed order, with the choices as "[1 name, 2 name]" and the flag
  // as True or False, so a failed comparison shows the whole tweak.
  uscita << "Regola { Id = " << r.Id << ", Nome = " << r.Nome << ", Nota = " << r.Nota << ", Chiave = " << r.Chiave
         << ", Valore = " << r.Valore << ", Acceso = " << r.Acceso << ", Spento = " << r.Spento
         << ", Predefinito = " << r.Predefinito << ", Scelte = ";
  if (r.Scelte) {
    uscita << "[";
    for (std::size_t i = 0; i < r.Scelte->size(); ++i) {
      uscita << (i ? ", " : "") << (*r.Scelte)[i].Valore << " " << (*r.Scelte)[i].Nome;
    }
    uscita << "]";
  }
  return uscita << ", SoloWindows11 = " << (r.SoloWindows11 ? "True" : "False") << " }";
}

std::vector<Regola> Tutte() {
  std::vector<Regola> tutte = {
      Nuova("file_nascosti", Avanzate, "Hidden", 1, 2, 2),
      Nuova("estensioni", Avanzate, "HideFileExt", 0, 1, 1),
      Nuova("percorso_completo", "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\CabinetState", "FullPath", 1,
            0, 0),
      Nuova("file_recenti", Avanzate, "Start_TrackDocs", 1, 0, 1),
      Nuova("barra_centro", Avanzate, "TaskbarAl", 1, 0, 1, true),
      Nuova("tema_scuro", "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", "AppsUseLightTheme", 0,
            1, 1),
      Nuova("apri_esplora", Avanzate, "LaunchTo", 1, 1, 2),
  };
  // back() relies on apri_esplora being the last entry. For a choice tweak, Stato and Applica use
  // the stored number itself, never Acceso or Spento.
  tutte.back().Scelte = std::make_shared<const std::vector<Scelta>>(std::vector<Scelta>{
      {1, Lingua::Testo("rg.o.questopc")}, {2, Lingua::Testo("rg.o.rapido")}, {3, Lingua::Testo("rg.o.download")}});
  return tutte;
}

// Windows 11 builds start at 22000, so any build number above 21999 counts as Windows 11.
bool Windows11() { return Sistema::NumeroBuild() > 21999; }

std::vector<Regola> Disponibili() { return Disponibili(Windows11()); }

std::vector<Regola> Disponibili(bool windows11) {
  std::vector<Regola> elenco;
  // The order of Tutte is kept, and tweaks marked SoloWindows11 are dropped when windows11 is
  // false.
  for (Regola& r : Tutte()) {
    if (windows11 || !r.SoloWindows11) elenco.push_back(std::move(r));
  }
  return elenco;
}

std::optional<std::int32_t> DaRegistro(std::uint32_t tipo, std::string_view dati) {
  // Bytes are assembled little-endian. The DWORD bytes 01 00 00 00 give 1, and FF FF FF FF give -1
  // after the signed cast.
  const auto byte = [&](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(dati[i])); };
  if (tipo == Sistema::TipoDword && dati.size() == 4) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24));
  }
  // A QWORD is accepted only when its signed value fits 32 bits; 2^32 gives none.
  if (tipo == Sistema::TipoQword && dati.size() == 8) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < 8; ++i) v |= byte(i) << (8 * i);
    const auto firmato = static_cast<std::int64_t>(v);
    if (Dentro32(firmato)) return static_cast<std::int32_t>(firmato);
    return std::nullopt;
  }
  // String data is read as decimal text, so "2" reads as 2. Any other type, or a DWORD or QWORD of
  // the wrong size, gives none.
  if (tipo == Sistema::TipoTesto) {
    const auto v = InteroDecimale(dati);
    if (v && Dentro32(*v)) return static_cast<std::int32_t>(*v);
  }
  return std::nullopt;
}

Lettura Leggi(const Regola& regola) {
  const Sistema::Dato dato = Sistema::Leggi(regola.Chiave, regola.Valore);
  // An absent value reads as the tweak's default, which is why it counts as readable.
  if (dato.Esito == Sistema::Presenza::Manca) return {true, regola.Predefinito};
  if (dato.Esito == Sistema::Presenza::Errore) return {false, 0};
  const auto v = DaRegistro(dato.Tipo, dato.Byte);
  // Data that cannot be turned into a number is reported as unreadable, the same as a read error.
  return v ? Lettura{true, *v} : Lettura{false, 0};
}

Json Stato() {
  Json regole = Json::array();
  Json valori = Json::object();
  for (const Regola& r : Disponibili()) {
    // Each available tweak is described in "regole" and read into "valori" under its id.
    Json voce = {{"id", r.Id}, {"nome", r.Nome}, {"nota", r.Nota}, {"tipo", r.Scelte ? "scelta" : "bool"}};
    if (r.Scelte) {
      Json opzioni = Json::array();
      for (const Scelta& s : *r.Scelte) opzioni.push_back({{"valore", s.Valore}, {"nome", s.Nome}});
      voce["opzioni"] = std::move(opzioni);
    }
    regole.push_back(std::move(voce));
    const Lettura letto = Leggi(r);
    if (!letto.Leggibile) {
      // Null tells the page that the value could not be read.
      valori[r.Id] = nullptr;
    } else if (r.Scelte) {
      valori[r.Id] = letto.Valore;
    } else {
      // An on/off tweak reports true only for exactly its Acceso value. For file_nascosti,
      // Hidden=1 is true, while 2 or any other number is false.
      valori[r.Id] = letto.Valore == r.Acceso;
    }
  }
  Json stato = Json::object();
  stato["regole"] = std::move(regole);
  stato["valori"] = std::move(valori);
  return stato;
}

Json Applica(std::string_view id, const Json* valore) {
  std::optional<Regola> regola;
  // Only tweaks available on this system are searched, so a Windows 11-only id is unknown
  // elsewhere.
  for (Regola& r : Disponibili()) {
    if (r.Id == id) regola = std::move(r);
  }
  if (!regola) return Errore(Rifiuto("regolazioni.sconosciuta"));

  std::int32_t v = 0;
  const std::optional<std::string> testo = TestoDi(valore);
  if (regola->Scelte) {
    // The value must parse as a decimal integer equal to one of the choices. "2" or 2 picks the
    // second choice, while 2.0, "x" or a missing value is refused.
    const auto numero = testo ? InteroDecimale(*testo) : std::nullopt;
    bool ammesso = false;
    for (const Scelta& s : *regola->Scelte) ammesso = ammesso || (numero && s.Valore == *numero);
    if (!ammesso) return Errore(Rifiuto("regolazioni.valore"));
    // numero surely holds a value here, since ammesso can only become true when it does.
    v = static_cast<std::int32_t>(*numero);
  } else {
    // A JSON boolean is taken as it is. Otherwise only the text "true" or "1" switches the tweak
    // on, so false, 0, null or a missing value switch it off.
    const bool acceso = valore && valore->is_boolean() ? valore->get<bool>() : (testo == "true" || testo == "1");
    v = acceso ? regola->Acceso : regola->Spento;
  }

  std::vector<std::string> nomi = {regola->Valore};
  // Windows keeps the theme of its own surfaces in a second value beside the apps' one.
  if (regola->Id == "tema_scuro") nomi.emplace_back("SystemUsesLightTheme");
  std::string errore;
  // All names go to one ScriviDword call with the same value. The error text that call fills
  // becomes both the refusal's detail and its argument.
  switch (Sistema::ScriviDword(regola->Chiave, nomi, static_cast<std::uint32_t>(v), errore)) {
    case Sistema::Scrittura::SenzaChiave: return Errore(Rifiuto("regolazioni.chiave"));
    case Sistema::Scrittura::Fallita: return Errore(Rifiuto("regolazioni.sistema", errore, {errore}));
    case Sistema::Scrittura::Fatta: break;
  }
  // The system is notified only after a successful write. The reply's "nota" comes from the
  // language table under "rg.nota".
  Avvisa();
  Json esito = Json::object();
  esito["ok"] = true;
  esito["nota"] = Lingua::Testo("rg.nota");
  return esito;
}

void Avvisa() { Sistema::Avvisa(); }

}  // namespace torvin::Regolazioni
