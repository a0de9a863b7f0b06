#pragma once
// The two ways the program runs other programs:
//
// - Elevated: commands that need administrator rights go into a batch file in a fresh folder of
//   the user's temporary folder, which System32's cmd.exe runs through the shell verb "runas"
//   (one approval prompt for the whole batch). The batch's last line writes a marker file; the
//   run counts as done only when the marker exists after the wait, never by an exit code.
// - Hidden: a console program runs without a window, its standard output and error captured;
//   after a time-out it is killed together with every process it started.
//
// Callers build their command lines with the text helpers below, which write outside values
// into cmd.exe and PowerShell text so that the value can never change what the command does.
// A native test puts a stand-in Sistema in place of the two platform calls.

#include "engine/base/json.h"
#include "engine/base/sostituibile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace torvin::Esecuzione {

// ---- text helpers (pure) ----

// A value written between double quotes into a line of a batch file: every "%" doubled (cmd
// expands %NAME% even inside quotes) and a trailing run of backslashes doubled (so "\" cannot
// escape the closing quote for the program that reads the arguments). None when the value holds
// a double quote or a control character (a line break would start a new command).
std::optional<std::string> ValoreBatch(std::string_view valore);

// A value written between double quotes onto the command line that cmd.exe /c runs (no batch
// file). There "%" cannot be escaped: a lone one stays as it is, but two could enclose the name
// of a variable, so a second "%" is refused, as are double quotes and control characters.
// Trailing backslashes are doubled as above.
std::optional<std::string> ValoreCmd(std::string_view valore);

// True when the text holds no control character (C0 or DEL): it stays one line of a batch file.
bool UnaRiga(std::string_view testo);

// The batch file's text: "@echo off", "chcp 65001 >nul", the commands, the marker line; CR LF
// after every line. The commands are written as given: each must be one line (UnaRiga).
std::string TestoBatch(const std::vector<std::string>& comandi, std::string_view rigaSegno);

// A PowerShell literal in single quotes. PowerShell also takes U+2018 to U+201B as single
// quotes, so those are doubled along with the apostrophe.
std::string LetteralePowerShell(std::string_view testo);

// One argument for CreateProcess, quoted by the rules programs use to split their command line.
std::string ArgomentoProcesso(std::string_view argomento);

// The parameters of cmd.exe that run `comando` without the user's AutoRun command (/d), without
// delayed expansion (/v:off), with the whole command between one outer pair of quotes (/s /c).
std::string ParametriCmd(std::string_view comando);

// The full path of a program in System32 ("cmd.exe", "reg.exe", "taskkill"...; "powershell" is
// Windows PowerShell's), so that no folder searched before System32 can stand in for it. The
// empty text when the system folder is unknown.
std::string ProgrammaDiSistema(std::string_view nome);

// ---- the platform ----

struct EsitoElevato {
  bool Avviato = false;      // the shell started the process
  bool Terminato = false;    // it ended within the wait (false when the shell gave no handle)
  std::uint32_t Codice = 0;  // the Windows error of a failed start; 0 when there is none
  std::string Messaggio;     // the system's text of that failure
};

struct EsitoProcesso {
  std::string Uscita;     // standard output, decoded from the code page the console wrote in
  std::string Errori;     // standard error, the same way
  int Codice = -1;        // exit code; -1 after a time-out
  bool Scaduto = false;   // killed at the time-out, with every process it started
};

class Sistema {
 public:
  virtual ~Sistema() = default;
  // Starts the program through the shell with the verb "runas" (so Windows asks for approval),
  // window hidden, and waits at most `attesaMs` for it. Never throws.
  virtual EsitoElevato Elevato(const std::string& programma, const std::string& parametri,
                               std::uint32_t attesaMs) const = 0;
  // Starts the program (a full path) directly with the argument string unchanged, no window,
  // inside a job so a time-out kills the whole tree; reads both pipes at once. Throws when the
  // program cannot be started.
  virtual EsitoProcesso Nascosto(const std::string& programma, const std::string& argomenti,
                                 std::uint32_t attesaMs) const = 0;

  // The one in use: the machine's own unless a test put a stand-in in its place.
  static const Sistema& Attuale();
};

// While alive, puts a test's stand-in in the machine's place (tests only).
using SistemaSostituito = Sostituzione<Sistema>;

// The machine's own, defined per platform. The native build has no elevation: its stand-in
// answers as a user who refuses the prompt, and it starts no hidden process.
const Sistema& SistemaDelProgramma();

// ---- the elevated batch ----

enum class Variante {
  Firewall,      // folder "torvin-fw-…", marker written with ">", 60 s wait, errors worded for the firewall
  Manutenzione,  // folder "torvin-manut-…", marker appended with ">>", 240 s wait, optional script
};

struct Batch {
  Variante Tipo = Variante::Firewall;
  // One line each, in order. Manutenzione: "@@SEGNO@@" and "@@SCRIPT@@" in a command become the
  // marker and script paths (with "%" doubled), so write them inside double quotes.
  std::vector<std::string> Comandi;
  // Manutenzione: written as azione.ps1 (UTF-8 with byte-order mark) when not empty, its
  // "@@SEGNO@@" replaced by the marker path as a PowerShell literal.
  std::string Script;
  std::uint32_t AttesaMs = 0;  // 0: the variant's own wait
};

struct EsitoBatch {
  bool Fatto = false;                 // the marker existed after the wait
  std::optional<std::string> Errore;  // otherwise the text to show, worded for the variant
  std::string Segno;                  // Manutenzione, when done: the marker's text, trimmed
};

// Runs the batch elevated and waits for it. A Firewall batch without commands is done at once,
// with nothing written or started. The work folder is removed after the run, unless the run
// failed before the batch started (it stays for inspection) or the batch is still running.
EsitoBatch EseguiBatch(const Batch& batch);

// ---- the hidden process ----

// `programma` is a full path, or a bare name taken from System32 (ProgrammaDiSistema).
// Throws when it cannot be started.
EsitoProcesso EseguiNascosto(const std::string& programma, const std::string& argomenti, std::uint32_t attesaMs);

}  // namespace torvin::Esecuzione

// The maintenance variants, for the maintenance actions.
namespace torvin::Manutenzione {

// {"ok": true, "out": testo}: the success reply of every maintenance action.
Json Esito(const std::string& testo);
// An elevated batch: Esito(risultato + "\n" + the lines the script left in the marker), or
// {"err": the text of the failure}.
Json EseguiElevato(const std::vector<std::string>& comandi, const std::string& risultato, const std::string& script);
Json ComandoElevato(const std::string& comando, const std::string& risultato);
// A hidden process: (standard output + "\n" + standard error, trimmed; exit code), or after the
// time-out (man.err.nonrisponde with the seconds; -1). A failure to start is thrown.
std::pair<std::string, int> EseguiNascosto(const std::string& programma, const std::string& argomenti, int secondi);

}  // namespace torvin::Manutenzione

// The battery variant, for the battery card.
namespace torvin::Batteria {

// Windows PowerShell with the arguments, at most 20 s: (standard output; exit code), or ("", -1)
// after a time-out or any failure.
std::pair<std::string, int> PowerShell(const std::string& argomenti);

}  // namespace torvin::Batteria
