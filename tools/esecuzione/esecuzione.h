#pragma once
// The two ways the program runs other programs:
//
// - Elevated: commands that need administrator rights go into a batch file in a fresh folder of
//   the user's temporary folder, which System32's cmd.exe runs through the shell verb "runas"
//   (one approval prompt for the whole batch). Every program in it is named by its full path.
//   After each command the batch writes that command's exit code to a report file made and held
//   by this program, and a last line once it has reached its end: the run is done only when the
//   report says every command succeeded.
// - Hidden: a console program runs without a window, its standard output and error captured;
//   after a time-out it is killed together with every process it started.
//
// Callers build their command lines with the text helpers of engine/base/testi_comando.h, which
// write outside values into cmd.exe and PowerShell text so that the value can never change what
// the command does.
// Both stand on the two platform calls of engine/base/processi_esterni.h, where a native test
// puts a stand-in.

#include "engine/base/json.h"
#include "engine/base/processi_esterni.h"
#include "engine/base/testi_comando.h"
#include "engine/rifiuto.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace torvin::Esecuzione {

// ---- the elevated batch ----

enum class Variante {
  Firewall,      // folder "torvin-fw-…", 60 s wait, errors worded for the firewall
  Manutenzione,  // folder "torvin-manut-…", 240 s wait, optional script
};

// One command of a batch: one line, and the exit codes besides 0 with which the program says
// that it did what was asked (any other code fails the command).
struct Passo {
  Passo(std::string comando, std::vector<int> ancheRiusciti = {})
      : Comando(std::move(comando)), AncheRiusciti(std::move(ancheRiusciti)) {}
  Passo(const char* comando) : Passo(std::string(comando)) {}

  std::string Comando;
  std::vector<int> AncheRiusciti;
  // The service this command starts, when it starts one: the step is then judged by the
  // service's state after the batch, read without elevation (running: done, whatever the command
  // answered; stopped: failed), and by its exit code only when the state cannot be read.
  std::string Servizio;
};

struct Batch {
  Variante Tipo = Variante::Firewall;
  // In order. Manutenzione: "@@SEGNO@@" and "@@SCRIPT@@" in a command become the report and
  // script paths (with "%" doubled), so write them inside double quotes.
  std::vector<Passo> Comandi;
  // Manutenzione: written as azione.ps1 (UTF-8 with byte-order mark) when not empty, its
  // "@@SEGNO@@" replaced by the report's path as a PowerShell literal (it may append lines there).
  std::string Script;
  std::uint32_t AttesaMs = 0;  // 0: the variant's own wait
};

struct EsitoBatch {
  bool Fatto = false;                 // the batch reached its end and every command succeeded
  std::optional<std::string> Errore;  // otherwise the text to show: worded for the variant, or
                                      // naming each command that failed with its exit code
  std::string Segno;                  // what the commands themselves wrote to the report, trimmed
  std::optional<Rifiuto> Perche;      // Errore with its code
};

// Runs the batch elevated and waits for it. A Firewall batch without commands is done at once,
// with nothing written or started; a line longer than cmd.exe reads is refused, never written,
// and the reply says what stopped a batch that could not be prepared.
// The folder, the batch, the script and the report ("fatto.txt") are made new, never through a
// link, and held so that nobody else can change them until the batch has ended. The work folder
// is removed after the run, unless the run failed before the batch started (it stays for
// inspection, marked NonAvviato) or the batch is still running (its files stay held while this
// program runs).
EsitoBatch EseguiBatch(const Batch& batch);

// A batch's report as read back: the batch writes "avviato" first, after each command "passo", the
// command's number and its exit code, and "fatto" once it has reached its end; lines between are
// the commands' own (a script may append there). Of two codes for one command the later counts.
struct Resoconto {
  bool Finito = false;                     // its last line is the batch's last
  std::vector<std::optional<int>> Codici;  // one per command, none where the report names none
  std::string Altro;                       // the commands' own lines, trimmed, joined by "\n"
};
Resoconto LeggiResoconto(std::string_view testo, std::size_t comandi);

// The notes of a work folder: InCorso, made first and held by the program that made the folder
// for as long as that program lives, and NonAvviato, an empty file, when the shell started nothing.
inline constexpr std::string_view NonAvviato = "non-avviato";
inline constexpr std::string_view InCorso = "in-corso";

// Removes the work folders ("torvin-fw-" or "torvin-manut-" and 32 hexadecimal digits) whose
// program is gone (nobody holds their InCorso) and whose batch cannot be running, whatever their
// age: those whose report holds no line (the batch never started), those marked NonAvviato, those
// whose report reached the batch's end, and those last written before the system started
// (`avvioSistema`, a file time; 0 when unknown), since no process outlives a restart. A folder
// whose batch outlived its wait and its program stays until the batch ends. Links are left alone.
// Never throws.
void SpazzaCartelle(const std::string& temp, std::uint64_t avvioSistema);
// The same over the user's temporary folder, at every start of the program.
void SpazzaCartelleRimaste();

// ---- the hidden process ----

// `programma` is a full path, or a bare name taken from System32 (Comando::ProgrammaDiSistema).
// Throws when it cannot be started.
EsitoProcesso EseguiNascosto(const std::string& programma, const std::string& argomenti, std::uint32_t attesaMs);

}  // namespace torvin::Esecuzione

// The maintenance variants, for the maintenance actions.
namespace torvin::Manutenzione {

// {"ok": true, "out": testo}: the success reply of every maintenance action.
Json Esito(const std::string& testo);
// An elevated batch: Esito(risultato + "\n" + the lines the script left in the report), or
// {"err": the text of the failure}.
Json EseguiElevato(const std::vector<Esecuzione::Passo>& comandi, const std::string& risultato, const std::string& script);
Json ComandoElevato(const Esecuzione::Passo& comando, const std::string& risultato);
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
