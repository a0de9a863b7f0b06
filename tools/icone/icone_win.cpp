/*
 * Asks the shell for the icon of an existing file and turns it into a PNG data URL. IconaInPng
 * takes the icon, splits it into colour and mask bitmaps, reads the colour pixels through
 * PixelBitmap, takes alpha from the mask when the colour carries none, then encodes. Any failing
 * step gives the empty text.
 */
#include "tools/icone/icone.h"

#include "engine/base/file.h"
#include "engine/base/risorse_win.h"
#include "engine/base/unicode_win.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <optional>

namespace torvin::Icone {

namespace {

// The bitmap's pixels as 32-bit top-down rows, blue, green, red, alpha.
std::optional<std::string> PixelBitmap(HBITMAP bitmap, int larghezza, int altezza) {
  UnicoDc contesto(::CreateCompatibleDC(nullptr));
  if (!contesto) return std::nullopt;
  BITMAPINFO formato{};
  formato.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  formato.bmiHeader.biWidth = larghezza;
  // Top-down is the row order CodificaPng expects.
  formato.bmiHeader.biHeight = -altezza;  // negative: rows top-down
  formato.bmiHeader.biPlanes = 1;
  formato.bmiHeader.biBitCount = 32;
  formato.bmiHeader.biCompression = BI_RGB;
  // At 32 bits a row is already a multiple of 4 bytes, so no padding is needed.
  std::string pixel(static_cast<std::size_t>(larghezza) * static_cast<std::size_t>(altezza) * 4, '\0');
  if (!::GetDIBits(contesto.get(), bitmap, 0, static_cast<UINT>(altezza), pixel.data(), &formato, DIB_RGB_COLORS)) {
    return std::nullopt;
  }
  return pixel;
}

}  // namespace

std::string IconaInPng(const std::string& percorso) {
  if (!File::EsisteFile(percorso)) return {};
  // The shell may write another path into the buffer, so it holds at least MAX_PATH characters.
  const std::wstring largo = Largo(percorso);
  // A 20-character path still gets 260 characters; a 300-character one gets 301, leaving room for
  // the terminator.
  std::wstring buffer(std::max<std::size_t>(largo.size() + 1, MAX_PATH), L'\0');
  std::copy(largo.begin(), largo.end(), buffer.begin());
  WORD indice = 0;
  const UnicaIcona icona(::ExtractAssociatedIconW(nullptr, buffer.data(), &indice));
  if (!icona) return {};

  ICONINFO info{};
  if (!::GetIconInfo(icona.get(), &info)) return {};
  // Both bitmaps belong to the caller after GetIconInfo and are wrapped before any check, so the
  // mask is released when the colour is missing.
  const UnicaBitmap colore(info.hbmColor);
  const UnicaBitmap maschera(info.hbmMask);
  if (!colore) return {};  // a monochrome icon

  BITMAP descrizione{};
  if (::GetObjectW(colore.get(), sizeof(descrizione), &descrizione) != sizeof(descrizione)) return {};
  const int larghezza = descrizione.bmWidth;
  const int altezza = descrizione.bmHeight;
  // Bounds the buffer: 512 x 512 x 4 is 1,048,576 bytes.
  if (larghezza < 1 || altezza < 1 || larghezza > 512 || altezza > 512) return {};

  std::optional<std::string> pixel = PixelBitmap(colore.get(), larghezza, altezza);
  if (!pixel) return {};
  if (SenzaAlfa(*pixel)) {
    std::optional<std::string> pixelMaschera;
    if (maschera) {
      pixelMaschera = PixelBitmap(maschera.get(), larghezza, altezza);
      // An unreadable mask gives no icon rather than guessed transparency.
      if (!pixelMaschera) return {};
    }
    AlfaDallaMaschera(*pixel, pixelMaschera ? &*pixelMaschera : nullptr);
  }
  return DataUrl(CodificaPng(*pixel, larghezza, altezza));
}

}  // namespace torvin::Icone
