#include "host/api/api.h"

#include "engine/base/errori_win.h"
#include "engine/base/unicode_win.h"

#include <windows.h>

#include <shellapi.h>

namespace torvin {

void Api::MostraInEsplora(const std::string& percorso) {
  // Windows paths cannot hold a quotation mark; one here could only close the quoted argument
  // early and pass Explorer switches of the sender's choosing.
  if (percorso.find('"') != std::string::npos) return;
  const std::wstring argomenti = L"/select,\"" + Largo(percorso) + L"\"";
  ::ShellExecuteW(nullptr, L"open", L"explorer.exe", argomenti.c_str(), nullptr, SW_SHOWNORMAL);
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
  return MessaggioDiSistema(::GetLastError());
}

}  // namespace torvin
