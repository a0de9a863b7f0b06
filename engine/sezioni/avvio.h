#pragma once
// The "avvio" section: the programs Windows starts at sign-in, from the Run keys and the Startup
// folders, each with the on/off value Windows keeps for it under its StartupApproved keys.
// Switching writes that value only, so the entry stays listed and the change can be undone. The
// current user's values are written directly; machine-wide ones by one elevated command prompt
// that runs reg.exe for each of them, behind a single approval prompt.

#include "engine/rifiuto.h"
#include "engine/ritrovamento.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace torvin {

// One startup entry.
struct VoceAvvio {
  std::string Nome;        // the Run value's name; a Startup-folder file's name without extension
  std::string Comando;     // the Run value's text as stored; a Startup-folder file's full path
  std::string Percorso;    // the program file found in the command, or empty; a Startup-folder file's full path
  std::string Origine;     // the source's label in the current language
  std::string Chiave;      // "HKCU\…" or "HKLM\…": the StartupApproved key of its on/off value
  std::string NomeValore;  // the name of that value
  bool Sistema = false;       // machine-wide: switching it needs elevation
  bool Disabilitato = false;  // switched off according to its StartupApproved value

  friend bool operator==(const VoceAvvio&, const VoceAvvio&) = default;
};

namespace Avvio {

enum class Alveare { Utente, Macchina };  // HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE

// The entries of the five sources, sorted by name ignoring case.
std::vector<VoceAvvio> Elenco();

// Writes the on or off value of each entry: the user's at once, the machine-wide ones through one
// elevated command (waited for at most 30 s). Gives the error text, if any, and how many
// entries were handled. A machine-wide entry whose value name cannot be carried on the command
// line safely, whose key is not one of the machine's StartupApproved keys, or whose command would
// take the line past what cmd.exe runs, is left out, and its name added to `lasciate` when given.
std::pair<std::optional<Rifiuto>, int> Applica(const std::vector<VoceAvvio>& voci, bool acceso,
                                              std::vector<std::string>* lasciate = nullptr);

// Steps, for the tests.
// Off when the value exists, is REG_BINARY, and its first byte is odd.
bool Spenta(Alveare alveare, const std::string& chiave, const std::string& nome);
// The program file a command starts: the quoted text at its start, else its shortest prefix
// ending at a blank that names an existing file, else the whole command if it is a file.
std::string Eseguibile(std::string_view comando);
// 0x03, three zero bytes, the current UTC time as a little-endian FILETIME.
std::string ValoreSpento();
// 0x02 and eleven zero bytes.
std::string ValoreAcceso();
// The key without its hive word ("HKCU\A\B" -> "A\B").
std::string SenzaRadice(std::string_view chiave);
// The reg.exe command that writes `valore` for a machine-wide entry; none when the entry cannot
// be written safely (see Applica).
std::optional<std::string> ComandoReg(const VoceAvvio& voce, std::string_view valore);

}  // namespace Avvio

namespace Scansione {

// The findings "startup-user" and "startup-system", one group per entry.
std::vector<RitrovamentoPtr> Avvio();

}  // namespace Scansione

}  // namespace torvin
