#pragma once
// What the fuzz targets share: a failed property aborts with its message (libFuzzer keeps the
// input that did it), and a scratch home for every target that can touch files.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include <unistd.h>

namespace torvin::fuzz {

inline void Verifica(bool condizione, const char* proprieta) {
  if (condizione) return;
  std::fprintf(stderr, "proprietà violata: %s\n", proprieta);
  std::abort();
}

inline std::string_view Testo(const std::uint8_t* dati, std::size_t n) {
  return {reinterpret_cast<const char*>(dati), n};
}

// The input as two texts, split at its first NUL; the second is empty without one.
inline std::pair<std::string_view, std::string_view> DueTesti(const std::uint8_t* dati, std::size_t n) {
  const std::string_view testo = Testo(dati, n);
  const std::size_t nul = testo.find('\0');
  if (nul == std::string_view::npos) return {testo, {}};
  return {testo.substr(0, nul), testo.substr(nul + 1)};
}

// HOME (and with it the data folder), the XDG folders, the temporary folder and the stand-in
// machine all inside one fresh folder, removed when the target ends.
inline const std::string& CasaDiProva() {
  // Never destroyed: the removal at exit still needs the name.
  static const std::string* const casa = [] {
    const char* tmp = std::getenv("TMPDIR");
    auto* modello = new std::string(std::string(tmp && *tmp ? tmp : "/tmp") + "/torvin-fuzz-XXXXXX");
    if (!::mkdtemp(modello->data())) std::abort();
    for (const char* sotto : {"/AppData/Local", "/tmp", "/macchina", "/.local/share", "/.config", "/.cache"}) {
      std::filesystem::create_directories(*modello + sotto);
    }
    ::setenv("HOME", modello->c_str(), 1);
    ::setenv("TMPDIR", (*modello + "/tmp").c_str(), 1);
    ::setenv("TORVIN_MACCHINA", (*modello + "/macchina").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (*modello + "/.local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (*modello + "/.config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (*modello + "/.cache").c_str(), 1);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(CasaDiProva(), ec);
    });
    return modello;
  }();
  return *casa;
}

// The same home on a memory file system where there is one (/dev/shm): a target whose every input
// goes through flushed writes (the journal's) reaches its code at memory speed, not the disk's.
// Called before any other use of the home.
inline const std::string& CasaInMemoria() {
  static const bool scelta = [] {
    std::error_code ec;
    if (std::filesystem::is_directory("/dev/shm", ec)) ::setenv("TMPDIR", "/dev/shm", 1);
    return true;
  }();
  (void)scelta;
  return CasaDiProva();
}

// The input with every "@" standing for the scratch home, whose name the seeds cannot know.
inline std::string ConCasa(std::string_view testo) {
  std::string uscita;
  for (const char c : testo) c == '@' ? uscita += CasaDiProva() : uscita += c;
  return uscita;
}

}  // namespace torvin::fuzz
