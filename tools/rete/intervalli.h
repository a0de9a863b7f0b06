#pragma once
// Named IP ranges: a readable name ("rete locale", "Google") for a remote address, from the
// table in intervalli-rete.json. The file is sought beside the executable, in its "interfaccia"
// folder and in the folder above; the first that yields a range is loaded once per process.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvin::Intervalli {

// One range in CIDR form.
struct Rete {
  bool V6 = false;
  // 4 or 16 bytes in network order, as written: the bits after the prefix play no part.
  std::vector<std::uint8_t> Indirizzo;
  int Bit = 0;
  std::string Nome;  // never empty
};

inline constexpr const char* NonTrovato = "(non trovato)";

// The ranges in file order (groups in order, entries in order), loaded on the first call.
const std::vector<Rete>& Elenco();

struct Origine {
  std::string Percorso;  // the file loaded, or "(non trovato)"
  int Numero = 0;
};
Origine Fonte();

// The label of an address text: the first range of its family that holds it, with the generic
// labels in the current language; "" for no match, for text that is no address and for the
// all-zero addresses.
std::string Etichetta(std::string_view ip);

// The candidate files, in the order they are tried.
std::vector<std::string> Percorsi();

// The pieces of the loading, for tests.

// A range from one entry; none when the entry is skipped.
std::optional<Rete> DaCoppia(std::string_view testo, std::string_view nome);
// The ranges of one file's text; empty when the file is passed over (not JSON, no "gruppi"
// array, an entry whose range or label is a number, a bool, an object or an array).
std::vector<Rete> DaTesto(std::string_view testo);
// The first candidate that yields a range, with its path; "(non trovato)" and none otherwise.
std::pair<std::string, std::vector<Rete>> Carica(const std::vector<std::string>& candidati);
// Etichetta over a list of the caller's.
std::string EtichettaIn(const std::vector<Rete>& elenco, std::string_view ip);

// The folder that holds the running executable; empty when the system cannot tell it.
std::string CartellaProgramma();

}  // namespace torvin::Intervalli
