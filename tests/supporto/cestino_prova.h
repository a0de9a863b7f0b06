#pragma once
// What the tests that recycle files need on each platform: a file held in use, a Recycle Bin
// that is safe to fill, and records to put in it ("$I" ones, and the desktop trash's of wine).
//
// Natively the Recycle Bin is the stand-in's, under the scratch folder given as the machine's
// drive. Under wine the shell sends recycled files to $XDG_DATA_HOME/Trash; the tests recycle
// only inside the scratch prefix and home that scripts/ambiente-wine.sh lays out, never into a
// developer's own trash.

#include "engine/cestino.h"
#include "engine/cestino_desktop.h"
#include "engine/cestino_sistema.h"
#include "engine/base/percorsi.h"
#include "engine/base/unicode.h"
#include "supporto/cartella_prova.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#ifdef _WIN32
#include "engine/base/wine_win.h"
#include "supporto/turno_win.h"

#include <windows.h>

#include <filesystem>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace torvin::prova {

// "$I" records as Windows writes them, little-endian: version, size and deletion time (which the
// reader skips), then the former path in UTF-16.
inline void AggiungiLe(std::string& b, std::uint64_t v, int byte) {
  for (int i = 0; i < byte; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline std::string TestaScheda(std::int64_t versione) {
  std::string b;
  AggiungiLe(b, static_cast<std::uint64_t>(versione), 8);
  AggiungiLe(b, 4096, 8);
  AggiungiLe(b, 133000000000000000ULL, 8);
  return b;
}

inline void AggiungiUtf16(std::string& b, std::u16string_view testo) {
  for (char16_t u : testo) AggiungiLe(b, u, 2);
}

// Version 1: the path in a record of `lunghezza` bytes, 544 as Windows writes it.
inline std::string SchedaV1(std::u16string_view percorso, std::size_t lunghezza = 544) {
  std::string b = TestaScheda(1);
  AggiungiUtf16(b, percorso);
  b.resize(lunghezza, '\0');
  return b;
}

// Version 2: `caratteri` as recorded; `percorso` holds what follows, terminating null included or not.
inline std::string SchedaV2(std::int32_t caratteri, std::u16string_view percorso) {
  std::string b = TestaScheda(2);
  AggiungiLe(b, static_cast<std::uint32_t>(caratteri), 4);
  AggiungiUtf16(b, percorso);
  return b;
}

// A record as Windows writes it for `percorso`.
inline std::string Scheda(int versione, std::u16string_view percorso) {
  if (versione == 1) return SchedaV1(percorso);
  return SchedaV2(static_cast<std::int32_t>(percorso.size() + 1), std::u16string(percorso) + u'\0');
}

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

// The stand-in's drive is the scratch folder while this lives; under wine it tells whether
// recycling is safe here and holds the desktop trash's turn.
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
    if (!SottoWine()) return true;
    const std::string prefisso = VariabileAmbiente(L"WINEPREFIX");
    const std::string dati = VariabileAmbiente(L"XDG_DATA_HOME");
    const auto taglio = prefisso.find_last_of('/');
    return taglio != std::string::npos && !dati.empty() && dati == prefisso.substr(0, taglio) + "/home/.local/share";
#else
    return true;
#endif
  }

#ifdef _WIN32
 private:
  Turno cestino_{TurnoCestino};
#endif
};

// The current user's Recycle Bin folder on the first local drive (the stand-in's drive natively,
// so a DiscoDiProva must be alive; C: of the scratch prefix under wine), where a test lays out
// entries by hand, as Windows would have left them. What it laid out goes when it ends.
class CestinoUtenteDiProva {
 public:
  CestinoUtenteDiProva() {
#ifdef _WIN32
    const std::string radice = "C:\\";
#else
    const auto dischi = Cestino::Dischi();
    const std::string radice = dischi.empty() ? std::string() : dischi.front();
#endif
    cartella_ = Percorsi::Unisci(Percorsi::Unisci(radice, "$Recycle.Bin"), Cestino::Sistema::Sid().value_or("?"));
    token_ = std::to_string(std::random_device{}() % 1000000);
  }
  ~CestinoUtenteDiProva() {
    std::error_code ec;
    for (const std::string& p : creati_) std::filesystem::remove_all(Fs(p), ec);
  }
  CestinoUtenteDiProva(const CestinoUtenteDiProva&) = delete;
  CestinoUtenteDiProva& operator=(const CestinoUtenteDiProva&) = delete;

  const std::string& Cartella() const { return cartella_; }
  // A "$R" entry holding `dati` (a folder when `dentro` names a file in it) and its "$I" record
  // naming `origine` (or holding `record` as given); the entry's path. The suffix gets a token of
  // the run, since under wine the folder is shared.
  std::string Entrata(const std::string& suffisso, const std::string& origine, const std::string& dati = "dati",
                      const std::string& dentro = "", const std::optional<std::string>& record = std::nullopt) {
    const std::string nome = token_ + suffisso;
    const std::string r = Percorsi::Unisci(cartella_, "$R" + nome);
    ScriviTutto(dentro.empty() ? r : Percorsi::Unisci(r, dentro), dati);
    ScriviTutto(I(r), record.value_or(Scheda(2, Utf16(origine))));
    creati_.push_back(r);
    creati_.push_back(I(r));
    return r;
  }
  // The "$I" twin of a "$R" entry.
  static std::string I(const std::string& r) {
    const std::string nome(Percorsi::Nome(r));
    return Percorsi::Unisci(Percorsi::Madre(r), "$I" + nome.substr(2));
  }

 private:
  std::string cartella_;
  std::string token_;
  std::vector<std::string> creati_;
};

// The desktop trash that a program under wine recycles to. Under wine it is the real one (safe
// only when CestinoSicuro says so); natively, while this lives, the stand-in plays wine and
// keeps it in "Trash" inside `dati`.
class CestinoDesktopDiProva {
 public:
  explicit CestinoDesktopDiProva(const std::string& dati) {
#ifndef _WIN32
    for (const char* nome : {"TORVIN_CESTINO_DESKTOP", "XDG_DATA_HOME"}) {
      const char* v = std::getenv(nome);
      prima_.emplace_back(nome, v ? std::optional<std::string>(v) : std::nullopt);
    }
    ::setenv("TORVIN_CESTINO_DESKTOP", "1", 1);
    ::setenv("XDG_DATA_HOME", dati.c_str(), 1);
#else
    (void)dati;
#endif
  }
  ~CestinoDesktopDiProva() {
#ifndef _WIN32
    for (const auto& [nome, valore] : prima_) {
      if (valore) {
        ::setenv(nome, valore->c_str(), 1);
      } else {
        ::unsetenv(nome);
      }
    }
#endif
  }
  CestinoDesktopDiProva(const CestinoDesktopDiProva&) = delete;
  CestinoDesktopDiProva& operator=(const CestinoDesktopDiProva&) = delete;

  // The trash folder as the program reaches it.
  static std::string Cartella() { return Cestino::Sistema::CestinoDesktop().value_or(""); }

  // A record as wine writes it for the item that was at `origine` (its Unix form, which needs
  // the folder of `origine` to be there).
  static std::string Info(const std::string& origine) {
    return "[Trash Info]\nPath=" + Cestino::Desktop::Codifica(Cestino::Sistema::PercorsoUnix(origine).value_or("?")) +
           "\nDeletionDate=2024-05-01T10:00:00\n";
  }

 private:
#ifndef _WIN32
  std::vector<std::pair<const char*, std::optional<std::string>>> prima_;
#endif
};

}  // namespace torvin::prova
