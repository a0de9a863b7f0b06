// System tool area: the icon of a program as a PNG data URL, taken apart again the way any
// reader of PNG files would.

#include "engine/base/ambiente.h"
#include "engine/base/base64.h"
#include "engine/base/compressione.h"
#include "engine/base/percorsi.h"
#include "selfcheck/aree.h"
#include "selfcheck/collaudo.h"
#include "tools/icone/icone.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace torvin::Collaudo {

namespace {

std::uint32_t Be32(std::string_view byte, std::size_t i) {
  return (std::uint32_t(std::uint8_t(byte[i])) << 24) | (std::uint32_t(std::uint8_t(byte[i + 1])) << 16) |
         (std::uint32_t(std::uint8_t(byte[i + 2])) << 8) | std::uint32_t(std::uint8_t(byte[i + 3]));
}

// The data of every IDAT chunk in file order. A chunk that claims more bytes than the file holds
// is an error of the icon itself.
std::string DatiImmagine(std::string_view png) {
  std::string dati;
  std::size_t i = 8;
  while (png.size() - i >= 12) {
    const std::uint32_t lunghezza = Be32(png, i);
    if (lunghezza > png.size() - i - 12) {
      throw std::runtime_error("icona: il chunk a " + std::to_string(i) + " dichiara " + std::to_string(lunghezza) +
                               " byte oltre la fine del file");
    }
    if (png.substr(i + 4, 4) == "IDAT") dati.append(png.substr(i + 8, lunghezza));
    i += 12 + lunghezza;
  }
  return dati;
}

}  // namespace

void Icone() {
  static constexpr std::string_view Prefisso = "data:image/png;base64,";
  const std::string sistema = Ambiente::Attuale().Cartella(CartellaNota::Sistema);
  const std::string icona = torvin::Icone::IconaPng(Percorsi::Unisci(sistema, "notepad.exe"));
  const bool haIcona = icona.rfind(Prefisso, 0) == 0;
  Verifica("icone: il Blocco note ha un'icona", haIcona, icona.empty() ? "stringa vuota" : icona.substr(0, 40));

  if (haIcona) {
    const std::string png = DaBase64(std::string_view(icona).substr(Prefisso.size())).value_or("");
    const std::size_t n = png.size();
    Verifica("icone: e' un PNG",
             n > 33 && png.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0 && png.compare(12, 4, "IHDR") == 0,
             std::to_string(n) + " byte");
    if (n > 33) {
      const std::uint32_t larghezza = Be32(png, 16);
      const std::uint32_t altezza = Be32(png, 20);
      const std::string misura = std::to_string(larghezza) + "x" + std::to_string(altezza);
      Verifica("icone: ha una misura sensata", larghezza >= 16 && larghezza <= 256 && altezza >= 16 && altezza <= 256,
               misura);
      // A stream that does not inflate leaves nothing, and the check after says so.
      const std::string righe = Zlib::Gonfia(DatiImmagine(png)).value_or("");
      const std::uint64_t attesi = std::uint64_t(altezza) * (std::uint64_t(larghezza) * 4 + 1);
      Verifica("icone: l'immagine si decomprime ed e' intera", righe.size() == attesi,
               std::to_string(righe.size()) + " byte invece di " + std::to_string(attesi));
      Verifica("icone: l'immagine non e' vuota", righe.find_first_not_of('\0') != std::string::npos, "tutti zeri");
      Informa("icona del Blocco note: " + misura + ", " + std::to_string(n) + " byte");
    }
  }

  const std::string assente = torvin::Icone::IconaPng("C:\\torvin\\non-esiste-davvero.exe");
  Verifica("icone: un file che non esiste non da' errori", assente.empty(), "doveva tornare vuota");
}

}  // namespace torvin::Collaudo
