#pragma once
// A strict PNG reader for tests, written apart from the program's writer: zlib's own crc32 checks
// every chunk, zlib inflates the image data, and the rows are unfiltered here. It reads the
// 8-bit RGBA, non-interlaced images that the program writes (any of the five row filters), and
// says what is wrong with anything else.

#include "engine/base/compressione.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvin::prova {

struct ImmaginePng {
  std::uint32_t Larghezza = 0;
  std::uint32_t Altezza = 0;
  std::vector<std::string> Chunk;  // types, in file order
  std::string Filtrate;            // the inflated image data, filter bytes included
  std::string Rgba;                // the pixels, red, green, blue, alpha
  std::string Errore;              // empty when the file is a valid image of that kind
};

namespace dettaglio_png {

inline std::uint32_t Be32(std::string_view b, std::size_t i) {
  return (std::uint32_t(std::uint8_t(b[i])) << 24) | (std::uint32_t(std::uint8_t(b[i + 1])) << 16) |
         (std::uint32_t(std::uint8_t(b[i + 2])) << 8) | std::uint32_t(std::uint8_t(b[i + 3]));
}

inline int Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = p > a ? p - a : a - p;
  const int pb = p > b ? p - b : b - p;
  const int pc = p > c ? p - c : c - p;
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace dettaglio_png

inline ImmaginePng LeggiPng(std::string_view png) {
  using namespace dettaglio_png;
  ImmaginePng im;
  const auto errore = [&](std::string testo) {
    im.Errore = std::move(testo);
    return im;
  };
  if (png.substr(0, 8) != std::string_view("\x89PNG\r\n\x1A\n", 8)) return errore("firma mancante");
  std::string idat;
  std::size_t i = 8;
  bool fine = false;
  while (!fine) {
    if (i + 12 > png.size()) return errore("chunk tronco");
    const std::uint32_t lunghezza = Be32(png, i);
    if (lunghezza > png.size() - i - 12) return errore("chunk oltre la fine");
    const std::string_view tipo = png.substr(i + 4, 4);
    const std::string_view dati = png.substr(i + 8, lunghezza);
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(png.data() + i + 4), lunghezza + 4);
    if (crc != Be32(png, i + 8 + lunghezza)) return errore("CRC errato nel chunk " + std::string(tipo));
    im.Chunk.emplace_back(tipo);
    if (tipo == "IHDR") {
      if (lunghezza != 13) return errore("IHDR di " + std::to_string(lunghezza) + " byte");
      im.Larghezza = Be32(dati, 0);
      im.Altezza = Be32(dati, 4);
      if (dati.substr(8) != std::string_view("\x08\x06\x00\x00\x00", 5)) return errore("non RGBA a 8 bit senza interlacciamento");
    } else if (tipo == "IDAT") {
      idat.append(dati);
    } else if (tipo == "IEND") {
      fine = true;
    }
    i += 12 + lunghezza;
  }
  if (i != png.size()) return errore("byte dopo IEND");
  if (im.Chunk.empty() || im.Chunk.front() != "IHDR") return errore("IHDR non è il primo chunk");
  const auto gonfiati = Zlib::Gonfia(idat);
  if (!gonfiati) return errore("IDAT non si decomprime");
  im.Filtrate = *gonfiati;
  const std::size_t passo = std::size_t(im.Larghezza) * 4;
  if (im.Filtrate.size() != (passo + 1) * im.Altezza) return errore("dati di " + std::to_string(im.Filtrate.size()) + " byte");
  std::string precedente(passo, '\0');
  for (std::uint32_t y = 0; y < im.Altezza; ++y) {
    const std::string_view riga = std::string_view(im.Filtrate).substr(y * (passo + 1), passo + 1);
    std::string attuale(passo, '\0');
    for (std::size_t x = 0; x < passo; ++x) {
      const int f = std::uint8_t(riga[1 + x]);
      const int a = x >= 4 ? std::uint8_t(attuale[x - 4]) : 0;
      const int b = std::uint8_t(precedente[x]);
      const int c = x >= 4 ? std::uint8_t(precedente[x - 4]) : 0;
      int v = 0;
      switch (riga[0]) {
        case 0: v = f; break;
        case 1: v = f + a; break;
        case 2: v = f + b; break;
        case 3: v = f + (a + b) / 2; break;
        case 4: v = f + Paeth(a, b, c); break;
        default: return errore("filtro di riga sconosciuto");
      }
      attuale[x] = static_cast<char>(v & 0xFF);
    }
    im.Rgba += attuale;
    precedente = attuale;
  }
  return im;
}

}  // namespace torvin::prova
