#pragma once
// What the tests that recycle files need on each platform: a file held in use, and a Recycle
// Bin that is safe to fill.
//
// Natively the Recycle Bin is the stand-in's, under the scratch folder given as the machine's
// drive. Under wine the shell sends recycled files to $XDG_DATA_HOME/Trash; the tests recycle
// only inside the scratch prefix and home that scripts/ambiente-wine.sh lays out, never into a
// developer's own trash.

#include <string>

#ifdef _WIN32
#include <windows.h>

#include <filesystem>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace torvin::prova {

// Holds a file so that the shell cannot move it: a handle without sharing on Windows, an
// exclusive flock for the native stand-in.
class FileInUso {
 public:
  explicit FileInUso(const std::string& percorso) {
#ifdef _WIN32
    const std::u8string u(percorso.begin(), percorso.end());
    h_ = ::CreateFileW(std::filesystem::path(u).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
#else
    fd_ = ::open(percorso.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
#endif
  }
  ~FileInUso() {
#ifdef _WIN32
    if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
#else
    if (fd_ >= 0) ::close(fd_);
#endif
  }
  FileInUso(const FileInUso&) = delete;
  FileInUso& operator=(const FileInUso&) = delete;

 private:
#ifdef _WIN32
  HANDLE h_ = INVALID_HANDLE_VALUE;
#else
  int fd_ = -1;
#endif
};

#ifdef _WIN32
inline std::string Variabile(const char* nome) {
  char valore[2048];
  const DWORD n = ::GetEnvironmentVariableA(nome, valore, sizeof valore);
  return (n > 0 && n < sizeof valore) ? std::string(valore, n) : std::string();
}
#endif

// The stand-in's drive is the scratch folder while this lives; under wine it only tells whether
// recycling is safe here.
class DiscoDiProva {
 public:
  explicit DiscoDiProva(const std::string& radice) {
#ifndef _WIN32
    ::setenv("TORVIN_MACCHINA", radice.c_str(), 1);
#else
    (void)radice;
#endif
  }
  ~DiscoDiProva() {
#ifndef _WIN32
    ::unsetenv("TORVIN_MACCHINA");
#endif
  }
  DiscoDiProva(const DiscoDiProva&) = delete;
  DiscoDiProva& operator=(const DiscoDiProva&) = delete;

  // False under wine unless the trash is the scratch one beside the scratch prefix.
  static bool CestinoSicuro() {
#ifdef _WIN32
    const bool wine = ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    if (!wine) return true;
    const std::string prefisso = Variabile("WINEPREFIX");
    const std::string dati = Variabile("XDG_DATA_HOME");
    const auto taglio = prefisso.find_last_of('/');
    return taglio != std::string::npos && !dati.empty() && dati == prefisso.substr(0, taglio) + "/home/.local/share";
#else
    return true;
#endif
  }
};

}  // namespace torvin::prova
