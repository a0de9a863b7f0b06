#pragma once
// The program's own files and folders in places the user can write: the data folder, the
// temporary folder, scratch folders in the profile. Each is opened as itself, never through a
// link: a symbolic link, junction or other reparse point standing where one of ours should be is
// refused and left as it is, never followed nor deleted through. A file is ours to write only as
// a plain file with a single name, since through a hard link a write would land in another file.
// A process with administrator rights would otherwise write or delete wherever a link the user
// planted points.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace torvin::File {

enum class Esito {
  Fatto,
  Assente,       // nothing stands at the path
  Collegamento,  // a link or other reparse point stands there: refused, left as it is
  Estraneo,      // something that is not ours stands there: a folder for a file, a file for a
                 // folder, a device, a file with more than one name, or anything where a new one
                 // was to be made
  Fallito,       // the system refused
  TroppoGrande,  // a plain file larger than the reader's bound: not read
};

struct Nostro {
  Esito Come = Esito::Fatto;
  std::string Errore;  // why, when not done: what stands there, or the system's message
  explicit operator bool() const { return Come == Esito::Fatto; }
};

// A plain folder stands at the path (Fatto), or what stands there instead.
Nostro CartellaSemplice(const std::string& cartella);
// The same for a plain file.
Nostro FileSemplice(const std::string& percorso);

// The bytes of a plain file of at most `massimo` bytes; a larger one is TroppoGrande, never read whole.
Nostro LeggiNostro(const std::string& percorso, std::string& byte, std::int64_t massimo = std::int64_t{1} << 31);
// The same; none for anything else (missing, a link, unreadable, too large).
std::optional<std::string> LeggiNostro(const std::string& percorso);

// The bound of the program's own small files read at start (settings, language, the update
// override, the self-test's record): what the program writes there is a few KB.
inline constexpr std::int64_t MassimoFileProprio = std::int64_t{1} << 20;
// One of those files, read as LeggiNostro reads within that bound. A larger one is renamed aside,
// as "<name>.troppo-grande-<8 hex digits>" in its folder, so that no start reads it again.
Nostro LeggiProprio(const std::string& percorso, std::string& byte);
// The same; none when it is not read.
std::optional<std::string> LeggiProprio(const std::string& percorso);
// Writes the bytes over a plain file, or a new file when none is there.
Nostro ScriviNostro(const std::string& percorso, std::string_view byte);
// Appends the bytes to a plain file, or to a new file when none is there.
Nostro AccodaNostro(const std::string& percorso, std::string_view byte);
// Sets the length of a plain file, or of a new one, without writing data (it reads as zeros).
Nostro MisuraNostro(const std::string& percorso, std::int64_t lunghezza);
// Sets the last write time (Unix seconds) of a plain file or folder.
Nostro DataNostro(const std::string& percorso, double secondiUnix);
// Writes the bytes as a new file; anything already at the path is Estraneo (a link, Collegamento).
Nostro CreaNostro(const std::string& percorso, std::string_view byte);
// Deletes a plain file; a link stays where it is.
Nostro EliminaNostro(const std::string& percorso);
// Moves the plain file `da` over `a` in one step; `a` must be missing or a plain file, and only
// then is it replaced.
Nostro SostituisciNostro(const std::string& da, const std::string& a);
// Makes a new folder in an existing one; anything already at the path is Estraneo.
Nostro FaiCartellaNostra(const std::string& cartella);
// Removes a plain folder only while it is empty.
Nostro TogliCartellaVuota(const std::string& cartella);
// Removes a plain folder with everything in it. A link inside is removed itself where the system
// lets a link be opened as itself; where it does not (wine: a link to a folder opens as that
// folder), the link and the folder holding it stay, and the result is Collegamento.
Nostro CancellaAlberoNostro(const std::string& cartella);

// A plain file of ours open for reading in pieces from any offset, so that a caller reads only
// what it needs of a file of any length. Null when anything else stands there (`esito` says what).
class LetturaNostra {
 public:
  LetturaNostra() = default;
  static LetturaNostra Apri(const std::string& percorso, Nostro& esito);
  explicit operator bool() const { return static_cast<bool>(aperto_); }
  // Its length now.
  Nostro Lunghezza(std::int64_t& byte) const;
  // Up to `quanti` bytes from offset `da` into `dove`; `letti` is 0 only at the end of the file.
  Nostro Leggi(std::int64_t da, char* dove, std::size_t quanti, std::size_t& letti) const;
  void Chiudi() { aperto_.reset(); }

 private:
  std::string percorso_;
  std::shared_ptr<void> aperto_;
};

// A file of ours written in pieces, then put in place of another in one step. Opened over a plain
// file of ours (one left by an earlier attempt is truncated) or made new; deleted when it is let
// go before it took the other's place.
class ScritturaNostra {
 public:
  ScritturaNostra() = default;
  static ScritturaNostra Apri(const std::string& percorso, Nostro& esito);
  ScritturaNostra(ScritturaNostra&&) noexcept = default;
  ScritturaNostra& operator=(ScritturaNostra&&) noexcept;
  ~ScritturaNostra();
  explicit operator bool() const { return static_cast<bool>(aperto_); }
  Nostro Scrivi(std::string_view byte);
  // Closes it and moves it over `a` as SostituisciNostro does; when that fails, it is deleted.
  Nostro Sostituisci(const std::string& a);

 private:
  void Lascia();

  std::string percorso_;
  std::shared_ptr<void> aperto_;
};

// A plain folder held open so that nobody can rename, move or delete it, nor any folder above it,
// while the hold lasts: a path through it keeps leading where it led when the hold began.
class CartellaTenuta {
 public:
  CartellaTenuta() = default;
  // Holds the plain folder at the path; refuses anything else.
  static CartellaTenuta Tieni(const std::string& cartella, Nostro& esito);
  explicit operator bool() const { return static_cast<bool>(tenuta_); }
  const std::string& Percorso() const { return percorso_; }
  void Rilascia() { tenuta_.reset(); }

 private:
  std::string percorso_;
  std::shared_ptr<void> tenuta_;
};

// A plain file of ours with a single name, made when missing, held open for appending: opened
// before what it records is done, so that a file that cannot be written is known first, and
// written through the same handle afterwards, at its end, whatever stands at its name meanwhile.
class Coda {
 public:
  Coda() = default;
  static Coda Apri(const std::string& percorso, Nostro& esito);
  explicit operator bool() const { return static_cast<bool>(aperto_); }
  // Whether it holds no byte yet.
  bool Vuota() const;
  Nostro Accoda(std::string_view byte);

 private:
  std::string percorso_;
  std::shared_ptr<void> aperto_;
};

// A plain file of ours with a single name, made when missing, held by this process alone while the
// hold lasts and deleted when it ends, however the process ends. Null when another process holds
// it (Fallito), or when anything else stands there (`esito` says what).
std::shared_ptr<void> TieniSolo(const std::string& percorso, Nostro& esito);

// A refusal, its text as reports show it: the path and what stands there instead.
Nostro Rifiuto(const std::string& percorso, Esito come, bool cartella);

}  // namespace torvin::File
