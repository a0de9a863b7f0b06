#pragma once
// What a scan section reports: findings made of loose items and groups of paths.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace torvin {

// One found file or folder.
struct Voce {
  std::string Percorso;
  std::int64_t Peso = 0;    // bytes; a folder: what the section measured inside it
  double Modificato = 0;    // last write time, Unix seconds; 0 when unknown

  friend bool operator==(const Voce& a, const Voce& b);
};

// A named set of paths inside a finding: identical files, a program, a profile, a startup entry.
// Routes and the uninstall watch change its lists in place and tell groups apart by identity,
// so groups are shared and outlive a move that runs without the coordinator's lock.
struct Gruppo {
  std::vector<std::string> Percorsi;
  std::string Nome;
  std::string Dettagli;
  std::string Icona;
  std::vector<std::string> Pesi;  // one size label per path, where the kind has them
  std::string Disinstallazione;
  std::string Via;                // "disinstallatore", "nessuno" or "store"
  std::string Bersaglio;          // what the uninstall watch checks; empty = no watch
  std::string ChiaveAvvio;
  std::string NomeValore;
  std::int64_t Peso = 0;          // identical files: the size of one copy
  double Installato = 0;          // a program's install date, Unix seconds; 0 = unknown
  bool Spento = false;
  bool Admin = false;
  bool Silenziosa = false;        // a program's uninstall command runs without the uninstaller's own window
};
using GruppoPtr = std::shared_ptr<Gruppo>;

class Ritrovamento {
 public:
  Ritrovamento(std::string id, std::string nome, std::string modo, std::string nota);

  std::string Id;
  std::string Nome;
  std::string Modo;  // "delete" or "report"
  std::string Nota;
  std::string Suggerimento;
  std::string Tipo;  // "" for loose items and identical files; "caches", "apps", "leftovers", "avvio", "avvio-sys"
  std::vector<Voce> Voci;
  std::vector<GruppoPtr> Gruppi;
  bool NonMisurato = false;

  // Bytes the finding accounts for, never counting a path twice or one inside a counted folder.
  std::int64_t Totale() const;
  // Entries shown: items, groups, or the copies beyond the first of each identical set.
  int Conteggio() const;

  static std::int64_t SommaDistinta(const std::vector<std::pair<std::string, std::int64_t>>& coppie);
};
using RitrovamentoPtr = std::shared_ptr<Ritrovamento>;

// Bytes freed by keeping one copy of a set of identical files.
std::int64_t Spreco(const Gruppo& gruppo);

struct StatoSezione {
  std::string Testo;
  std::vector<std::pair<std::string, int>> NegatiPeggiori;
  std::vector<RitrovamentoPtr> Ritrovamenti;
  double UltimaScansione = 0;  // Unix seconds (UTC) of the last complete scan; 0 = never
  int Negati = 0;
  bool InCorso = false;
  bool Completata = false;
};

}  // namespace torvin
