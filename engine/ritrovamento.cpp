#include "engine/ritrovamento.h"

#include "engine/base/unicode.h"

#include <algorithm>
#include <cmath>

namespace torvin {

bool operator==(const Voce& a, const Voce& b) {
  const bool stessaOra =
      a.Modificato == b.Modificato || (std::isnan(a.Modificato) && std::isnan(b.Modificato));
  return a.Percorso == b.Percorso && a.Peso == b.Peso && stessaOra;
}

Ritrovamento::Ritrovamento(std::string id, std::string nome, std::string modo, std::string nota)
    : Id(std::move(id)), Nome(std::move(nome)), Modo(std::move(modo)), Nota(std::move(nota)) {}

std::int64_t Spreco(const Gruppo& gruppo) {
  const auto copie = static_cast<std::int64_t>(gruppo.Percorsi.size());
  return copie > 0 ? gruppo.Peso * (copie - 1) : 0;
}

std::int64_t Ritrovamento::SommaDistinta(const std::vector<std::pair<std::string, std::int64_t>>& coppie) {
  struct Chiave {
    std::string testo;
    std::int64_t peso;
  };
  std::vector<Chiave> chiavi;
  chiavi.reserve(coppie.size());
  for (const auto& [percorso, peso] : coppie) {
    std::string_view p = percorso;
    while (!p.empty() && (p.back() == '/' || p.back() == '\\')) p.remove_suffix(1);
    chiavi.push_back({MinuscoloInvariante(p), peso});
  }
  std::stable_sort(chiavi.begin(), chiavi.end(),
                   [](const Chiave& a, const Chiave& b) { return ConfrontaOrdinale(a.testo, b.testo) < 0; });

  // A key is compared only with the last counted one: a folder's contents sort right after it.
  std::int64_t totale = 0;
  const std::string* ultima = nullptr;
  for (const auto& c : chiavi) {
    if (c.testo.empty()) {
      totale += c.peso;
      continue;
    }
    const bool dentro = ultima != nullptr &&
                        (c.testo == *ultima || c.testo.starts_with(*ultima + "\\") || c.testo.starts_with(*ultima + "/"));
    if (!dentro) {
      totale += c.peso;
      ultima = &c.testo;
    }
  }
  return totale;
}

std::int64_t Ritrovamento::Totale() const {
  if (Gruppi.empty()) {
    std::vector<std::pair<std::string, std::int64_t>> coppie;
    coppie.reserve(Voci.size());
    for (const auto& v : Voci) coppie.emplace_back(v.Percorso, v.Peso);
    return SommaDistinta(coppie);
  }
  if (!Tipo.empty()) {
    std::vector<std::pair<std::string, std::int64_t>> coppie;
    coppie.reserve(Gruppi.size());
    for (const auto& g : Gruppi) coppie.emplace_back(g->Percorsi.empty() ? std::string() : g->Percorsi.front(), g->Peso);
    return SommaDistinta(coppie);
  }
  std::int64_t totale = 0;
  for (const auto& g : Gruppi) totale += Spreco(*g);
  return totale;
}

int Ritrovamento::Conteggio() const {
  if (Gruppi.empty()) return static_cast<int>(Voci.size());
  if (!Tipo.empty()) return static_cast<int>(Gruppi.size());
  int copie = 0;
  for (const auto& g : Gruppi) {
    if (!g->Percorsi.empty()) copie += static_cast<int>(g->Percorsi.size()) - 1;
  }
  return copie;
}

}  // namespace torvin
