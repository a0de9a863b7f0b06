#pragma once
// A scratch folder for tests that need real files: made fresh under the temporary folder and
// removed with everything in it at the end. Paths are UTF-8 text with the platform's separator.
// DatiDiProva adds a stand-in environment whose data folder lives inside such a folder.

#include "engine/base/file.h"
#include "supporto/ambiente_finto.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace torvin::prova {

// Natively a "\\" in a path is a Windows separator, as the program's own stand-ins read it
// (display paths expand to Windows form in both builds).
inline std::filesystem::path Fs(std::string_view percorso) {
  std::u8string u(percorso.begin(), percorso.end());
#ifndef _WIN32
  for (auto& c : u) {
    if (c == u8'\\') c = u8'/';
  }
#endif
  return std::filesystem::path(u);
}

inline std::string Testo(const std::filesystem::path& percorso) {
  const std::u8string u = percorso.u8string();
  return std::string(u.begin(), u.end());
}

inline bool Esiste(std::string_view percorso) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(Fs(percorso), ec));
}

inline std::optional<std::string> LeggiTutto(std::string_view percorso) {
  std::ifstream in(Fs(percorso), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream dati;
  dati << in.rdbuf();
  return dati.str();
}

inline void ScriviTutto(std::string_view percorso, std::string_view dati) {
  std::filesystem::create_directories(Fs(percorso).parent_path());
  std::ofstream out(Fs(percorso), std::ios::binary | std::ios::trunc);
  out.write(dati.data(), static_cast<std::streamsize>(dati.size()));
}

class CartellaProva {
 public:
  explicit CartellaProva(std::string_view nome = "torvin-prova") {
    static std::atomic<int> contatore{0};
    const auto ora = std::chrono::steady_clock::now().time_since_epoch().count();
    const auto base = std::filesystem::temp_directory_path();
    percorso_ = base / Fs(std::string(nome) + "-" + std::to_string(ora) + "-" + std::to_string(contatore++));
    std::filesystem::create_directories(percorso_);
    // The temporary folder may be reached through a link; the program sees the real path.
    percorso_ = std::filesystem::canonical(percorso_);
  }
  ~CartellaProva() {
    std::error_code ec;
    std::filesystem::remove_all(percorso_, ec);
  }
  CartellaProva(const CartellaProva&) = delete;
  CartellaProva& operator=(const CartellaProva&) = delete;

  std::string Percorso() const { return Testo(percorso_); }
  // "a/b.txt" -> the folder's path joined with a\b.txt (or a/b.txt natively).
  std::string Sotto(std::string_view relativo) const { return Testo((percorso_ / Fs(relativo)).make_preferred()); }
  std::string File(std::string_view relativo, std::string_view dati = "x") const {
    const std::string p = Sotto(relativo);
    ScriviTutto(p, dati);
    return p;
  }
  std::string Cartella(std::string_view relativo) const {
    const std::string p = Sotto(relativo);
    std::filesystem::create_directories(Fs(p));
    return p;
  }

 private:
  std::filesystem::path percorso_;
};

// The stand-in environment with local application data inside a scratch folder, so the
// program's data folder (and every file it writes there) goes away with the test.
class DatiDiProva {
 public:
  DatiDiProva() {
    ambiente.finto.cartelle[CartellaNota::DatiLocali] = cartella.Sotto("Local");
    torvin::File::CreaCartelle(cartella.Sotto("Local"));
  }
  CartellaProva cartella;
  AmbienteDiProva ambiente;
};

}  // namespace torvin::prova
