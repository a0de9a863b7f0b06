#pragma once
// A scratch folder of its own for one test, removed with everything in it when the test ends,
// and a stand-in environment whose data folder lives inside it.

#include "engine/ambiente.h"
#include "engine/file.h"
#include "supporto/ambiente_finto.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>

namespace torvin::prova {

inline std::string TestoPercorso(const std::filesystem::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

class CartellaDiProva {
 public:
  CartellaDiProva() {
    static std::atomic<unsigned> contatore{0};
    std::random_device caso;
    const auto tempo = std::chrono::steady_clock::now().time_since_epoch().count();
    percorso_ = std::filesystem::temp_directory_path() /
                ("torvin-prova-" + std::to_string(caso()) + "-" + std::to_string(tempo) + "-" +
                 std::to_string(contatore++));
    std::filesystem::create_directories(percorso_);
  }
  ~CartellaDiProva() {
    std::error_code ec;
    std::filesystem::remove_all(percorso_, ec);
  }
  CartellaDiProva(const CartellaDiProva&) = delete;
  CartellaDiProva& operator=(const CartellaDiProva&) = delete;

  std::string Percorso() const { return TestoPercorso(percorso_); }
  // A path inside the folder, joined with the platform's own separator.
  std::string Sotto(const std::string& nome) const { return TestoPercorso(percorso_ / nome); }

 private:
  std::filesystem::path percorso_;
};

// The stand-in environment with local application data inside a scratch folder, so the
// program's data folder (and every file it writes there) goes away with the test.
class DatiDiProva {
 public:
  DatiDiProva() {
    ambiente.finto.cartelle[CartellaNota::DatiLocali] = cartella.Sotto("Local");
    File::CreaCartelle(cartella.Sotto("Local"));
  }
  CartellaDiProva cartella;
  AmbienteDiProva ambiente;
};

}  // namespace torvin::prova
