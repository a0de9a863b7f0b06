#include "engine/ritrovamento.h"

#include "engine/base/hash_testo.h"
#include "engine/base/percorsi.h"
#include "engine/base/unicode.h"
#include "engine/formato.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace torvin {

bool operator==(const Voce& a, const Voce& b) {
  const bool stessaOra = a.Modificato == b.Modificato ||
                         (a.Modificato && b.Modificato && std::isnan(*a.Modificato) && std::isnan(*b.Modificato));
  return a.Percorso == b.Percorso && a.Peso == b.Peso && stessaOra && a.Tipo == b.Tipo && a.Identita == b.Identita &&
         a.Impronta == b.Impronta;
}

namespace {

constexpr std::size_t Nessuna = std::numeric_limits<std::size_t>::max();

// A path as the sum compares it: without trailing separators, lower-cased; sorted by UTF-16 unit.
struct ChiaveSomma {
  std::string testo;
  std::int64_t peso;
  std::size_t voce;
};

std::vector<ChiaveSomma> ChiaviOrdinate(const std::vector<std::pair<std::string_view, std::int64_t>>& coppie) {
  struct DaOrdinare {
    std::u16string unita;  // folded once: the sort compares units, never decodes
    ChiaveSomma chiave;
  };
  std::vector<DaOrdinare> tutte;
  tutte.reserve(coppie.size());
  for (std::size_t i = 0; i < coppie.size(); ++i) {
    std::string_view p = coppie[i].first;
    while (!p.empty() && (p.back() == '/' || p.back() == '\\')) p.remove_suffix(1);
    std::string testo = MinuscoloInvariante(p);
    std::u16string unita = Utf16(testo);
    tutte.push_back({std::move(unita), {std::move(testo), coppie[i].second, i}});
  }
  std::stable_sort(tutte.begin(), tutte.end(), [](const DaOrdinare& a, const DaOrdinare& b) { return a.unita < b.unita; });
  std::vector<ChiaveSomma> chiavi;
  chiavi.reserve(tutte.size());
  for (auto& t : tutte) chiavi.push_back(std::move(t.chiave));
  return chiavi;
}

bool Dentro(const std::string& testo, const std::string& cartella) {
  return testo.size() > cartella.size() && (testo[cartella.size()] == '\\' || testo[cartella.size()] == '/') &&
         testo.compare(0, cartella.size(), cartella) == 0;
}

// A key is compared only with the last counted one: a folder's contents sort right after it.
std::int64_t Somma(const std::vector<ChiaveSomma>& chiavi) {
  std::int64_t totale = 0;
  const std::string* ultima = nullptr;
  for (const auto& c : chiavi) {
    if (c.testo.empty()) {
      totale += c.peso;
      continue;
    }
    if (ultima == nullptr || (c.testo != *ultima && !Dentro(c.testo, *ultima))) {
      totale += c.peso;
      ultima = &c.testo;
    }
  }
  return totale;
}

// Keeps the positions still there, in their order, renumbered after the items dropped.
void Rinumera(std::vector<std::size_t>& posizioni, const std::vector<std::size_t>& nuove) {
  std::size_t tenute = 0;
  for (const std::size_t p : posizioni) {
    if (nuove[p] != Nessuna) posizioni[tenute++] = nuove[p];
  }
  posizioni.resize(tenute);
}

}  // namespace

// Each part is built on first use and kept until the list changes.
struct Ritrovamento::Derivati {
  std::size_t voci = 0;  // the list's length when built: a change nobody announced still shows
  std::optional<std::vector<ChiaveSomma>> chiavi;
  std::optional<std::int64_t> totale;
  std::optional<std::vector<std::size_t>> ordini[3];
  std::optional<std::string> profilo;                     // the one the display forms were made with
  // The indexes name an item by its number, its position when the data was first derived: a
  // removal then renumbers two arrays and leaves the indexes as they are.
  std::vector<std::size_t> numero;     // position -> number
  std::vector<std::size_t> posizione;  // number -> position; Nessuna once dropped
  // path and display form -> numbers
  std::unordered_multimap<std::string, std::size_t, HashTestoFn, std::equal_to<>> mostrate;
};

