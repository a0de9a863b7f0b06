/*
 * Reads files on Windows through handles that share read, write and delete access, opened on paths
 * from Elenco::Esteso. FileInLettura keeps a synchronous handle as an integer in h_ and reads at
 * offsets given in an OVERLAPPED block. LetturaInAnticipo opens a second, overlapped handle and
 * splits each stretch into requests of at most RichiestaMassima bytes, then starts them all. Each
 * Richiesta keeps its buffer, event and OVERLAPPED until Attendi or the destructor has waited for
 * it.
 */
#include "engine/base/lettura.h"

#include "engine/base/elenco_win.h"
#include "engine/base/risorse_win.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace torvin {

namespace {

HANDLE Handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

FileInLettura::FileInLettura(const std::string& percorso)
    : h_(reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE)) {
  const std::wstring esteso = Elenco::Esteso(percorso);
  // An empty converted path leaves the handle invalid, so Aperto is false.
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
    // Each call asks for at most 2^30 bytes so the count fits a DWORD; larger reads take several
    // turns of the loop.
    const DWORD pezzo = static_cast<DWORD>(std::min<std::size_t>(n - letti, 1u << 30));
    DWORD r = 0;
    if (!::ReadFile(Handle(h_), static_cast<char*>(buffer) + letti, pezzo, &r, &dove)) {
      // On a synchronous handle, a read that starts at or past the end fails with
      // ERROR_HANDLE_EOF. The bytes gathered so far are returned.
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

namespace torvin {

namespace {

// Larger stretches go out as several requests, so the disk can serve them side by side.
constexpr std::int64_t RichiestaMassima = 1 << 20;

struct Richiesta {
  OVERLAPPED dove{};
  UnicoHandle evento;
  std::vector<char> byte;
  bool inVolo = false;
};

}  // namespace

struct LetturaInAnticipo::Stato {
  UnicoHandle file;
  std::vector<std::unique_ptr<Richiesta>> richieste;  // OVERLAPPED must not move while in flight
};

LetturaInAnticipo::LetturaInAnticipo(const std::string& percorso, const std::vector<Tratto>& tratti)
    : stato_(std::make_unique<Stato>()) {
  const std::wstring esteso = Elenco::Esteso(percorso);
  if (esteso.empty()) return;
  stato_->file.reset(::CreateFileW(esteso.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr));
  // Pipes and character devices are left alone, and no request is started for them.
  if (!stato_->file || ::GetFileType(stato_->file.get()) != FILE_TYPE_DISK) return;
  for (const Tratto& t : tratti) {
    for (std::int64_t fatti = 0; fatti < t.Lunghezza;) {
      // A 2.5 MiB stretch at Da becomes three requests: 1 MiB at Da, 1 MiB at Da + 1 MiB and 0.5
      // MiB at Da + 2 MiB.
      const std::int64_t n = std::min(RichiestaMassima, t.Lunghezza - fatti);
      const std::uint64_t da = static_cast<std::uint64_t>(t.Da + fatti);
      fatti += n;
      auto r = std::make_unique<Richiesta>();
      r->evento.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
      // Without an event, no further requests are started. Those already started stay tracked and
      // are still waited for.
      if (!r->evento) return;
      r->byte.resize(static_cast<std::size_t>(n));
      r->dove.Offset = static_cast<DWORD>(da);
      r->dove.OffsetHigh = static_cast<DWORD>(da >> 32);
      r->dove.hEvent = r->evento.get();
      if (!::ReadFile(stato_->file.get(), r->byte.data(), static_cast<DWORD>(n), nullptr, &r->dove)) {
        if (::GetLastError() != ERROR_IO_PENDING) continue;  // past the end, or unreadable: the later read will say
        r->inVolo = true;
      }
      // A read that finished at once arrives here not in flight. It is kept but never waited for;
      // only ERROR_IO_PENDING marks a request.
      stato_->richieste.push_back(std::move(r));
    }
  }
}

LetturaInAnticipo::~LetturaInAnticipo() {
  bool inVolo = false;
  for (const auto& r : stato_->richieste) inVolo = inVolo || r->inVolo;
  // The buffers and OVERLAPPED blocks may be freed only once the system is done with them.
  if (inVolo) ::CancelIoEx(stato_->file.get(), nullptr);
  Attendi();
}

void LetturaInAnticipo::Attendi() {
  for (const auto& r : stato_->richieste) {
    if (!r->inVolo) continue;
    DWORD n = 0;
    ::GetOverlappedResult(stato_->file.get(), &r->dove, &n, TRUE);
    r->inVolo = false;
  }
}

}  // namespace torvin
