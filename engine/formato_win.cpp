/*
 * Shows the Windows open-file dialog with two filters, executables first and then all files, and
 * returns the chosen path converted back with Stretto, or nothing when the user cancels or no path
 * comes back.
 */
#include "engine/formato.h"

#include "engine/base/unicode_win.h"

#include <windows.h>

#include <commdlg.h>

#include <algorithm>
#include <vector>

namespace torvin::Formato {

std::optional<std::string> ScegliFile(const std::string& titolo, const std::string& filtroEseguibili,
                                      const std::string& filtroTutti, const std::string& cartellaIniziale) {
  // The filter is pairs of display text and pattern, each ended by a null character, with one more
  // null closing the list; both extra pushes at the end are needed, since the string's own
  // terminator is not counted by c_str's contents.
  std::wstring filtro = Largo(filtroEseguibili);
  filtro.push_back(L'\0');
  filtro += L"*.exe";
  filtro.push_back(L'\0');
  filtro += Largo(filtroTutti);
  filtro.push_back(L'\0');
  filtro += L"*.*";
  filtro.push_back(L'\0');
  filtro.push_back(L'\0');
  const std::wstring titoloLargo = Largo(titolo);
  const std::wstring cartella = Largo(cartellaIniziale);
  // The dialog writes the chosen path into this zero-filled buffer of 32768 wide characters, the
  // size passed as nMaxFile.
  std::vector<wchar_t> buffer(32768, L'\0');

  OPENFILENAMEW ofn{};
  static_assert(sizeof(ofn) == 152, "the dialog takes the 64-bit layout of the record");
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = ::GetActiveWindow();
  ofn.lpstrFilter = filtro.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  ofn.lpstrInitialDir = cartella.c_str();
  ofn.lpstrTitle = titoloLargo.c_str();
  // OFN_NOCHANGEDIR keeps the process's working directory unchanged after browsing.
  ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
  if (!::GetOpenFileNameW(&ofn)) return std::nullopt;
  const auto fine = std::find(buffer.begin(), buffer.end(), L'\0');
  // An empty path, or one with no terminator anywhere in the buffer, gives nothing rather than a
  // partial string.
  if (fine == buffer.begin() || fine == buffer.end()) return std::nullopt;
  return Stretto(std::wstring_view(buffer.data(), static_cast<std::size_t>(fine - buffer.begin())));
}

}  // namespace torvin::Formato