namespace {
std::uint64_t NuovaSerie() {
  static std::atomic<std::uint64_t> ultima{0};
  return ++ultima;
}
}  // namespace

Ritrovamento::Ritrovamento(std::string id, std::string nome, std::string modo, std::string nota)
    : Id(std::move(id)), Nome(std::move(nome)), Modo(std::move(modo)), Nota(std::move(nota)), serie_(NuovaSerie()) {}

Ritrovamento::~Ritrovamento() = default;

Ritrovamento::Ritrovamento(const Ritrovamento& altro)
    : Id(altro.Id),
      Nome(altro.Nome),
      Modo(altro.Modo),
      Nota(altro.Nota),
      Suggerimento(altro.Suggerimento),
      Tipo(altro.Tipo),
      Voci(altro.Voci),
      Gruppi(altro.Gruppi),
      NonMisurato(altro.NonMisurato),
      Inizio(altro.Inizio),
      serie_(NuovaSerie()) {}

Ritrovamento& Ritrovamento::operator=(const Ritrovamento& altro) {
  if (this != &altro) *this = Ritrovamento(altro);
  return *this;
}

Ritrovamento::Ritrovamento(Ritrovamento&&) noexcept = default;
Ritrovamento& Ritrovamento::operator=(Ritrovamento&&) noexcept = default;

std::int64_t Spreco(const Gruppo& gruppo) {
  const auto copie = static_cast<std::int64_t>(gruppo.Percorsi.size());
  return copie > 0 ? gruppo.Peso * (copie - 1) : 0;
}

std::int64_t Ritrovamento::SommaDistinta(const std::vector<std::pair<std::string, std::int64_t>>& coppie) {
  std::vector<std::pair<std::string_view, std::int64_t>> viste(coppie.begin(), coppie.end());
  return Somma(ChiaviOrdinate(viste));
}

Ritrovamento::Derivati& Ritrovamento::Dati() const {
  if (!derivati_ || derivati_->voci != Voci.size()) {
    derivati_ = std::make_unique<Derivati>();
    derivati_->voci = Voci.size();
    derivati_->numero.resize(Voci.size());
    for (std::size_t i = 0; i < Voci.size(); ++i) derivati_->numero[i] = i;
    derivati_->posizione = derivati_->numero;
  }
  return *derivati_;
}

