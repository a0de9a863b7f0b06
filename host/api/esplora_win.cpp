#include "host/api/api.h"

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

}  // namespace torvin
