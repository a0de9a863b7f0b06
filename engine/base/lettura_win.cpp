#include "engine/base/lettura.h"

#include "engine/base/elenco_win.h"

#include <windows.h>

#include <algorithm>

namespace torvin {

namespace {

HANDLE Handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

FileInLettura::FileInLettura(const std::string& percorso)
    : h_(reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE)) {
  const std::wstring esteso = Elenco::Esteso(percorso);
  if (esteso.empty()) return;
  h_ = reinterpret_cast<std::intptr_t>(::CreateFileW(esteso.c_str(), GENERIC_READ,
                                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

FileInLettura::~FileInLettura() {
  if (Aperto()) ::CloseHandle(Handle(h_));
}

bool FileInLettura::Aperto() const { return Handle(h_) != INVALID_HANDLE_VALUE && Handle(h_) != nullptr; }

std::optional<std::int64_t> FileInLettura::Lunghezza() const {
  LARGE_INTEGER n;
  if (!Aperto() || !::GetFileSizeEx(Handle(h_), &n)) return std::nullopt;
  return n.QuadPart;
}

std::optional<std::uint64_t> FileInLettura::UltimaScrittura() const {
  FILETIME scrittura;
  if (!Aperto() || !::GetFileTime(Handle(h_), nullptr, nullptr, &scrittura)) return std::nullopt;
  return (static_cast<std::uint64_t>(scrittura.dwHighDateTime) << 32) | scrittura.dwLowDateTime;
}

std::optional<std::size_t> FileInLettura::Leggi(std::int64_t posizione, void* buffer, std::size_t n) {
  if (!Aperto()) return std::nullopt;
  std::size_t letti = 0;
  while (letti < n) {
    // The offset in OVERLAPPED makes one synchronous read at that position.
    const std::uint64_t da = static_cast<std::uint64_t>(posizione) + letti;
    OVERLAPPED dove{};
    dove.Offset = static_cast<DWORD>(da);
    dove.OffsetHigh = static_cast<DWORD>(da >> 32);
    const DWORD pezzo = static_cast<DWORD>(std::min<std::size_t>(n - letti, 1u << 30));
    DWORD r = 0;
    if (!::ReadFile(Handle(h_), static_cast<char*>(buffer) + letti, pezzo, &r, &dove)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      return std::nullopt;
    }
    if (r == 0) break;
    letti += r;
  }
  return letti;
}

// Windows chooses read-ahead when the file is opened; both hints are left to it.
void FileInLettura::APezzi() {}
void FileInLettura::PerIntero() {}

}  // namespace torvin
