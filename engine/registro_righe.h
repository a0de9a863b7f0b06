#pragma once
// The journal's lines read from a file of any length without holding it: the last lines from its
// end, and every line in turn for a rewrite. Lines end at LF, CR LF or CR; a terminator at the
// very end opens no further line; a byte-order mark at the start is no part of the first line.

#include "engine/base/file_nostri.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace torvin::Registro {

// Reads a file forward through one buffer, from any offset. A failed read throws.
class Blocchi {
 public:
  explicit Blocchi(const File::LetturaNostra& file, std::size_t misura = std::size_t{1} << 16);
  // The bytes from `da` on, as far as the buffer holds them; read from `da` when the buffer does
  // not hold that byte. Empty only at the end of the file.
  std::string_view Da(std::int64_t da);
  // Fills the buffer from `da`, so that what follows it is held as far as the buffer goes.
  std::string_view Ricarica(std::int64_t da);
  std::size_t Misura() const { return blocco_.size(); }

 private:
  const File::LetturaNostra& file_;
  std::vector<char> blocco_;
  std::int64_t inizio_ = 0;
  std::size_t pieni_ = 0;
};

// The bytes from `da` to `fine` of a file read through Blocchi, one at a time: a parser reads a
// line of any length through it.
class Cursore {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  Cursore(Blocchi& file, std::int64_t posizione) : file_(&file), posizione_(posizione) {}
  reference operator*() const {
    if (qui_ == fino_) Carica();
    return *qui_;
  }
  Cursore& operator++() {
    ++posizione_;
    ++qui_;
    return *this;
  }
  Cursore operator++(int) {
    Cursore prima = *this;
    ++*this;
    return prima;
  }
  friend bool operator==(const Cursore& a, const Cursore& b) { return a.posizione_ == b.posizione_; }

 private:
  void Carica() const;

  Blocchi* file_;
  std::int64_t posizione_;
  mutable const char* qui_ = nullptr;
  mutable const char* fino_ = nullptr;
};

// Where the text begins: after the byte-order mark, when the file starts with one.
std::int64_t InizioTesto(Blocchi& file);

// The line that begins at `inizio`: where it ends (at its terminator, or at the end of the file)
// and where the next one begins.
struct Estremi {
  std::int64_t Fine = 0;
  std::int64_t Prossima = 0;
};
Estremi FineRiga(Blocchi& file, std::int64_t inizio);

// A line longer than this is no entry the program wrote: it is damaged, and its bytes are never
// read or held whole (a reader skips it, a rewrite carries it over in pieces).
inline constexpr std::int64_t LimiteRiga = std::int64_t{1} << 20;

// The last `quante` lines of a file `lunghezza` bytes long, read from its end, oldest first: each
// line's place in the file, and the bytes of those within `limite`. Nothing before them is read;
// a longer line among them is passed over a block at a time, never held.
struct Coda {
  struct Posto {
    std::int64_t Inizio = 0;    // where the line begins in the file
    std::int64_t Lunghezza = 0;  // without its terminator
    std::size_t Dentro = 0;      // where its bytes begin in Byte
    bool Lunga = false;          // past the bound: its bytes are not in Byte
  };
  std::string Byte;  // the bytes of the lines within the bound, one after another
  std::vector<Posto> Righe;
  bool Precedenti = false;  // older lines stand before them

  bool Lunga(std::size_t i) const { return Righe[i].Lunga; }
  // A line past the bound reads as empty.
  std::string_view Riga(std::size_t i) const {
    if (Righe[i].Lunga) return {};
    return std::string_view(Byte).substr(Righe[i].Dentro, static_cast<std::size_t>(Righe[i].Lunghezza));
  }
  std::int64_t InizioRiga(std::size_t i) const { return Righe[i].Inizio; }
};
Coda UltimeRighe(const File::LetturaNostra& file, std::int64_t lunghezza, std::size_t quante,
                 std::size_t blocco = std::size_t{1} << 16, std::int64_t limite = LimiteRiga);

}  // namespace torvin::Registro
