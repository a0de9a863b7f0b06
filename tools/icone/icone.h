#pragma once
// Program icons for the page: the icon the shell associates with a file, as a PNG data URL that
// an image element takes as it is. Results, failures included, are kept for the life of the
// process, so each path text costs one extraction at most.

#include "engine/base/json.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace torvin::Icone {

// "data:image/png;base64," and the PNG, or the empty text when the path has no icon (a missing
// file, a folder, a network path, an icon that cannot be read). Never throws. `percorso` may be
// in display form; the cache is keyed by the text as given, ignoring case.
std::string IconaPng(const std::string& percorso);

// One member per non-empty path text, in their order (a repeated path keeps its first place):
// path -> IconaPng.
Json IconePer(const std::vector<std::string>& chiavi);

// ---- the pieces below are the icon's way from pixels to PNG ----

// Pixels are width x height x 4 bytes, rows top to bottom, each pixel blue, green, red, alpha.

// Whether every alpha byte is 0: an icon drawn without an alpha channel.
bool SenzaAlfa(std::string_view colore);

// Icons drawn without an alpha channel (every alpha 0) take it from the mask: opaque where the
// mask pixel's blue byte is 0, transparent elsewhere; without a mask, all opaque. Pixels that
// carry any alpha stay as they are. `maschera` has the same layout as `colore`.
void AlfaDallaMaschera(std::string& colore, const std::string* maschera);

// A PNG of the pixels: 8-bit RGBA, no interlace, the rows unfiltered in one zlib IDAT chunk.
std::string CodificaPng(std::string_view pixel, int larghezza, int altezza);

// Appends one chunk: length, type, data, CRC-32 of type and data.
void ScriviChunk(std::string& uscita, std::string_view tipo, std::string_view dati);

// Updates a CRC-32 register (reflected polynomial 0xEDB88320) with the bytes; start from
// 0xFFFFFFFF and complement the result.
std::uint32_t Crc(std::uint32_t registro, std::string_view byte);

// Writes `valore` big-endian at `posizione`; the text must already hold those 4 bytes.
void ScriviBe32(std::string& byte, std::size_t posizione, std::uint32_t valore);

// The data URL of PNG bytes.
std::string DataUrl(std::string_view png);

// The extraction for one full path, past the cache: the shell's icon on Windows, none natively.
std::string IconaInPng(const std::string& percorso);

// While alive, extractions go to `estrazione` instead of IconaInPng (tests count them).
class EstrazioneSostituita {
 public:
  explicit EstrazioneSostituita(std::function<std::string(const std::string&)> estrazione);
  ~EstrazioneSostituita();
  EstrazioneSostituita(const EstrazioneSostituita&) = delete;
  EstrazioneSostituita& operator=(const EstrazioneSostituita&) = delete;
};

}  // namespace torvin::Icone
