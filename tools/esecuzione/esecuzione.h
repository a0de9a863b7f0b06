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
// Callers build their command lines with the text helpers of engine/base/testi_comando.h, which
// write outside values into cmd.exe and PowerShell text so that the value can never change what
// the command does.
// Both stand on the two platform calls of engine/base/processi_esterni.h, where a native test
// puts a stand-in.

#include "engine/base/json.h"
#include "engine/base/processi_esterni.h"
#include "engine/base/testi_comando.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace torvin::Esecuzione {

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
// with nothing written or started; a line longer than cmd.exe reads is refused, never written.
// The batch and the script are written new in a new folder and held so that nobody else can
// change them until the batch has ended. The work folder is removed after the run, unless the
// run failed before the batch started (it stays for inspection, marked NonAvviato when the shell
// started nothing) or the batch is still running (its files stay held while this program runs).
EsitoBatch EseguiBatch(const Batch& batch);

// The empty file a work folder gets when the shell started nothing for it.
inline constexpr std::string_view NonAvviato = "non-avviato";

// Removes the work folders ("torvin-fw-" or "torvin-manut-" and 32 hexadecimal digits) that no
// batch can be running any more: those marked NonAvviato, and those last written before the
// system started (`avvioSistema`, a file time; 0 when unknown), since no process outlives a
// restart and every batch runs in a folder made for it. A folder whose batch outlived its wait
// carries no mark and stays until then. Links are left alone. Never throws.
void SpazzaCartelle(const std::string& temp, std::uint64_t avvioSistema);
// The same over the user's temporary folder, at the program's start.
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
