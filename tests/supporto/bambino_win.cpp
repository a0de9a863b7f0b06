// A child program for the runner's tests under wine.
//   bambino albero FILE     starts "bambino dormi 60000 FILE", writes its own id to FILE, sleeps 60 s
//   bambino dormi MS FILE   writes its id to FILE (one line each), sleeps MS milliseconds
//   bambino scrivi N        writes N bytes of 'o' to standard output and N of 'e' to standard
//                           error, 4 KiB at a time, alternating; exits with 7
//   bambino maniglia H      exits with 1 when H (decimal) is an open handle here, else 0
// A copy of it named chcp.com or chcp.exe, planted where a bare "chcp" would be looked for, only
// leaves its mark (its own path + ".eseguito") whatever its arguments.

#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <string>

namespace {

void Annota(const wchar_t* file) {
  HANDLE h = ::CreateFileW(file, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  const std::string riga = std::to_string(::GetCurrentProcessId()) + "\n";
  DWORD scritti = 0;
  ::WriteFile(h, riga.data(), static_cast<DWORD>(riga.size()), &scritti, nullptr);
  ::CloseHandle(h);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  wchar_t io[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, io, MAX_PATH);
  const std::wstring proprio(io, n);
  const std::wstring nome = proprio.substr(proprio.find_last_of(L"\\/") + 1);
  if (::CompareStringOrdinal(nome.c_str(), 4, L"chcp", 4, TRUE) == CSTR_EQUAL && nome.size() == 8) {
    Annota((proprio + L".eseguito").c_str());
    return 0;
  }
  if (argc < 3) return 2;
  const std::wstring modo = argv[1];
  if (modo == L"albero") {
    std::wstring riga = L"\"" + proprio + L"\" dormi 60000 \"" + argv[2] + L"\"";
    STARTUPINFOW avvio{};
    avvio.cb = sizeof(avvio);
    PROCESS_INFORMATION figlio{};
    if (!::CreateProcessW(proprio.c_str(), riga.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &avvio, &figlio)) return 3;
    ::CloseHandle(figlio.hThread);
    ::CloseHandle(figlio.hProcess);
    Annota(argv[2]);
    ::Sleep(60000);
    return 0;
  }
  if (modo == L"dormi" && argc >= 4) {
    Annota(argv[3]);
    ::Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
    return 0;
  }
  if (modo == L"scrivi") {
    const unsigned long n = std::wcstoul(argv[2], nullptr, 10);
    const std::string o(4096, 'o'), e(4096, 'e');
    DWORD scritti = 0;
    for (unsigned long fatti = 0; fatti < n; fatti += 4096) {
      const DWORD parte = static_cast<DWORD>(n - fatti < 4096 ? n - fatti : 4096);
      ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), o.data(), parte, &scritti, nullptr);
      ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), e.data(), parte, &scritti, nullptr);
    }
    return 7;
  }
  if (modo == L"maniglia") {
    DWORD bandiere = 0;
    const auto valore = static_cast<std::uintptr_t>(std::wcstoull(argv[2], nullptr, 10));
    return ::GetHandleInformation(reinterpret_cast<HANDLE>(valore), &bandiere) ? 1 : 0;
  }
  return 2;
}
