#pragma once
// A scratch folder of real files for one test, removed with everything in it at the end.
// Paths are in the platform's own form (Windows paths under wine). Names are ASCII.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace torvin::prova {

class CartellaTemporanea {
 public:
  CartellaTemporanea() {
    // Test cases run as separate processes side by side: a random part keeps them apart.
    static std::atomic<int> contatore{0};
    std::random_device caso;
    std::string nome = "torvin-prova-";
    nome.append(std::to_string(caso())).append("-").append(std::to_string(contatore++));
    radice_ = std::filesystem::temp_directory_path() / nome;
    std::filesystem::create_directories(radice_);
  }
  ~CartellaTemporanea() {
    std::error_code ec;
    std::filesystem::remove_all(radice_, ec);
  }
  CartellaTemporanea(const CartellaTemporanea&) = delete;
  CartellaTemporanea& operator=(const CartellaTemporanea&) = delete;

  std::string Percorso() const { return radice_.string(); }
  // The full path of a relative one ("a/b.txt" with the platform's separators).
  std::string Percorso(const std::string& relativo) const { return (radice_ / Relativo(relativo)).string(); }

  std::string Cartella(const std::string& relativo) const {
    std::filesystem::create_directories(radice_ / Relativo(relativo));
    return Percorso(relativo);
  }

  std::string File(const std::string& relativo, const std::string& byte) const {
    const auto percorso = radice_ / Relativo(relativo);
    std::filesystem::create_directories(percorso.parent_path());
    std::ofstream out(percorso, std::ios::binary | std::ios::trunc);
    out.write(byte.data(), static_cast<std::streamsize>(byte.size()));
    EXPECT_TRUE(out.good()) << percorso;
    return percorso.string();
  }

  // A file of that length whose bytes are not read (sparse where the file system allows).
  std::string FileVuoto(const std::string& relativo, std::uintmax_t lunghezza) const {
    const std::string percorso = File(relativo, "");
    std::filesystem::resize_file(percorso, lunghezza);
    return percorso;
  }

 private:
  static std::filesystem::path Relativo(const std::string& relativo) {
    return std::filesystem::path(relativo).make_preferred();
  }

  std::filesystem::path radice_;
};

// Reproducible bytes: `lunghezza` bytes from a seed.
inline std::string Byte(std::size_t lunghezza, std::uint32_t seme) {
  std::string byte(lunghezza, '\0');
  std::uint32_t x = seme * 2654435761u + 1;
  for (char& c : byte) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x >> 24);
  }
  return byte;
}

}  // namespace torvin::prova
