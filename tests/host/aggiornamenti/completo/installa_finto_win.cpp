// The installer of the test package: writes what it was started with (its command line and its
// working folder) into "installato.txt" in that folder, and nothing else.

#include <windows.h>

#include <string>

int wmain() {
  wchar_t cartella[MAX_PATH * 4];
  const DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(std::size(cartella)), cartella);
  const std::wstring testo = std::wstring(L"riga=") + ::GetCommandLineW() + L"\ncartella=" + std::wstring(cartella, n) + L"\n";
  const int byte = ::WideCharToMultiByte(CP_UTF8, 0, testo.data(), static_cast<int>(testo.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(byte), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, testo.data(), static_cast<int>(testo.size()), utf8.data(), byte, nullptr, nullptr);
  const HANDLE h = ::CreateFileW(L"installato.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  DWORD scritti = 0;
  ::WriteFile(h, utf8.data(), static_cast<DWORD>(utf8.size()), &scritti, nullptr);
  ::CloseHandle(h);
  return 0;
}
