#include "host/api/api.h"

#include "engine/base/errori_win.h"
#include "engine/base/unicode_win.h"

#include <windows.h>

#include <shellapi.h>

namespace torvin {

void Api::AvviaConShell(const std::string& programma, const std::string& argomenti) {
  const std::wstring file = Largo(programma), parametri = Largo(argomenti);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.lpParameters = parametri.c_str();
  info.nShow = SW_SHOWNORMAL;
  ::ShellExecuteExW(&info);
}

std::optional<std::string> Api::ApriConShell(const std::string& percorso) {
  const std::wstring file = Largo(percorso);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // No dialog of the shell's own (a type without a program asks which one to use): the page
  // shows the failure instead, and nothing waits on a window nobody sees.
  info.fMask = SEE_MASK_FLAG_NO_UI;
  info.lpVerb = nullptr;
  info.lpFile = file.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (::ShellExecuteExW(&info)) return std::nullopt;
  // The file is what the system's messages of a failed start name ("%1 is not a valid...").
  return MessaggioDiSistema(::GetLastError(), {percorso});
}

}  // namespace torvin