std::int64_t Ritrovamento::Totale() const {
  if (Gruppi.empty()) {
    Derivati& d = Dati();
    if (!d.totale) {
      if (!d.chiavi) {
        std::vector<std::pair<std::string_view, std::int64_t>> coppie;
        coppie.reserve(Voci.size());
        for (const auto& v : Voci) coppie.emplace_back(v.Percorso, v.Peso);
        d.chiavi = ChiaviOrdinate(coppie);
      }
      d.totale = Somma(*d.chiavi);
    }
    return *d.totale;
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

const std::vector<std::size_t>& Ritrovamento::Ordine(OrdineVoci ordine) const {
  auto& posizioni = Dati().ordini[static_cast<int>(ordine)];
  if (posizioni) return *posizioni;
  posizioni.emplace(Voci.size());
  for (std::size_t i = 0; i < Voci.size(); ++i) (*posizioni)[i] = i;
  auto& p = *posizioni;
  if (ordine == OrdineVoci::Nome) {
    std::vector<std::pair<std::u16string, std::u16string>> chiavi;
    chiavi.reserve(Voci.size());
    for (const auto& v : Voci) chiavi.emplace_back(ChiaveIC(Percorsi::Nome(v.Percorso)), ChiaveIC(v.Percorso));
    std::stable_sort(p.begin(), p.end(), [&](std::size_t a, std::size_t b) { return chiavi[a] < chiavi[b]; });
  } else if (ordine == OrdineVoci::Data) {
    const auto quando = [&](std::size_t i) {
      const double m = Voci[i].Modificato.value_or(0);
      return std::isnan(m) ? -std::numeric_limits<double>::infinity() : m;
    };
    std::stable_sort(p.begin(), p.end(), [&](std::size_t a, std::size_t b) { return quando(a) > quando(b); });
  } else {
    std::stable_sort(p.begin(), p.end(), [&](std::size_t a, std::size_t b) { return Voci[a].Peso > Voci[b].Peso; });
  }
  return p;
}

const Voce* Ritrovamento::VoceMostrata(std::string_view percorso, const std::string& profilo) const {
  Derivati& d = Dati();
  if (d.profilo != profilo) {
    d.mostrate.clear();
    d.mostrate.reserve(2 * Voci.size());
    for (std::size_t i = 0; i < Voci.size(); ++i) {
      std::string mostrato = Formato::Tilde(Voci[i].Percorso, profilo);
      if (mostrato != Voci[i].Percorso) d.mostrate.emplace(std::move(mostrato), d.numero[i]);
      d.mostrate.emplace(Voci[i].Percorso, d.numero[i]);
    }
    d.profilo = profilo;
  }
  std::size_t prima = Nessuna;
  const auto [da, a] = d.mostrate.equal_range(std::string(percorso));
  for (auto it = da; it != a; ++it) prima = std::min(prima, d.posizione[it->second]);  // a dropped one is Nessuna
  return prima != Nessuna ? &Voci[prima] : nullptr;
}

void Ritrovamento::Prepara(const std::string& profilo) const {
  Totale();
  for (const OrdineVoci o : {OrdineVoci::Spazio, OrdineVoci::Nome, OrdineVoci::Data}) Ordine(o);
  VoceMostrata("", profilo);
}

void Ritrovamento::TogliVoci(const std::vector<std::string>& percorsi) {
  if (Voci.empty() || percorsi.empty()) return;
  Derivati& d = Dati();
  const std::unordered_set<std::string_view, HashTestoFn, std::equal_to<>> via(percorsi.begin(), percorsi.end());
  std::vector<std::size_t> nuove(Voci.size(), 0);
  bool qualcuna = false;
  for (std::size_t i = 0; i < Voci.size(); ++i) {
    if (via.count(Voci[i].Percorso) == 0) continue;
    nuove[i] = Nessuna;
    qualcuna = true;
  }
  if (!qualcuna) return;

  std::size_t tenute = 0;
  for (std::size_t i = 0; i < Voci.size(); ++i) {
    const std::size_t n = d.numero[i];
    if (nuove[i] == Nessuna) {
      d.posizione[n] = Nessuna;
      continue;
    }
    nuove[i] = tenute;
    d.posizione[n] = tenute;
    d.numero[tenute] = n;
    if (tenute != i) Voci[tenute] = std::move(Voci[i]);
    ++tenute;
  }
  Voci.resize(tenute);
  d.numero.resize(tenute);

  // What was derived stays sorted: it only loses the items dropped and is renumbered.
  d.voci = tenute;
  if (d.chiavi) {
    auto& chiavi = *d.chiavi;
    std::size_t k = 0;
    for (std::size_t i = 0; i < chiavi.size(); ++i) {
      if (nuove[chiavi[i].voce] == Nessuna) continue;
      chiavi[i].voce = nuove[chiavi[i].voce];
      if (k != i) chiavi[k] = std::move(chiavi[i]);
      ++k;
    }
    chiavi.resize(k);
    d.totale = Somma(*d.chiavi);
  }
  for (auto& o : d.ordini) {
    if (o) Rinumera(*o, nuove);
  }
}

void Ritrovamento::SvuotaVoci() {
  Voci.clear();
  VociCambiate();
}

void Ritrovamento::VociCambiate() { derivati_.reset(); }

namespace {

// One path that a suggestion moves, with what moving it frees.
struct Pezzo {
  std::string_view percorso;
  std::int64_t peso;
  Elenco::Identita identita;
  std::size_t insieme;  // the set of identical files it is a copy of; Nessuna for any other
};

// A path as the union sorts it: lower-cased, without trailing separators, every separator below
// any character a name may hold, so that a folder's contents come right after it.
std::string ChiaveUnione(std::string_view percorso) {
  while (!percorso.empty() && (percorso.back() == '/' || percorso.back() == '\\')) percorso.remove_suffix(1);
  std::string chiave = MinuscoloInvariante(percorso);
  for (char& c : chiave) {
    if (c == '/' || c == '\\') c = '\x01';
  }
  return chiave;
}

bool DentroChiave(const std::string& chiave, const std::string& cartella) {
  return chiave.size() > cartella.size() && chiave[cartella.size()] == '\x01' &&
         chiave.compare(0, cartella.size(), cartella) == 0;
}

// What the section recorded of a group's path, when it recorded that very path.
const Voce* Vista(const Gruppo& g, std::size_t i) {
  return i < g.Viste.size() && g.Viste[i].Percorso == g.Percorsi[i] ? &g.Viste[i] : nullptr;
}

}  // namespace

std::int64_t TotaleDistinto(const std::vector<const Ritrovamento*>& ritrovamenti) {
  // The copies of the sets go first: where a copy is also another finding's item, the set is
  // credited with it and still keeps one of its copies.
  std::vector<Pezzo> pezzi;
  std::vector<std::int64_t> copia;  // per set: the size of one copy
  for (const Ritrovamento* r : ritrovamenti) {
    if (!r->Tipo.empty()) continue;
    for (const auto& g : r->Gruppi) {
      if (g->Percorsi.size() < 2 || g->Peso <= 0) continue;
      for (std::size_t i = 0; i < g->Percorsi.size(); ++i) {
        const Voce* v = Vista(*g, i);
        pezzi.push_back({g->Percorsi[i], g->Peso, v ? v->Identita : Elenco::Identita{}, copia.size()});
      }
      copia.push_back(g->Peso);
    }
  }
  for (const Ritrovamento* r : ritrovamenti) {
    for (const Voce& v : r->Voci) pezzi.push_back({v.Percorso, v.Peso, v.Identita, Nessuna});
    if (r->Tipo.empty()) continue;
    for (const auto& g : r->Gruppi) {
      if (g->Percorsi.empty()) continue;
      bool viste = g->Viste.size() == g->Percorsi.size();
      for (std::size_t i = 0; viste && i < g->Percorsi.size(); ++i) viste = Vista(*g, i) != nullptr;
      if (!viste) {
        // Only the group's whole size is known: it stands on its first path, as in its total.
        pezzi.push_back({g->Percorsi.front(), g->Peso, {}, Nessuna});
        continue;
      }
      for (const Voce& v : g->Viste) pezzi.push_back({v.Percorso, v.Peso, v.Identita, Nessuna});
    }
  }

  struct Chiave {
    std::string testo;
    std::size_t pezzo;
  };
  std::vector<Chiave> chiavi;
  chiavi.reserve(pezzi.size());
  std::unordered_set<Elenco::Identita, Elenco::HashIdentita> identita;
  for (std::size_t i = 0; i < pezzi.size(); ++i) {
    if (pezzi[i].peso <= 0) continue;
    if (pezzi[i].identita.Nota() && !identita.insert(pezzi[i].identita).second) continue;
    chiavi.push_back({ChiaveUnione(pezzi[i].percorso), i});
  }
  std::stable_sort(chiavi.begin(), chiavi.end(), [](const Chiave& a, const Chiave& b) { return a.testo < b.testo; });

  std::int64_t totale = 0;
  std::vector<bool> accreditato(copia.size(), false);
  const std::string* ultima = nullptr;
  for (const Chiave& c : chiavi) {
    if (ultima != nullptr && (c.testo == *ultima || DentroChiave(c.testo, *ultima))) continue;
    ultima = &c.testo;
    const Pezzo& p = pezzi[c.pezzo];
    totale += p.peso;
    if (p.insieme != Nessuna) accreditato[p.insieme] = true;
  }
  for (std::size_t i = 0; i < copia.size(); ++i) {
    if (accreditato[i]) totale -= copia[i];
  }
  return std::max<std::int64_t>(totale, 0);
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
