#pragma once
// The built-in self-test: areas that hold the engine, the tools and the host to their rules on
// the running machine, one line per check in a report, and an exit code that says whether all passed.

#include "engine/base/file_nostri.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvin::Collaudo {

// Runs every area, writes the report (UTF-8 with byte-order mark, CR LF) and returns 0 when every
// check passed, else 1.
int Esegui(const std::string& percorsoRapporto);

// One named area of the run; `Esegui` runs the program's own list.
struct Area {
  std::string Nome;
  // Null while the area is not built: the run notes it in an information line.
  std::function<void(const std::string& cartellaProva)> Esegui;
};
const std::vector<Area>& AreeDelProgramma();

// As Esegui, over a list of areas of the caller's (tests).
int EseguiAree(const std::string& percorsoRapporto, const std::vector<Area>& aree);

// Records one check: a passed check never shows its detail.
void Verifica(const std::string& nome, bool passato, const std::string& dettaglio);
// Records one failure whose explanation is a whole text, on the lines after the name.
void Fallisci(const std::string& nome, const std::string& testo);
// An information line: counts as neither pass nor failure.
void Informa(const std::string& testo);
// An information line of its own form, written as it is.
void InformaRiga(const std::string& riga);

// The detail of a list check: the first three entries (or all) joined by " | ".
std::string Elenco(const std::vector<std::string>& voci, bool tutte = false);
// "True" or "False", as details write booleans.
const char* SiNo(bool valore);

// Bytes from a generator that depends only on the seed.
std::string ByteCasuali(int lunghezza, int seme);
// Creates or truncates the file and sets its length without writing data.
void FileDiMisura(const std::string& percorso, std::int64_t lunghezza);
// Sets the file's (or folder's) last write time (Unix seconds).
void ImpostaUltimaScrittura(const std::string& percorso, double secondiUnix);
// True when the process token counts as a member of the built-in Administrators group.
bool Amministratore();
// Starts System32's netsh.exe hidden with the arguments, waits at most 20 s, uses nothing it says.
void EseguiNetsh(const std::string& argomenti);
// Keys of the Italian table that have no English text, in table order.
std::vector<std::string> SenzaInglese();

// The areas' scratch folders and files lie where the user can write (the temporary folder, the
// profile), and the self-test runs as administrator: each is made new and opened as itself, never
// through a link, and each folder made is held (File::CartellaTenuta) until it is removed, so that
// nothing can be swapped in its place meanwhile. The helpers below throw with the reason when
// they cannot; FileDiMisura and ImpostaUltimaScrittura follow the same rule.
// Makes the missing folders down to `cartella`; the nearest existing one must be a plain folder,
// and is held too.
void CreaCartelleDiProva(const std::string& cartella);
// Lets go of the holds on `cartella` and the folders below it (before they are removed).
void LasciaCartella(const std::string& cartella);
// Writes the bytes to a plain file, made new when missing.
void ScriviDiProva(const std::string& percorso, std::string_view byte);

// Where a run leaves its marks: every folder the self-test makes at a fixed name carries this
// file, so a later run knows the folder is its own and may remove it.
inline constexpr const char* Contrassegno = ".torvin-collaudo";
// "torvin-collaudo-" and 8 lower-case hexadecimal digits: the name of a run folder.
bool NomeDiProva(std::string_view nome);
// Makes `cartella` new, holds it and writes its mark; `momento` names the moment between the
// folder and its mark (Sosta). Not done when anything already stands there, a link included.
File::Nostro CreaCartellaNostra(const std::string& cartella, const std::string& momento);
// Removes `cartella` when it is ours: it carries our mark (then with everything in it, the mark
// last, so that a folder that cannot be emptied stays ours), or it is empty (a run was killed
// between making it and marking it). Anything else at that name is left as it is and answered
// Estraneo; a link there is never followed nor removed (Collegamento).
File::Nostro RimuoviCartellaNostra(const std::string& cartella);

// A folder at a name that may be the user's own (npm's ".npm" and "_cacache"): a record entry
// alone, forged or not, must never remove the user's folder of that name, so the self-test's
// appears there only with its mark in it. It is made and marked beside, at `posa` (a name as
// NomeDiProva takes, which the record holds before it is made), and moved into place in one
// step, then held; `momento` names the moment between making it and marking it.
File::Nostro CreaCartellaAlPosto(const std::string& cartella, const std::string& posa, const std::string& momento);
// Removes such a folder only while it carries the mark and holds nothing else, moved aside to
// `posa` first (when given) and removed there, so that no moment leaves it unmarked at its name.
// Anything else is left as it is (Estraneo).
File::Nostro TogliCartellaAlPosto(const std::string& cartella, const std::optional<std::string>& posa);

}  // namespace torvin::Collaudo
