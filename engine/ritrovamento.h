#pragma once
// What a scan section reports: findings made of loose items and groups of paths.

#include "engine/base/elenco.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace torvin {

// What a found path was when the scan saw it. A scan never offers a link or junction.
enum class Genere : std::uint8_t { File, Cartella };

// One found file or folder, as the scan saw it: a move checks it again against the disk.
struct Voce {
  std::string Percorso;
  std::int64_t Peso = 0;              // bytes; a folder: what the section measured inside it
  std::optional<double> Modificato;  // last write time, Unix seconds; none when the section does not know it
  Genere Tipo = Genere::File;
  Elenco::Identita Identita;  // volume and file id as the listing gave them; unknown when it did not
  // A folder: the fingerprint of its whole content when it was measured (Contenuto::Impronta);
  // empty when none was taken, and then no move takes the folder.
  std::string Impronta;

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
  // What the scan saw of each path (size, time, kind), in the order of Percorsi, where the
  // section records it: identical files, browser data, leftovers. A path without it is judged by
  // the scan's start alone (a copy of identical files also by the set's size).
  std::vector<Voce> Viste;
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

  // The group as the state document last wrote it, with a digest of everything it was written
  // from: the document rewrites it only when the digest differs, so a change made in place is
  // never missed. Written by the scan worker before the finding is published, afterwards only
  // under the coordinator's lock.
  struct Scritto {
    std::uint64_t Impronta = 0;
    std::string Testo;
  };
  mutable std::shared_ptr<const Scritto> NelloStato;
};
using GruppoPtr = std::shared_ptr<Gruppo>;

// The orders in which the page lists a finding's items.
enum class OrdineVoci { Spazio, Nome, Data };

class Ritrovamento {
 public:
  Ritrovamento(std::string id, std::string nome, std::string modo, std::string nota);
  ~Ritrovamento();
  // A copy starts without the derived data below.
  Ritrovamento(const Ritrovamento& altro);
  Ritrovamento& operator=(const Ritrovamento& altro);
  Ritrovamento(Ritrovamento&&) noexcept;
  Ritrovamento& operator=(Ritrovamento&&) noexcept;

  std::string Id;
  std::string Nome;
  std::string Modo;  // "delete" or "report"
  std::string Nota;
  std::string Suggerimento;
  std::string Tipo;  // "" for loose items and identical files; "caches", "apps", "leftovers", "avvio", "avvio-sys"
  // Once the finding is shown, items leave only through TogliVoci or SvuotaVoci; whoever changes
  // the list otherwise calls VociCambiate.
  std::vector<Voce> Voci;
  std::vector<GruppoPtr> Gruppi;
  bool NonMisurato = false;
  // When the scan that made it began, as a file time (100 ns units since 1601, UTC); none for a
  // finding no scan made. Anything written later below a listed folder is news to the user.
  std::optional<std::uint64_t> Inizio;

  // Bytes the finding accounts for, never counting a path twice or one inside a counted folder.
  std::int64_t Totale() const;
  // Entries shown: items, groups, or the copies beyond the first of each identical set.
  int Conteggio() const;

  // What follows works on data derived from the items once per change of the list (sorted keys,
  // orders, an index of paths), so that a request costs about its own size. The data is built on
  // first use, or ahead by Prepara; whoever shares the finding calls these under the lock that
  // guards it.

  // Builds the derived data now (the scan's worker does, before the finding is shown).
  void Prepara(const std::string& profilo) const;
  // The positions of the items in the page's order: largest first, by name (then path) ignoring
  // case, or newest first (a time that is not a number as the oldest); ties keep the list's order.
  const std::vector<std::size_t>& Ordine(OrdineVoci ordine) const;
  // The first item whose path is `percorso`, or whose display form is it (the profile folder as
  // "~", "/" as separator); null when none is.
  const Voce* VoceMostrata(std::string_view percorso, const std::string& profilo) const;
  // Drops every item whose path is exactly one of `percorsi` (a folder that tells letter case
  // apart holds "a.tmp" and "A.tmp" as two files), in time linear in the two lists; the orders
  // stay sorted.
  void TogliVoci(const std::vector<std::string>& percorsi);
  void SvuotaVoci();
  void VociCambiate();

  static std::int64_t SommaDistinta(const std::vector<std::pair<std::string, std::int64_t>>& coppie);

  // Tells this finding from every other made in the process, a copy included, whatever memory a
  // later one takes: what is derived from several findings is kept by it.
  std::uint64_t Serie() const { return serie_; }

 private:
  struct Derivati;
  Derivati& Dati() const;
  mutable std::unique_ptr<Derivati> derivati_;
  std::uint64_t serie_;
};
using RitrovamentoPtr = std::shared_ptr<Ritrovamento>;

// Bytes freed by keeping one copy of a set of identical files.
std::int64_t Spreco(const Gruppo& gruppo);

// Bytes that following every suggestion of these findings frees: a file that two of them list
// counts once (the same identity where both record one, else the same path), what lies inside a
// counted folder is not counted again, and each set of identical files keeps one copy.
std::int64_t TotaleDistinto(const std::vector<const Ritrovamento*>& ritrovamenti);

struct StatoSezione {
  std::string Testo;
  std::vector<std::pair<std::string, int>> NegatiPeggiori;
  std::vector<RitrovamentoPtr> Ritrovamenti;
  double UltimaScansione = 0;  // Unix seconds (UTC) of the last complete scan; 0 = never
  std::string Lingua;           // the language the findings' texts were made in; empty before any
  int Negati = 0;
  bool InCorso = false;
  bool Completata = false;
};

}  // namespace torvin
