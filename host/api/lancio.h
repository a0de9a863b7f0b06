#pragma once
// What the uninstall route starts through the shell: a program's own uninstaller, or the system's
// settings page of installed applications. Neither is waited for.

#include <string>

namespace torvin::Lancio {

// Starts the program with its arguments; throws with the system's reason when it cannot. Only a
// full path is started: the shell's own search (the current folder, every PATH entry) never
// chooses what runs.
void Programma(const std::string& programma, const std::string& argomenti);

// Opens an address such as "ms-settings:appsfeatures" with its handler; throws when it cannot.
void Apri(const std::string& indirizzo);

}  // namespace torvin::Lancio
