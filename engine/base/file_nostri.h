#pragma once
// The program's own files and folders in places the user can write: the data folder, the
// temporary folder, scratch folders in the profile, the batch's work folders, the update's files.
// Each is opened as itself, never through a link: a symbolic link, junction or other reparse
// point standing where one of ours should be is refused and left as it is, never followed nor
// deleted through. A file is ours to write only as a plain file with a single name, since through
// a hard link a write would land in another file. A process with administrator rights would
// otherwise write or delete wherever a link the user planted points.
//
// Files are made new, held, read within a bound and written with one write loop per platform
// (file_nostri_win.cpp, file_nostri_posix.cpp); File::Scrivi and File::Leggi (file.h) are for
// files that are not the program's own.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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
// Sets such a file aside as LeggiProprio does with one too large, for a reader that finds it
// unfit by what it holds.
Nostro MettiDaParte(const std::string& percorso);
// Writes the bytes over a plain file, or a new file when none is there.
Nostro ScriviNostro(const std::string& percorso, std::string_view byte);
// Appends the bytes to a plain file, or to a new file when none is there.
Nostro AccodaNostro(const std::string& percorso, std::string_view byte);
// Writes the bytes as the file's whole new content so that no stop can leave it half written:
// into its temporary ("<name>.tmp") beside it, flushed to the disk, then swapped in its place in
// one step, the folder flushed after. A write that fails or stops leaves the file as it was. Every
// file the program replaces goes through here (or through ScritturaNostra, which this uses).
Nostro SostituisciCon(const std::string& percorso, std::string_view byte);
// The name of the temporary a replacement of the file is written into.
std::string Temporaneo(const std::string& percorso);
// Removes the temporary of a replacement of the file that a killed process left: only a plain
// file of one name, never through a link, and never while a writer holds it (ScritturaNostra holds
// its file so, in every process, for as long as it writes). Assente when there is none.
Nostro TogliTemporaneo(const std::string& percorso);
// What a test may run right before a replacement's swap: false stops there, as a crash would,
// with the new file flushed beside the old one and the old one whole.
struct PrimaDelloScambio {
  std::function<bool(const std::string& a)> Prosegui;
};
// Flushes a folder's entries to the disk, so that a rename into it survives a power cut (Windows'
// MOVEFILE_WRITE_THROUGH does that with the move itself).
Nostro ScaricaCartella(const std::string& cartella);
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
// Moves the plain file or folder `da` to `a` in one step, only when nothing stands at `a`: what
// does (Estraneo, a link Collegamento) stays as it is, and so does `da`.
Nostro SpostaNostro(const std::string& da, const std::string& a);
// Makes a new folder in an existing one; anything already at the path is Estraneo.
Nostro FaiCartellaNostra(const std::string& cartella);
// Removes a plain folder only while it is empty.
Nostro TogliCartellaVuota(const std::string& cartella);
// Removes a plain folder with everything in it. A link inside is removed itself where the system
// lets a link be opened as itself; where it does not (wine: a link to a folder opens as that
// folder), the link and the folder holding it stay, and the result is Collegamento.
Nostro CancellaAlberoNostro(const std::string& cartella);
// The same, with the entry `perUltimo` directly in the folder removed only once everything else
// is gone: a folder that cannot be emptied (a file another program holds open) keeps it.
Nostro CancellaAlberoNostro(const std::string& cartella, const std::string& perUltimo);

// A plain folder held open so that nobody can rename, move or delete it, nor any folder above it,
// while the hold lasts: a path through it keeps leading where it led when the hold began.
class CartellaTenuta {
 public:
  CartellaTenuta() = default;
  // Holds the plain folder at the path; refuses anything else.
  static CartellaTenuta Tieni(const std::string& cartella, Nostro& esito);
  // Makes the folder new, with any missing folder above it, and holds it. Anything already at the
  // path is refused: a folder there may hold what somebody else put in it.
  static CartellaTenuta Crea(const std::string& cartella, Nostro& esito);
  explicit operator bool() const { return static_cast<bool>(tenuta_); }
  const std::string& Percorso() const { return percorso_; }
  void Rilascia() { tenuta_.reset(); }

 private:
  std::string percorso_;
  std::shared_ptr<void> tenuta_;
};

// A plain file of ours held open from the moment it is made (or found) until the hold ends: while
// it lasts nobody else can replace, rename or delete it, nor rename or delete a folder above it,
// and nobody else writes it unless it was made for that (a report). Reads and writes go through
// this one handle at given positions, so what was written, checked or hashed is what a later
// reader, or a program started from it, gets.
class Tenuto {
 public:
  Tenuto() = default;
  ~Tenuto();
  Tenuto(Tenuto&& altro) noexcept;
  Tenuto& operator=(Tenuto&& altro) noexcept;
  Tenuto(const Tenuto&) = delete;
  Tenuto& operator=(const Tenuto&) = delete;

  // A new file, held to be written and read; others may only read it.
  static Tenuto Crea(const std::string& percorso, Nostro& esito);
  // A new file holding exactly these bytes, then held for reading alone, so that another program
  // that reads it but shares no writing (PowerShell) can open it. Between the write and the hold
  // another program could reach the file: the held file is read back and must hold these bytes,
  // with a single name.
  static Tenuto CreaCon(const std::string& percorso, std::string_view byte, Nostro& esito);
  // A new empty file that others may write to (a batch appends its report there) but never
  // replace, rename or delete: what LeggiTutto reads back is what was written into this very file.
  static Tenuto Resoconto(const std::string& percorso, Nostro& esito);
  // A plain file already there, held for reading alone: only while nobody has it open for
  // writing, and from then on nobody can.
  static Tenuto Apri(const std::string& percorso, Nostro& esito);
  // A file made when missing, held to be written at its end (a journal): opened before what it
  // records is done, so that a file that cannot be written is known first, and written through
  // this handle afterwards whatever stands at its name meanwhile; others may only read it.
  static Tenuto Accodato(const std::string& percorso, Nostro& esito);
  // A new file held to be written, whose hold every other process can tell (Lasciato fails on it)
  // until it ends, however the process ends: a record written as something happens.
  static Tenuto CreaEsclusivo(const std::string& percorso, Nostro& esito);
  // A file made by CreaEsclusivo whose holder is gone, held to be read and deleted; Fallito while
  // its holder lives.
  static Tenuto Lasciato(const std::string& percorso, Nostro& esito);

