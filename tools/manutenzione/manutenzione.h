#pragma once
// The Maintenance page's ten one-click fixes: their texts, and running one. Actions that need
// administrator rights go through the elevated batch, the others through hidden console programs
// or the shell (tools/esecuzione); a stand-in Piattaforma lets tests run them without Windows.

#include "engine/base/json.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace torvin::Manutenzione {

struct Attivita {
  std::string Id;
  std::string Nome;
  std::string Nota;
  bool Admin = false;
  std::string Avviso;  // empty when the action has no warning

  friend bool operator==(const Attivita&, const Attivita&) = default;
};
std::ostream& operator<<(std::ostream& uscita, const Attivita& a);

// The ten actions in the page's order, with their texts in the current language.
std::vector<Attivita> AttivitaElenco();
// [{"id", "nome", "nota", "admin", "avviso" only when there is one}, ...]
Json Elenco();
// Runs the action: {"ok": true, "out": text to show} or {"err": text}. Never throws.
Json Esegui(std::string_view id);

// ---- the pieces of the actions ----

// taskkill /f /im explorer.exe (any failure ignored), then a pause while Explorer lets go of its
// files.
void FermaExplorer();
// Starts the Windows folder's explorer.exe through the shell; the failure's text, or none.
std::optional<std::string> AvviaExplorer();

struct CacheSvuotata {
  std::int64_t Byte = 0;  // size of the files deleted
  int Conteggio = 0;      // files deleted
  int Rimasti = 0;        // files that matched but could not be deleted (held open by a program)
};
// Deletes the files directly in the local Explorer folder whose names match the wildcard pattern.
CacheSvuotata SvuotaCacheExplorer(std::string_view modello);
// A file of a listing taken before, with the size the listing gave.
struct FileElencato {
  std::string Nome;
  std::int64_t Peso = 0;
};
// The deleting half: the files of `cartella` as listed. One gone since the listing was not
// deleted by this run and counts neither as deleted nor as left.
CacheSvuotata EliminaElencati(const std::string& cartella, const std::vector<FileElencato>& file);

// The disks' own health lines, or {"err": man.err.dischi} when none is reported.
Json SaluteDischi();
// The health word of a disk in the current language.
std::string StatoDisco(std::string_view testo);
// The lines of SaluteDischi from the query's output ("name|health|media|size" per disk).
std::vector<std::string> RigheDischi(std::string_view uscita);

// Windows wildcard matching of one name: "*" any run, "?" one character, case ignored.
bool CorrispondeJolly(std::string_view nome, std::string_view modello);
// The drive of the profile folder ("C:" for C:\Users\name), "C:" when the path has no drive letter.
std::string Unita(std::string_view profilo);

// The restore-point script (azione.ps1): per volume it keeps the newest shadow copy and deletes
// the others, then writes one line per copy it saw ("copia|volume|id|tenuta|tolta|rimasta") and
// "fine" to the marker.
std::string ScriptRipristino();
// The sentence for the marker's lines; none when the script did not reach its end.
std::optional<std::string> MessaggioRipristino(std::string_view segno);

// ---- the platform ----

class Piattaforma {
 public:
  virtual ~Piattaforma() = default;
  // Starts a program through the shell as a double-click would (no verb, normal window) and
  // does not wait; the failure's text, or none.
  virtual std::optional<std::string> Apri(const std::string& programma) const = 0;
  virtual void Pausa(std::uint32_t ms) const = 0;

  // The one in use: the machine's own unless a test put a stand-in in its place.
  static const Piattaforma& Attuale();
};

// While alive, makes `sostituta` the current platform (tests only).
class PiattaformaSostituita {
 public:
  explicit PiattaformaSostituita(const Piattaforma& sostituta);
  ~PiattaformaSostituita();
  PiattaformaSostituita(const PiattaformaSostituita&) = delete;
  PiattaformaSostituita& operator=(const PiattaformaSostituita&) = delete;

 private:
  const Piattaforma* precedente_;
};

// The machine's own: the shell on Windows; natively nothing starts.
const Piattaforma& PiattaformaDelProgramma();

}  // namespace torvin::Manutenzione
