#pragma once
// The programs installed for the logged-on user: the entries of the three Uninstall registry
// views and the user's Store packages, each measured on disk and given a file whose icon stands
// for it; and whether a program is still there once its uninstaller has run.
//
// What comes from the system (registry values, the package manager, the drive type) passes
// through one seam, Programmi::Sistema, so that the merging, filtering and measuring can be shown
// on snapshots. The native build reads its snapshot from "programmi.json" on the stand-in machine
// ($TORVIN_MACCHINA).

#include "engine/annullamento.h"
#include "engine/base/sostituibile.h"
#include "engine/base/unicode.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvin {

// One installed program or Store app.
struct Programma {
  std::string Nome;
  std::string Editore;           // empty when none is declared
  std::string Versione;
  std::string Cartella;          // install folder; empty when none
  std::string Disinstallazione;  // the command that uninstalls it; empty when none
  std::string Icona;             // a file whose icon stands for the program; empty when none
  std::string Chiave;            // where it was found: "HKLM (32 bit)\…\Uninstall\Name", "pacchetto Family"
  std::string Id;                // the Store package family name; empty for registry programs
  std::string Tipo = "disinstallatore";  // "disinstallatore", "nessuno" or "store"
  std::int64_t Peso = 0;         // bytes; 0 when none was found
  double Installato = 0;         // install date, Unix seconds; 0 when none was found
  bool Silenziosa = false;       // Disinstallazione is the quiet uninstall command
  bool PesoStimato = false;      // Peso is what the program declares, not what was measured
};

namespace Programmi {

// The places searched, in this order: HKLM in the 64-bit view, HKLM in the 32-bit view, HKCU.
enum class Vista { Macchina64, Macchina32, Utente };
inline constexpr std::array<Vista, 3> Viste = {Vista::Macchina64, Vista::Macchina32, Vista::Utente};

// One value of an Uninstall entry, as the registry holds it.
struct Valore {
  enum class Genere { Testo, Intero, Altro };
  Genere Tipo = Genere::Altro;
  std::string Testo;        // REG_SZ, or REG_EXPAND_SZ with its variables expanded
  std::int32_t Intero = 0;  // REG_DWORD
};
// The values of one entry, by name (names ignore case, as the registry's do).
using Valori = std::map<std::string, Valore, MinoreIC>;

// One package of the current user, as the Store package manager describes it.
struct Pacchetto {
  std::string Famiglia;  // Id.FamilyName
  std::string Nome;      // DisplayName when it reads and is not empty, else Id.Name
  std::string Editore;   // PublisherDisplayName; empty when it cannot be read
  std::string Versione;  // Id.Version as "Major.Minor.Build.Revision"
  std::string Cartella;  // InstalledPath; empty before Windows 10 build 19041 or when unreadable
  bool Framework = false;
  bool Risorsa = false;
  bool DiSistema = false;  // SignatureKind is System
};

// What the list of installed programs asks of the machine.
class Sistema {
 public:
  virtual ~Sistema() = default;

  // The names of the subkeys of the view's Uninstall key; none when that key does not exist.
  // Throws when it cannot be read.
  virtual std::optional<std::vector<std::string>> Voci(Vista vista) const = 0;
  // The values of one subkey; none when it does not exist (any more). Throws when it cannot be read.
  virtual std::optional<Valori> Leggi(Vista vista, const std::string& voce) const = 0;
  // Every package of the current user, in the package manager's order; a package whose
  // properties cannot be read is left out. Throws when the package manager cannot be reached.
  virtual std::vector<Pacchetto> Pacchetti() const = 0;
  // Whether the current user has a package of the family; throws when it cannot be asked.
  virtual bool HaPacchetto(const std::string& famiglia) const = 0;
  // Whether the path names a network share or a remote drive.
  virtual bool DiRete(const std::string& percorso) const = 0;

  // The one in use: the machine's own unless a test put a stand-in in its place.
  static const Sistema& Attuale();
};

// While alive, puts a test's stand-in in the machine's place (tests only).
using SistemaSostituito = Sostituzione<Sistema>;

// The machine's own, defined per platform.
const Sistema& SistemaDelProgramma();

using Avanzamento = std::function<void(const std::string&)>;

// The registry programs, then the Store apps, largest first. With `misura` the registry
// programs' folders and the Store apps are measured on disk; without it nothing is measured
// (the leftover check wants the names only).
std::vector<Programma> Elenco(const Avanzamento& avanzamento, const Annullamento& flag, bool misura);

// Whether a program is still installed: for "store" a package of the family `ident`, otherwise
// an Uninstall entry whose uninstall command is `ident`. Any failure answers true, so that a
// watch goes on waiting rather than drop a program that may still be there.
bool AncoraPresente(const std::string& tipo, const std::string& ident);

// ---- the steps, each on its own ----

// One Uninstall entry as a program; none for an entry that is no program of the user's (no
// name, a system component, an update, a part of another program).
std::optional<Programma> DaChiave(const Valori& valori, Vista vista, const std::string& voce);
// "yyyyMMdd" (Gregorian, whatever the user's calendar) as local midnight in Unix seconds; 0 otherwise.
double DataInstallazione(std::string_view testo);
// "HKLM (32 bit)\…\Uninstall\" + the entry's name.
std::string Origine(Vista vista, const std::string& voce);
// Measures the programs' own folders, 4 at a time, each folder once; gives an icon file to
// those without one. Only cancellation leaves it.
void Misura(std::vector<Programma>& programmi, const Avanzamento& avanzamento, const Annullamento& flag);
// Whether a folder may be measured as a program's own: not a drive root, not one of the large
// shared folders, not on the network.
bool CartellaPropria(const std::string& cartella);
// The largest "*.exe" of the folder itself that is not an uninstaller; empty when none.
std::string Eseguibile(const std::string& cartella);
// The current user's Store apps; an empty list when the package manager cannot be asked.
std::vector<Programma> DelloStore(const Avanzamento& avanzamento, const Annullamento& flag, bool misura);
// The logo of a Store app: the shortest "*Logo*.png" or "*Icon*.png" in its "Assets" folder,
// or in the folder itself without one; empty when none.
std::string Logo(const std::string& cartella);

}  // namespace Programmi

}  // namespace torvin
