/*
 * Starts programs and opens addresses through ShellExecuteExW with the "open" verb. Programma
 * first refuses any path that Elenco::Assoluto rejects, and every shell failure becomes an
 * exception carrying the system's reason, with the file named.
 */
#include "host/api/lancio.h"

#include "engine/base/elenco.h"
#include "engine/base/errori_win.h"
#include "engine/base/unicode_win.h"

#include <windows.h>

#include <shellapi.h>

#include <stdexcept>

namespace torvin::Lancio {

namespace {

void Esegui(const std::wstring& file, const std::wstring& argomenti) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  // No dialog of the shell's own: a failure comes back here and the page shows it.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  // Empty arguments are passed as null, not as an empty string.
  info.lpParameters = argomenti.empty() ? nullptr : argomenti.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!::ShellExecuteExW(&info)) LanciaUltimoErrore(Stretto(file));
}

}  // namespace

void Programma(const std::string& programma, const std::string& argomenti) {
  if (!Elenco::Assoluto(programma)) throw std::runtime_error("programma non trovato: " + programma);
  Esegui(Largo(programma), Largo(argomenti));
}

void Apri(const std::string& indirizzo) { Esegui(Largo(indirizzo), {}); }

}  // namespace torvin::Lancio
