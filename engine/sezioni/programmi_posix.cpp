// The native build's installed programs: a snapshot in "programmi.json" on the stand-in machine
// ($TORVIN_MACCHINA), read afresh on every question, so that a test or a recording can install
// and remove programs by rewriting it:
//
//   {"viste": {"HKLM": {entry: {value: text or integer, ...}}, "HKLM32": {...}, "HKCU": {...}},
//    "pacchetti": [{"famiglia", "nome", "editore", "versione", "cartella",
//                   "framework", "risorsa", "sistema"}]}
//
// A text is a REG_SZ, an integer a REG_DWORD, anything else a value of another type. Without the
// file there are no Uninstall keys and no packages.

#include "engine/sezioni/programmi.h"

#include "engine/base/file.h"
#include "engine/base/json.h"
#include "engine/base/percorsi.h"

#include <cstdlib>

namespace torvin::Programmi {

namespace {

const char* NomeVista(Vista vista) {
  switch (vista) {
    case Vista::Macchina64: return "HKLM";
    case Vista::Macchina32: return "HKLM32";
    case Vista::Utente: return "HKCU";
  }
  return "";
}

// The snapshot, or null without one. A file that is not JSON throws, as a registry that cannot
// be read does.
Json Istantanea() {
  const char* macchina = std::getenv("TORVIN_MACCHINA");
  if (!macchina) return nullptr;
  const auto testo = File::Leggi(Percorsi::Unisci(macchina, "programmi.json"));
  return testo ? LeggiJson(File::SenzaBom(*testo)) : Json(nullptr);
}

const Json* Membro(const Json& oggetto, std::string_view chiave) {
  if (!oggetto.is_object()) return nullptr;
  const auto trovato = oggetto.find(chiave);
  return trovato != oggetto.end() ? &*trovato : nullptr;
}

const Json* Chiave(const Json& istantanea, Vista vista) {
  const Json* viste = Membro(istantanea, "viste");
  return viste ? Membro(*viste, NomeVista(vista)) : nullptr;
}

std::string TestoDi(const Json& pacchetto, std::string_view chiave) { return MembroTesto(pacchetto, chiave).value_or(""); }

class SistemaFinto final : public Sistema {
 public:
  std::optional<std::vector<std::string>> Voci(Vista vista) const override {
    const Json istantanea = Istantanea();
    const Json* chiave = Chiave(istantanea, vista);
    if (!chiave || !chiave->is_object()) return std::nullopt;
    std::vector<std::string> voci;
    for (const auto& [nome, valori] : chiave->items()) voci.push_back(nome);
    return voci;
  }

  std::optional<Valori> Leggi(Vista vista, const std::string& voce) const override {
    const Json istantanea = Istantanea();
    const Json* chiave = Chiave(istantanea, vista);
    const Json* valori = chiave ? Membro(*chiave, voce) : nullptr;
    if (!valori || !valori->is_object()) return std::nullopt;
    Valori letti;
    for (const auto& [nome, valore] : valori->items()) {
      Valore v;
      if (valore.is_string()) {
        v.Tipo = Valore::Genere::Testo;
        v.Testo = valore.get<std::string>();
      } else if (const auto intero = Intero32(valore)) {
        v.Tipo = Valore::Genere::Intero;
        v.Intero = *intero;
      }
      letti[nome] = std::move(v);
    }
    return letti;
  }

  std::vector<Pacchetto> Pacchetti() const override {
    const Json istantanea = Istantanea();
    const Json* pacchetti = Membro(istantanea, "pacchetti");
    std::vector<Pacchetto> elenco;
    if (!pacchetti || !pacchetti->is_array()) return elenco;
    for (const Json& p : *pacchetti) {
      elenco.push_back({TestoDi(p, "famiglia"), TestoDi(p, "nome"), TestoDi(p, "editore"), TestoDi(p, "versione"),
                        TestoDi(p, "cartella"), MembroSiNo(p, "framework"), MembroSiNo(p, "risorsa"),
                        MembroSiNo(p, "sistema")});
    }
    return elenco;
  }

  bool HaPacchetto(const std::string& famiglia) const override {
    for (const Pacchetto& p : Pacchetti()) {
      if (p.Famiglia == famiglia) return true;
    }
    return false;
  }

  // A share is plain from its name; no drive of the stand-in machine is remote.
  bool DiRete(const std::string& percorso) const override { return Percorsi::Remoto(percorso); }
};

}  // namespace

const Sistema& SistemaDelProgramma() {
  static const SistemaFinto sistema;
  return sistema;
}

}  // namespace torvin::Programmi
