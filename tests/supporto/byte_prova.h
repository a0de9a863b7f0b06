#pragma once
// Reproducible file contents, and files of a given length whose bytes are never read.

#include "supporto/cartella_prova.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace torvin::prova {

// `lunghezza` bytes from a seed.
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

// A file of that length inside the folder (sparse where the file system allows).
inline std::string Lunghezza(const CartellaProva& cartella, std::string_view relativo, std::uintmax_t lunghezza) {
  const std::string percorso = cartella.File(relativo, "");
  std::filesystem::resize_file(Fs(percorso), lunghezza);
  return percorso;
}

}  // namespace torvin::prova
