/*
 * Loads named CIDR ranges from a JSON file and gives an address the name of the first range that
 * holds it. Carica tries the paths from Percorsi in order, DaTesto reads each file's "gruppi" and
 * their "intervalli" pairs, and DaCoppia turns each pair into a Rete. Elenco runs the load once
 * under the mutex of a process-wide Stato. EtichettaIn then walks that list with Contiene and
 * translates the generic labels.
 */
#include "tools/rete/intervalli.h"

#include "engine/base/file.h"
#include "engine/base/json.h"
#include "engine/lingua.h"
#include "engine/base/percorsi.h"
#include "tools/rete/indirizzo.h"

#include <limits>
#include <mutex>

namespace torvin::Intervalli {

namespace {

// The labels that follow the user's language, with their text keys.
constexpr struct {
  // Compared exactly with a range's name; only an exact match is translated.
  std::string_view Etichetta;
  const char* Chiave;
} Generiche[] = {
    {"questo computer", "net.questo"},
    {"rete locale", "net.locale"},
    {"link locale", "net.linklocale"},
    {"multicast", "net.multicast"},
    {"rete dell'operatore", "net.operatore"},
};

// The blanks are space, tab, newline, vertical tab, form feed and carriage return.
bool Spazio(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A decimal integer with optional surrounding blanks and sign; none unless it fits 32 bits.
std::optional<int> LeggiPrefisso(std::string_view testo) {
  while (!testo.empty() && Spazio(testo.front())) testo.remove_prefix(1);
  while (!testo.empty() && Spazio(testo.back())) testo.remove_suffix(1);
  bool negativo = false;
  if (!testo.empty() && (testo.front() == '+' || testo.front() == '-')) {
    negativo = testo.front() == '-';
    testo.remove_prefix(1);
  }
  if (testo.empty()) return std::nullopt;
  std::int64_t valore = 0;
  for (char c : testo) {
    if (c < '0' || c > '9') return std::nullopt;
    valore = valore * 10 + (c - '0');
    // The limit is one above the largest int so that "-2147483648" can still be read; checking
    // after each digit keeps the 64-bit value from overflowing.
    if (valore > std::numeric_limits<int>::max() + std::int64_t{1}) return std::nullopt;
  }
  if (negativo) valore = -valore;
  // Catches the one value the loop lets through, so "+2147483648" fails here.
  if (valore < std::numeric_limits<int>::min() || valore > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(valore);
}

// An entry's element as text: a string, or "" for null; none for any other kind.
std::optional<std::string> Elemento(const Json& valore) {
  if (valore.is_string()) return valore.get<std::string>();
  // A null element reads as "", so a null name only skips its entry when DaCoppia checks for an
  // empty name, and the file is kept.
  if (valore.is_null()) return std::string();
  return std::nullopt;
}

// Family and byte length must match. Whole prefix bytes are compared first, then the top bits of
// the next byte: for /20, bytes 0 and 1 must be equal and byte 2 is masked with 0xF0. A /0 range
// matches every address of its family.
bool Contiene(const Rete& rete, const Indirizzo& a) {
  if (rete.V6 != a.V6 || rete.Indirizzo.size() != a.Lunghezza()) return false;
  const int interi = rete.Bit / 8;
  for (int i = 0; i < interi; ++i) {
    if (rete.Indirizzo[i] != a.Byte[i]) return false;
  }
  const int resto = rete.Bit % 8;
  if (resto == 0) return true;
  // The shift yields an int and the cast keeps its low 8 bits, so resto 3 gives 0xE0.
  const auto maschera = static_cast<std::uint8_t>(0xFF << (8 - resto));
  return (rete.Indirizzo[interi] & maschera) == (a.Byte[interi] & maschera);
}

// Holds the one load per process: caricato is set after the first attempt, and fonte holds the
// file's path or NonTrovato.
struct Stato {
  std::mutex blocco;
  bool caricato = false;
  std::string fonte;
  std::vector<Rete> elenco;
};

// A function-local static, built on the first call; C++ makes that first construction thread-safe.
Stato& Condiviso() {
  static Stato stato;
  return stato;
}

}  // namespace

std::optional<Rete> DaCoppia(std::string_view testo, std::string_view nome) {
  const std::size_t barra = testo.find('/');
  // There must be exactly one '/'.
  if (barra == std::string_view::npos || testo.find('/', barra + 1) != std::string_view::npos) return std::nullopt;
  if (nome.empty()) return std::nullopt;
  const std::optional<int> bit = LeggiPrefisso(testo.substr(barra + 1));
  // Blanks and a sign around the prefix are accepted by LeggiPrefisso, but a negative prefix is
  // rejected.
  if (!bit || *bit < 0) return std::nullopt;
  const std::optional<Indirizzo> indirizzo = LeggiIndirizzo(testo.substr(0, barra));
  // The prefix may be at most 32 for IPv4 and at most 128 for IPv6.
  if (!indirizzo || *bit > static_cast<int>(indirizzo->Lunghezza()) * 8) return std::nullopt;
  Rete rete;
  rete.V6 = indirizzo->V6;
  // Only the family's bytes are copied, so the vector's size is the length that Contiene checks.
  rete.Indirizzo.assign(indirizzo->Byte.begin(), indirizzo->Byte.begin() + static_cast<std::ptrdiff_t>(indirizzo->Lunghezza()));
  rete.Bit = *bit;
  rete.Nome = std::string(nome);
  return rete;
}

std::vector<Rete> DaTesto(std::string_view testo) {
  // A byte-order mark is dropped before parsing; text that is not JSON gives an empty list, and
  // Carica then tries the next file.
  const std::optional<Json> documento = ProvaLeggiJson(File::SenzaBom(testo));
  if (!documento || !documento->is_object()) return {};
  const auto gruppi = documento->find("gruppi");
  if (gruppi == documento->end() || !gruppi->is_array()) return {};
  std::vector<Rete> elenco;
  for (const Json& gruppo : *gruppi) {
    if (!gruppo.is_object()) continue;
    const auto voci = gruppo.find("intervalli");
    if (voci == gruppo.end() || !voci->is_array()) continue;
    for (const Json& voce : *voci) {
      // Entries that are not arrays or hold fewer than two elements are skipped; elements after
      // the second are ignored.
      if (!voce.is_array() || voce.size() < 2) continue;
      const std::optional<std::string> intervallo = Elemento(voce[0]);
      const std::optional<std::string> nome = Elemento(voce[1]);
      // A label or range of another kind means a file of another layout: none of it is trusted.
      if (!intervallo || !nome) return {};
      // A pair that DaCoppia rejects skips only that entry.
      if (auto rete = DaCoppia(*intervallo, *nome)) elenco.push_back(std::move(*rete));
    }
  }
  return elenco;
}

std::pair<std::string, std::vector<Rete>> Carica(const std::vector<std::string>& candidati) {
  for (const std::string& percorso : candidati) {
    const std::optional<std::string> testo = File::Leggi(percorso);
    if (!testo) continue;
    std::vector<Rete> elenco = DaTesto(*testo);
    // A file that reads but yields no range is passed over just like a missing one.
    if (!elenco.empty()) return {percorso, std::move(elenco)};
  }
  return {NonTrovato, {}};
}

std::vector<std::string> Percorsi() {
  const std::string base = CartellaProgramma();
  return {
      Percorsi::Unisci(base, "intervalli-rete.json"),
      Percorsi::Unisci(Percorsi::Unisci(base, "interfaccia"), "intervalli-rete.json"),
      Percorsi::Unisci(Percorsi::Unisci(base, ".."), "intervalli-rete.json"),
  };
}

const std::vector<Rete>& Elenco() {
  Stato& s = Condiviso();
  std::lock_guard<std::mutex> tieni(s.blocco);
  // The attempt is made only once: a failed load is kept as NonTrovato with an empty list and is
  // not retried.
  if (!s.caricato) {
    auto [fonte, elenco] = Carica(Percorsi());
    s.fonte = std::move(fonte);
    s.elenco = std::move(elenco);
    s.caricato = true;
  }
  // Never changed again: callers read it without the lock.
  return s.elenco;
}

Origine Fonte() {
  const std::vector<Rete>& elenco = Elenco();
  // Elenco runs first, so fonte is set before it is read here.
  Stato& s = Condiviso();
  return {s.fonte, static_cast<int>(elenco.size())};
}

std::string EtichettaIn(const std::vector<Rete>& elenco, std::string_view ip) {
  const std::optional<Indirizzo> indirizzo = LeggiIndirizzo(ip);
  if (!indirizzo || indirizzo->TuttoZero()) return {};
  for (const Rete& rete : elenco) {
    if (!Contiene(rete, *indirizzo)) continue;
    for (const auto& g : Generiche) {
      // A generic label comes back in the current language; any other name comes back as written
      // in the file.
      if (rete.Nome == g.Etichetta) return Lingua::Testo(g.Chiave);
    }
    return rete.Nome;
  }
  return {};
}

std::string Etichetta(std::string_view ip) { return EtichettaIn(Elenco(), ip); }

}  // namespace torvin::Intervalli
