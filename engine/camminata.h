#pragma once
// The folder walk of the scans, with its skip rules and its record of folders that could not be
// listed; the size of a folder; the user folders in which duplicates and large files are sought.

#include "engine/annullamento.h"
#include "engine/base/elenco.h"
#include "engine/base/hash_testo.h"
#include "engine/base/unicode.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace torvin {

// One file that a walk yields, with what the listing returned for it (callers never reopen
// the file to learn these).
struct VoceFile {
  std::string Percorso;
  std::int64_t Peso = 0;
  std::uint64_t Scrittura = 0;  // last write time, 100 ns units since 1601 (UTC)
  std::uint32_t Attributi = 0;
  Elenco::Identita Identita;  // unknown when the listing did not give it

  std::string_view Nome() const;
};

// The unreadable-folder count of size measurements that run outside a walk; several
// measurements may share one.
class Contatore {
 public:
  void Incrementa() { Valore.fetch_add(1, std::memory_order_relaxed); }
  std::atomic<int> Valore{0};
};

// What one walk below a folder finds, without the name rules and with the attribute rules of
// Camminata::Dimensione: what a scan records of a folder it offers, and what the check before a
// move finds again.
struct Contenuto {
  std::int64_t Peso = 0;  // as Camminata::Dimensione counts it
  // SHA-256 of every entry below the folder (its path inside the folder, kind, size and last
  // write time, a link as itself), taken in name order whatever order the listings came in: one
  // entry added, removed, renamed, resized or written changes it.
  std::string Impronta;
  bool Intero = true;                   // every folder below it was listed; none vanished meanwhile
  std::vector<std::string> Illeggibili;  // folders below it whose listing failed (not those that vanished)
};

class Camminata {
 public:
  class Sequenza;

  // A walk over the system's folders, or over another listing (tests).
  Camminata();
  explicit Camminata(Elenco::Funzione elenco);
  Camminata(const Camminata&) = delete;
  Camminata& operator=(const Camminata&) = delete;

  // The files below the root, found lazily, depth first: a folder's own files before anything
  // below it, subfolders in the reverse of their listing order. Skips reparse points, offline
  // and recall-marked files, folders named in Regole::Escluse and folders whose name begins with
  // a dot. The walks of one Camminata share one set of visited folders, by identity where the
  // listing gives it, else by exact path (never by a name with its letter case folded: a folder
  // that tells case apart holds "x" and "X" as two folders): a folder reached again by another
  // path (a root inside another root, a redirected known folder, a link given as a root) is
  // walked once, under the first path that reached it. Checks the flag before each folder and
  // each entry.
  Sequenza File(std::string radice, Annullamento flag);

  // Records a folder whose listing failed: the total and its parent's count go up by one.
  void Errore(const std::string& cartella);

  int Errori() const { return errori_; }

  // At most n (folder, count) pairs, most failures first; ties keep the order of first record.
  // Folders in display form.
  std::vector<std::pair<std::string, int>> Peggiori(int n) const;

  // Bytes of every file below the folder, without the name rules; the attribute rules hold. A
  // folder reached twice counts once. Folders that cannot be listed count in
  // `contatore` (when given), unless they no longer exist. Only cancellation leaves it.
  static std::int64_t Dimensione(const std::string& cartella, const Annullamento& flag, Contatore* contatore = nullptr,
                                 const Elenco::Funzione& elenco = Elenco::DelSistema);
  // The same walk, telling also the content's fingerprint and whether anything was out of reach.
  // A folder that cannot be listed at all is not whole.
  static Contenuto Misura(const std::string& cartella, const Annullamento& flag,
                          const Elenco::Funzione& elenco = Elenco::DelSistema);

 private:
  Elenco::Funzione elenco_;
  int errori_ = 0;
  std::vector<std::pair<std::string, int>> perCartella_;  // in order of first record
  std::unordered_map<std::string, std::size_t, HashIC, UgualeICFn> indice_;
  std::unordered_set<std::string, HashTestoFn, std::equal_to<>> visitate_;
  std::unordered_set<Elenco::Identita, Elenco::HashIdentita> entrate_;
};

class Camminata::Sequenza {
 public:
  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = VoceFile;
    using difference_type = std::ptrdiff_t;
    using pointer = const VoceFile*;
    using reference = const VoceFile&;

    iterator() = default;
    explicit iterator(Sequenza* s) : s_(s) {}
    reference operator*() const { return s_->corrente_; }
    pointer operator->() const { return &s_->corrente_; }
    iterator& operator++() {
      if (!s_->Avanza()) s_ = nullptr;
      return *this;
    }
    void operator++(int) { ++*this; }
    friend bool operator==(const iterator& a, const iterator& b) { return a.s_ == b.s_; }

   private:
    Sequenza* s_ = nullptr;
  };

  Sequenza(Camminata& cammino, std::string radice, Annullamento flag);
  Sequenza(const Sequenza&) = delete;
  Sequenza& operator=(const Sequenza&) = delete;
  Sequenza(Sequenza&&) = default;

  // The walk starts at the first request.
  iterator begin() { return Avanza() ? iterator(this) : iterator(); }
  iterator end() { return iterator(); }

  // The next file, or null at the end.
  const VoceFile* Prossimo() { return Avanza() ? &corrente_ : nullptr; }

 private:
  bool Avanza();

  Camminata* cammino_;
  Annullamento flag_;
  std::string radice_;
  bool iniziata_ = false;
  std::vector<std::string> pila_;
  std::string cartella_;  // the folder being handed out, with its trailing separator
  std::vector<Elenco::Voce> elenco_;
  Elenco::Identita propria_;  // of the folder being handed out
  std::size_t prossima_ = 0;
  VoceFile corrente_;
};

namespace Regole {

// The 14 folder names the walk never enters, in their fixed order.
const std::vector<std::string>& Escluse();
// Whether a folder name is one of them, ignoring case.
bool Esclusa(std::string_view nome);

// The user folders, in order: Desktop, Documents, Music, Pictures, Videos (empty where the known
// folder does not exist), then "Downloads" and "Download" in the profile, whether they exist or not.
std::vector<std::string> Cartelle();

// The roots of the duplicate and large-file scans: the existing user folders, full, without
// trailing separators (a drive root keeps its own), leaving out a folder equal to or inside
// one already taken.
std::vector<std::string> Radici();

}  // namespace Regole

}  // namespace torvin
