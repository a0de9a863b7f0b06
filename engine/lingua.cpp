#include "engine/lingua.h"

#include "engine/testi_tabella.h"

#include <map>
#include <mutex>
#include <optional>

namespace torvin::Lingua {

namespace {

struct Tabelle {
  std::map<std::string, std::string, std::less<>> it;
  std::map<std::string, std::string, std::less<>> en;
};

const Tabelle& LeTabelle() {
  static const Tabelle tabelle = [] {
    Tabelle t;
    for (std::size_t i = 0; i < NumeroTesti; ++i) {
      const RigaTesto& r = TabellaTesti[i];
      t.it.emplace(r.chiave, r.it);
      if (r.en) t.en.emplace(r.chiave, r.en);
    }
    return t;
  }();
  return tabelle;
}

std::mutex blocco;
std::string corrente = "it";

std::optional<std::string> Cerca(const std::map<std::string, std::string, std::less<>>& tabella, std::string_view chiave) {
  const auto trovata = tabella.find(chiave);
  if (trovata == tabella.end()) return std::nullopt;
  return trovata->second;
}

}  // namespace

std::string Corrente() {
  std::lock_guard<std::mutex> tieni(blocco);
  return corrente;
}

std::string Testo(std::string_view chiave) {
  const Tabelle& t = LeTabelle();
  if (Corrente() == "en") {
    if (auto testo = Cerca(t.en, chiave)) return *testo;
  }
  if (auto testo = Cerca(t.it, chiave)) return *testo;
  return std::string(chiave);
}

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

}  // namespace torvin::Lingua
