#pragma once
// The built-in self-test: areas that hold the engine, the tools and the host to their rules on
// the running machine, one line per check in a report, and an exit code that says whether all passed.

#include <cstdint>
#include <functional>
#include <string>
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
// Sets the file's last write time (Unix seconds).
void ImpostaUltimaScrittura(const std::string& percorso, double secondiUnix);
// True when the process token counts as a member of the built-in Administrators group.
bool Amministratore();
// Starts System32's netsh.exe hidden with the arguments, waits at most 20 s, uses nothing it says.
void EseguiNetsh(const std::string& argomenti);
// Keys of the Italian table that have no English text, in table order.
std::vector<std::string> SenzaInglese();

// Where a run leaves its marks: every folder the self-test makes at a fixed name carries this
// file, so a later run knows the folder is its own and may remove it.
inline constexpr const char* Contrassegno = ".torvin-collaudo";
// Creates `cartella` fresh with its mark; false when something not of ours already stands there.
bool CreaCartellaNostra(const std::string& cartella);
// Removes `cartella` with its content when it carries our mark; never follows a reparse point.
void RimuoviCartellaNostra(const std::string& cartella);
// Removes `cartella` only while it is empty: the system refuses a folder with anything in it.
void TogliSeVuota(const std::string& cartella);

}  // namespace torvin::Collaudo