  explicit operator bool() const { return maniglia_ != Nessuna; }
  const std::string& Percorso() const { return percorso_; }
  // Its length now; none when the system cannot say.
  std::optional<std::int64_t> Lunghezza() const;
  // Writes at its end as it was made or found, and after what was written through it since; one
  // held by Accodato, at its end as it is now.
  Nostro Scrivi(std::string_view byte);
  // Up to n bytes from `posizione`, fewer only at the end of the file; none on a read error.
  std::optional<std::size_t> Leggi(std::int64_t posizione, char* buffer, std::size_t n) const;
  // Its whole content as it is now, read through the hold: TroppoGrande past `massimo` bytes.
  Nostro LeggiTutto(std::string& byte, std::int64_t massimo) const;
  // Flushes what was written through it to the disk.
  Nostro Scarica();
  // Deletes it as the hold ends (natively at once).
  Nostro Elimina();
  // Ends the hold.
  void Rilascia();

 private:
  static constexpr std::intptr_t Nessuna = -1;
  Tenuto(std::string percorso, std::intptr_t maniglia) : percorso_(std::move(percorso)), maniglia_(maniglia) {}
  // Per platform: the hold of what was opened, to be written at the file's end; the new file with
  // the bytes written, then held for reading alone; one opened to be read, sharing everything (no
  // hold), which LeggiNostro and LetturaNostra read through; a plain file of ours with a single
  // name emptied, or a new one, held to be written (ScritturaNostra); the end of a hold.
  static Tenuto Aperto(const std::string& percorso, std::intptr_t maniglia);
  static Tenuto ScrittoETenuto(const std::string& percorso, std::string_view byte, Nostro& esito);
  static Tenuto Leggibile(const std::string& percorso, Nostro& esito);
  static Tenuto Svuotato(const std::string& percorso, Nostro& esito);
  static void Chiudi(std::intptr_t maniglia);
  // Per platform: the bytes written at `fine_`, which moves on past them.
  Nostro ScriviDallaFine(std::string_view byte);
  friend Nostro LeggiNostro(const std::string& percorso, std::string& byte, std::int64_t massimo);
  friend class LetturaNostra;
  friend class ScritturaNostra;

  std::string percorso_;
  std::intptr_t maniglia_ = Nessuna;
  std::int64_t fine_ = 0;
  bool allaFine_ = false;
};

// A plain file of ours open for reading in pieces from any offset, so that a caller reads only
// what it needs of a file of any length. Null when anything else stands there (`esito` says what).
class LetturaNostra {
 public:
  LetturaNostra() = default;
  static LetturaNostra Apri(const std::string& percorso, Nostro& esito);
  explicit operator bool() const { return static_cast<bool>(file_); }
  // Its length now.
  Nostro Lunghezza(std::int64_t& byte) const;
  // Up to `quanti` bytes from offset `da` into `dove`; `letti` is 0 only at the end of the file.
  Nostro Leggi(std::int64_t da, char* dove, std::size_t quanti, std::size_t& letti) const;
  void Chiudi() { file_.Rilascia(); }

 private:
  Tenuto file_;
};

// A file of ours written in pieces, then put in place of another in one step. Opened over a plain
// file of ours with a single name (one left by an earlier attempt is emptied) or made new, and held
// so that no other process writes or removes it meanwhile (another writer fails); deleted when it
// is let go before it took the other's place.
class ScritturaNostra {
 public:
  ScritturaNostra() = default;
  static ScritturaNostra Apri(const std::string& percorso, Nostro& esito);
  ScritturaNostra(ScritturaNostra&&) noexcept = default;
  ScritturaNostra& operator=(ScritturaNostra&&) noexcept;
  ~ScritturaNostra();
  explicit operator bool() const { return static_cast<bool>(file_); }
  Nostro Scrivi(std::string_view byte) { return file_.Scrivi(byte); }
  // Closes it and moves it over `a` as SostituisciNostro does; when that fails, it is deleted.
  Nostro Sostituisci(const std::string& a);

 private:
  void Lascia();

  Tenuto file_;
};

// A plain file of ours with a single name, made when missing, held by this process alone while the
// hold lasts and deleted when it ends, however the process ends. Null when another process holds
// it (Fallito), or when anything else stands there (`esito` says what).
std::shared_ptr<void> TieniSolo(const std::string& percorso, Nostro& esito);

// An exclusive lock on a plain file of ours with a single name (made when missing, never
// deleted), binding every process of the user that asks for it: held while the pointer lives and
// released by the system however the process ends. Waits up to `attesa` for another holder; past
// it null, `esito` Fallito.
std::shared_ptr<void> BloccaFile(const std::string& percorso, std::chrono::milliseconds attesa, Nostro& esito);

// A refusal, its text as reports show it: the path and what stands there instead.
Nostro Rifiuto(const std::string& percorso, Esito come, bool cartella);

// For callers whose failures are exceptions: throws std::runtime_error with `cosa` followed by
// the reason when the operation was not done.
void Esigi(const Nostro& esito, std::string_view cosa);

}  // namespace torvin::File
