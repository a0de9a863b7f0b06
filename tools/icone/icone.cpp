/*
 * Turns a path text into an icon's data URL, remembering every answer, and builds the PNG from raw
 * pixels without an image library. IconaPng looks in the cache under one mutex, makes the path
 * full through DaAprire, and extracts outside the lock through Estrai, which calls the test
 * substitute if one is set and IconaInPng otherwise. The answer, empty or not, then goes into the
 * cache. CodificaPng writes the signature, IHDR, one IDAT of zlib-compressed rows and IEND, each
 * through ScriviChunk with a CRC from the table built at compile time.
 */
#include "tools/icone/icone.h"

#include "engine/base/base64.h"
#include "engine/base/compressione.h"
#include "engine/base/elenco.h"
#include "engine/base/percorsi.h"
#include "engine/base/unicode.h"
#include "engine/formato.h"

#include <array>
#include <mutex>
#include <unordered_map>

namespace torvin::Icone {

namespace {

// Guards the cache only: extraction runs unlocked, so two threads missing on one path may both
// extract, and the later insert_or_assign wins.
std::mutex blocco;
std::unordered_map<std::string, std::string, HashIC, UgualeICFn> cache;  // path text -> data URL

// A mutex of its own, so swapping the substitute never waits on a cache lookup.
std::mutex bloccoEstrazione;
std::function<std::string(const std::string&)> estrazioneSostituita;

// Entry n is byte n run through eight shift steps of the reflected register, so Crc advances a
// whole byte with one lookup.
constexpr std::array<std::uint32_t, 256> TabellaCrc = [] {
  std::array<std::uint32_t, 256> tabella{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tabella[n] = c;
  }
  return tabella;
}();

std::string Estrai(const std::string& percorso) {
  // Copied under the lock and called after it is released, so a slow substitute never holds the
  // lock.
  std::function<std::string(const std::string&)> sostituta;
  {
    std::lock_guard<std::mutex> tieni(bloccoEstrazione);
    sostituta = estrazioneSostituita;
  }
  return sostituta ? sostituta(percorso) : IconaInPng(percorso);
}

// The full path to extract from, or the empty text for a path that is never opened: one that
// cannot be made full, one with a NUL (the system would read only the part before it), or one
// that names another machine.
std::string DaAprire(const std::string& percorso) { return Elenco::CompletoLocale(Formato::Espandi(percorso)); }

}  // namespace

std::string IconaPng(const std::string& percorso) {
  if (percorso.empty()) return {};
  try {
    {
      std::lock_guard<std::mutex> tieni(blocco);
      // A hit returns the stored text, empty included, so a path with no icon is never extracted
      // twice.
      if (const auto trovata = cache.find(percorso); trovata != cache.end()) return trovata->second;
    }
    std::string icona;
    // A throw from expansion or extraction becomes an empty icon that is cached like any other;
    // the outer catch returns empty without caching.
    try {
      const std::string completo = DaAprire(percorso);
      if (!completo.empty()) icona = Estrai(completo);
    } catch (...) {
      icona.clear();
    }
    std::lock_guard<std::mutex> tieni(blocco);
    cache.insert_or_assign(percorso, icona);
    return icona;
  } catch (...) {
    return {};
  }
}

Json IconePer(const std::vector<std::string>& chiavi) {
  Json icone = Json::object();
  for (const std::string& percorso : chiavi) {
    if (percorso.empty()) continue;
    icone[percorso] = IconaPng(percorso);
  }
  return icone;
}

bool SenzaAlfa(std::string_view colore) {
  for (std::size_t i = 3; i < colore.size(); i += 4) {
    if (colore[i] != 0) return false;
  }
  return true;
}

void AlfaDallaMaschera(std::string& colore, const std::string* maschera) {
  if (!SenzaAlfa(colore)) return;
  // A mask of another size counts as none, making every pixel opaque; a mask pixel whose blue byte
  // is 0 gives alpha 0xFF, any other gives 0.
  const bool conMaschera = maschera && maschera->size() == colore.size();
  for (std::size_t i = 0; i + 3 < colore.size(); i += 4) {
    const bool opaco = !conMaschera || (*maschera)[i] == 0;
    colore[i + 3] = static_cast<char>(opaco ? 0xFF : 0x00);
  }
}

std::uint32_t Crc(std::uint32_t registro, std::string_view byte) {
  for (const char b : byte) registro = TabellaCrc[(registro ^ static_cast<unsigned char>(b)) & 0xFF] ^ (registro >> 8);
  return registro;
}

void ScriviBe32(std::string& byte, std::size_t posizione, std::uint32_t valore) {
  for (int i = 0; i < 4; ++i) byte[posizione + i] = static_cast<char>((valore >> (24 - 8 * i)) & 0xFF);
}

void ScriviChunk(std::string& uscita, std::string_view tipo, std::string_view dati) {
  // Length then type; the CRC covers type and data but not the length, hence substr(4).
  std::string testata(8, '\0');
  ScriviBe32(testata, 0, static_cast<std::uint32_t>(dati.size()));
  for (int i = 0; i < 4; ++i) testata[4 + i] = tipo[i];
  uscita += testata;
  uscita.append(dati);
  std::string crc(4, '\0');
  // Chaining the register over type, then data equals one pass over both joined.
  ScriviBe32(crc, 0, ~Crc(Crc(0xFFFFFFFFu, testata.substr(4)), dati));
  uscita += crc;
}

std::string CodificaPng(std::string_view pixel, int larghezza, int altezza) {
  // Checked first so the row loop never reads past the pixels: 16 x 16 needs exactly 1024 bytes.
  if (larghezza < 1 || altezza < 1 ||
      pixel.size() != static_cast<std::size_t>(larghezza) * static_cast<std::size_t>(altezza) * 4) {
    throw std::invalid_argument("pixel e misure dell'icona non corrispondono");
  }
  std::string png("\x89PNG\r\n\x1A\n", 8);
  std::string ihdr(13, '\0');
  ScriviBe32(ihdr, 0, static_cast<std::uint32_t>(larghezza));
  ScriviBe32(ihdr, 4, static_cast<std::uint32_t>(altezza));
  ihdr[8] = 8;  // bits per channel
  ihdr[9] = 6;  // RGB with alpha; compression, filter and interlace stay 0
  ScriviChunk(png, "IHDR", ihdr);

  Zlib::Compressore zlib;
  const std::size_t passo = static_cast<std::size_t>(larghezza) * 4;
  // Reused for every row: byte 0 stays 0, the rest is overwritten.
  std::string riga(passo + 1, '\0');  // filter byte 0: the row as it is
  for (int y = 0; y < altezza; ++y) {
    const std::string_view sorgente = pixel.substr(static_cast<std::size_t>(y) * passo, passo);
    for (std::size_t x = 0; x < passo; x += 4) {
      // Blue, green, red, alpha become red, green, blue, alpha: bytes 10, 20, 30, 255 are written
      // as 30, 20, 10, 255.
      riga[1 + x] = sorgente[x + 2];
      riga[2 + x] = sorgente[x + 1];
      riga[3 + x] = sorgente[x];
      riga[4 + x] = sorgente[x + 3];
    }
    zlib.Aggiungi(riga);
  }
  // Ends the zlib stream; only then is Uscita complete.
  zlib.Aggiungi({}, true);
  ScriviChunk(png, "IDAT", zlib.Uscita());
  ScriviChunk(png, "IEND", {});
  return png;
}

std::string DataUrl(std::string_view png) { return "data:image/png;base64," + Base64(png); }

EstrazioneSostituita::EstrazioneSostituita(std::function<std::string(const std::string&)> estrazione) {
  std::lock_guard<std::mutex> tieni(bloccoEstrazione);
  estrazioneSostituita = std::move(estrazione);
}

EstrazioneSostituita::~EstrazioneSostituita() {
  std::lock_guard<std::mutex> tieni(bloccoEstrazione);
  // Extraction goes back to IconaInPng, whatever substitute was set before this one.
  estrazioneSostituita = nullptr;
}

}  // namespace torvin::Icone
