#pragma once
// Program entry with the window's services chosen by the caller (tests use stand-ins).

#include "host/finestra/finestra_win.h"

#include <functional>
#include <string>
#include <vector>

namespace torvin::Programma {

// The self-test is passed in too, so that a test of the mode choice need not run the real one.
using Autoverifica = std::function<int(const std::string& percorsoRapporto)>;

int Main(const std::vector<std::string>& argomenti, const Finestra::Servizi& servizi,
         const Autoverifica& collaudo);

// Turns the system's critical-error boxes off for this process: probing a drive that has no
// medium (an empty card reader, while looking for Recycle Bins) must fail quietly, not ask
// the user to insert a disk.
void SenzaDialoghiDiErrore();

// An exception nobody handles, on any thread, ends the process at once with the exception's
// code. Under wine the default handling can leave the process alive with one thread, and with
// it the writer of Chromium's command pipe, so Chromium would run on.
void FineAlCrollo();

}  // namespace torvin::Programma
