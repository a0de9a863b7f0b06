// The icon's PNG writer over any pixels and size: a PNG that a reader takes as it is (signature,
// IHDR, one IDAT, IEND, every CRC right) and whose inflated rows are the pixels in RGBA order;
// and the inflater over any bytes, which never reads past what it is given.

#include "engine/base/compressione.h"
#include "fuzz/comune.h"
#include "tools/icone/icone.h"

#include <zlib.h>

#include <stdexcept>

using namespace torvin;
using fuzz::Verifica;

namespace {

// Reads the four bytes at i as a big-endian number, casting each through unsigned char so that a
// byte of 0x80 or more is not sign-extended; bytes 00 00 01 02 give 258. The caller keeps i + 4
// within b.
std::uint32_t Be32(std::string_view b, std::size_t i) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[i])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[i + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[i + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[i + 3]));
}

// A chunk's four-letter type and its payload, with the length and CRC already checked and stripped
// by Leggi.
struct Chunk {
  std::string Tipo;
  std::string Dati;
};

// Reads the next chunk at `i`, checking its length and CRC.
Chunk Leggi(std::string_view png, std::size_t& i) {
  // A chunk is 4 length bytes, 4 type bytes, the payload and 4 CRC bytes, hence the 12. The CRC
  // covers the type and the payload, so tipoEDati starts at i + 4 and runs 4 + lunghezza bytes.
  Verifica(i + 12 <= png.size(), "un chunk intero");
  const std::uint32_t lunghezza = Be32(png, i);
  Verifica(i + 12 + lunghezza <= png.size(), "la lunghezza del chunk sta nel file");
  const std::string_view tipoEDati = png.substr(i + 4, 4 + lunghezza);
  const auto crc = crc32(0, reinterpret_cast<const Bytef*>(tipoEDati.data()), static_cast<uInt>(tipoEDati.size()));
  Verifica(Be32(png, i + 8 + lunghezza) == crc, "il CRC del chunk è giusto");
  i += 12 + lunghezza;
  return {std::string(tipoEDati.substr(0, 4)), std::string(tipoEDati.substr(4))};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  // Whatever the raw input inflates to is ignored: only the inflater's reads on these bytes are
  // exercised.
  Zlib::Gonfia(fuzz::Testo(dati, n));
  if (n < 2) return 0;
  // The first two bytes give sizes from 1 to 48, and the bytes after them fill the pixels in
  // order; pixels past the end of the input stay zero.
  const int larghezza = 1 + dati[0] % 48, altezza = 1 + dati[1] % 48;
  std::string pixel(static_cast<std::size_t>(larghezza) * altezza * 4, '\0');
  for (std::size_t i = 0; i < pixel.size() && i + 2 < n; ++i) pixel[i] = static_cast<char>(dati[i + 2]);

  bool rifiutate = false;
  try {
    // When the top bit of dati[0] is set, one byte is cut so that the buffer no longer holds width
    // × height × 4 bytes, and CodificaPng must then throw std::invalid_argument; otherwise it must
    // accept the buffer.
    Icone::CodificaPng(std::string_view(pixel).substr(0, pixel.size() - (dati[0] & 0x80 ? 1 : 0)), larghezza, altezza);
  } catch (const std::invalid_argument&) {
    rifiutate = true;
  }
  Verifica(rifiutate == ((dati[0] & 0x80) != 0), "pixel che non corrispondono alle misure sono rifiutati");

  const std::string png = Icone::CodificaPng(pixel, larghezza, altezza);
  Verifica(png.compare(0, 8, "\x89PNG\r\n\x1A\n", 8) == 0, "la firma PNG");
  std::size_t i = 8;
  const Chunk ihdr = Leggi(png, i);
  Verifica(ihdr.Tipo == "IHDR" && ihdr.Dati.size() == 13, "prima IHDR");
  Verifica(Be32(ihdr.Dati, 0) == static_cast<std::uint32_t>(larghezza) &&
               Be32(ihdr.Dati, 4) == static_cast<std::uint32_t>(altezza),
           "le misure dell'icona");
  // After width and height come the bit depth 8, colour type 6 (RGBA), and compression, filter and
  // interlace all 0, as PNG defines them.
  Verifica(ihdr.Dati.substr(8) == std::string("\x08\x06\x00\x00\x00", 5), "RGBA a 8 bit, senza interlacciamento");
  const Chunk idat = Leggi(png, i);
  Verifica(idat.Tipo == "IDAT", "poi IDAT");
  const Chunk iend = Leggi(png, i);
  Verifica(iend.Tipo == "IEND" && iend.Dati.empty() && i == png.size(), "infine IEND, e nient'altro");

  const auto righe = Zlib::Gonfia(idat.Dati);
  Verifica(righe.has_value(), "IDAT è un flusso zlib");
  const std::size_t passo = static_cast<std::size_t>(larghezza) * 4;
  // Each row is one filter byte and then width × 4 bytes; a width of 3 gives 13 bytes per row.
  Verifica(righe->size() == (passo + 1) * altezza, "una riga per ogni riga di pixel");
  for (int y = 0; y < altezza; ++y) {
    const std::string_view riga = std::string_view(*righe).substr(y * (passo + 1), passo + 1);
    Verifica(riga[0] == 0, "righe senza filtro");
    for (std::size_t x = 0; x < passo; x += 4) {
      const char* p = pixel.data() + y * passo + x;
      // The output's R, G, B, A are p[2], p[1], p[0], p[3], so each input pixel is read as blue,
      // green, red, alpha.
      Verifica(riga[1 + x] == p[2] && riga[2 + x] == p[1] && riga[3 + x] == p[0] && riga[4 + x] == p[3],
               "ogni pixel in ordine RGBA");
    }
  }
  return 0;
}
