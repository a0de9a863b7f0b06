#pragma once
// Outside values written into command text: batch lines, cmd.exe command lines, PowerShell
// literals and process arguments, so that a value can never change what the command does; and
// the full paths of the system's own programs, so that no other folder can stand in for them.
// Used by everything that starts a program: the startup section, the runners, the firewall,
// maintenance.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace torvin::Comando {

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

// cmd.exe reads no line, of a batch file or of its own command line, longer than this many
// UTF-16 code units: the rest would be cut off or the line refused.
inline constexpr std::size_t RigaMassimaCmd = 8191;
// True when the line is within RigaMassimaCmd.
bool EntroRigaCmd(std::string_view riga);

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

// The same for a program of the Windows folder itself ("explorer.exe" lives there, not in
// System32). The empty text when the Windows folder is unknown.
std::string ProgrammaDiWindows(std::string_view nome);

// ProgrammaDiSistema between double quotes, to head a line of a batch file (ValoreBatch): cmd.exe
// would otherwise look for a bare name in the current folder and then along PATH. None when the
// system folder is unknown or its path cannot be written into a batch line.
std::optional<std::string> ProgrammaBatch(std::string_view nome);

}  // namespace torvin::Comando
