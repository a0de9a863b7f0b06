#include "engine/lingua.h"

#include "engine/base/ambiente.h"
#include "engine/base/file.h"
#include "engine/base/file_nostri.h"
#include "engine/base/percorsi.h"
#include "engine/registro.h"
#include "engine/testi_tabella.h"
#include "engine/base/unicode.h"

#include <mutex>

namespace torvin {

TabelleTesti::TabelleTesti(const RigaTesto* righe, std::size_t numero) {
  for (std::size_t i = 0; i < numero; ++i) {
    // A key entered twice keeps its last text.
    it_.insert_or_assign(righe[i].chiave, righe[i].it);
    if (righe[i].en) en_.insert_or_assign(righe[i].chiave, righe[i].en);
  }
}

std::string TabelleTesti::Testo(bool inglese, std::string_view chiave) const {
  if (inglese) {
    if (const auto t = en_.find(chiave); t != en_.end()) return t->second;
  }
  if (const auto t = it_.find(chiave); t != it_.end()) return t->second;
  return std::string(chiave);
}

}  // namespace torvin

namespace torvin::Lingua {

namespace {

const TabelleTesti& Tabelle() {
  static const TabelleTesti tabelle(TabellaTesti, NumeroTesti);
  return tabelle;
}

struct Offerta {
  const char* codice;
  const char* nome;
};
constexpr Offerta Offerte[] = {{"it", "Italiano"}, {"en", "English"}};

// Guards the current code and the writing of lingua.txt.
std::mutex blocco;
std::string corrente;  // empty until first worked out
// Set while this thread holds the lock: a text made meanwhile (a refusal of the file layer while
// lingua.txt is read or written) must not ask for the lock again.
thread_local bool dentro = false;
struct Dentro {
  Dentro() { dentro = true; }
  ~Dentro() { dentro = false; }
  Dentro(const Dentro&) = delete;
  Dentro& operator=(const Dentro&) = delete;
};

// The saved choice, else the system's language when offered, else English. The fallback is
// not saved: a later change of the locale still counts.
std::string Scegli() {
  if (const auto testo = File::LeggiProprio(PercorsoFile())) {
    const std::string salvato = MinuscoloInvariante(Rifila(File::SenzaBom(*testo)));
    if (Disponibile(salvato)) return salvato;
  }
  const std::string sistema = DiSistema();
  if (Disponibile(sistema)) return sistema;
  return "en";
}

}  // namespace

std::string PercorsoFile() { return Percorsi::Unisci(Registro::CartellaDati(), "lingua.txt"); }

std::string Corrente() {
  std::lock_guard<std::mutex> tieni(blocco);
  const Dentro qui;
  if (corrente.empty()) corrente = Scegli();
  return corrente;
}

bool Disponibile(std::string_view codice) {
  for (const Offerta& o : Offerte) {
    if (codice == o.codice) return true;
  }
  return false;
}

bool Imposta(std::string_view codice) {
  if (!Disponibile(codice)) return false;
  std::lock_guard<std::mutex> tieni(blocco);
  const Dentro qui;
  corrente.assign(codice);
  if (Registro::PreparaCartellaDati()) File::SostituisciCon(PercorsoFile(), codice);
  return true;
}

Json Elenco() {
  Json lingue = Json::array();
  for (const Offerta& o : Offerte) {
    Json voce = Json::object();
    voce["codice"] = o.codice;
    voce["nome"] = o.nome;
    lingue.push_back(std::move(voce));
  }
  Json elenco = Json::object();
  elenco["lingua"] = Corrente();
  elenco["lingue"] = std::move(lingue);
  return elenco;
}

std::string DiSistema() {
  const std::string nome = Ambiente::Attuale().Locale();
  const std::string lingua = MinuscoloInvariante(std::string_view(nome).substr(0, nome.find('-')));
  // Two characters, not two bytes: a name is UTF-16 on the system.
  return Utf16(lingua).size() == 2 ? lingua : std::string();
}

void DimenticaCorrente() {
  std::lock_guard<std::mutex> tieni(blocco);
  corrente.clear();
}

std::string Testo(std::string_view chiave) { return Tabelle().Testo(Corrente() == "en", chiave); }

std::string Componi(std::string_view modello, const std::vector<std::string>& argomenti) {
  std::string uscita;
  uscita.reserve(modello.size() + 16);
  for (std::size_t i = 0; i < modello.size(); ++i) {
    const char c = modello[i];
    if (c == '{') {
      if (i + 1 < modello.size() && modello[i + 1] == '{') {
        uscita += '{';
        ++i;
        continue;
      }
      std::size_t j = i + 1;
      std::size_t indice = 0;
      bool cifre = false;
      while (j < modello.size() && modello[j] >= '0' && modello[j] <= '9' && indice < 1000000) {
        indice = indice * 10 + static_cast<std::size_t>(modello[j] - '0');
        cifre = true;
        ++j;
      }
      if (!cifre || j >= modello.size() || modello[j] != '}' || indice >= argomenti.size()) {
        return std::string(modello);
      }
      uscita += argomenti[indice];
      i = j;
    } else if (c == '}') {
      if (i + 1 < modello.size() && modello[i + 1] == '}') {
        uscita += '}';
        ++i;
        continue;
      }
      return std::string(modello);
    } else {
      uscita += c;
    }
  }
  return uscita;
}

std::string Formatta(std::string_view chiave, const std::vector<std::string>& argomenti) {
  return Componi(Testo(chiave), argomenti);
}

std::string FormattaSenzaAttesa(std::string_view chiave, const std::vector<std::string>& argomenti) {
  if (!dentro) return Formatta(chiave, argomenti);
  // The language is being worked out or set on this very thread: the one set so far, else Italian.
  return Componi(Tabelle().Testo(corrente == "en", chiave), argomenti);
}

}  // namespace torvin::Lingua
