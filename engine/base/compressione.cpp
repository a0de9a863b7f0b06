/*
 * Wraps zlib's deflate and inflate over in-memory text. A Compressore gathers output over Aggiungi
 * calls until one call with fine closes the stream. Gonfia inflates one whole stream at once. Both
 * drain zlib through a 16 KiB stack block appended to a string.
 */
#include "engine/base/compressione.h"

#include <stdexcept>

namespace torvin::Zlib {

namespace {

Bytef* Ingresso(std::string_view dati) {
  // zlib never writes through next_in; its declaration only predates const.
  return reinterpret_cast<Bytef*>(const_cast<char*>(dati.data()));
}

}  // namespace

Compressore::Compressore() {
  // Window bits 15, with no offset added, selects the zlib wrapper rather than raw deflate or
  // gzip.
  if (deflateInit2(&z_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("zlib: compressore non disponibile");
  }
}

Compressore::~Compressore() { deflateEnd(&z_); }

void Compressore::Aggiungi(std::string_view dati, bool fine) {
  z_.next_in = Ingresso(dati);
  z_.avail_in = static_cast<uInt>(dati.size());
  for (;;) {
    unsigned char blocco[16384];
    z_.next_out = blocco;
    z_.avail_out = sizeof(blocco);
    // Once fine is passed, each pass repeats Z_FINISH until zlib reports Z_STREAM_END.
    const int esito = deflate(&z_, fine ? Z_FINISH : Z_NO_FLUSH);
    if (esito == Z_STREAM_ERROR) throw std::runtime_error("zlib: compressione fallita");
    uscita_.append(reinterpret_cast<const char*>(blocco), sizeof(blocco) - z_.avail_out);
    // Room left in the block means zlib took all the input (and, at the end, wrote the trailer).
    if (fine ? esito == Z_STREAM_END : z_.avail_out != 0) break;
  }
}

std::optional<std::string> Gonfia(std::string_view compressi) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  z.next_in = Ingresso(compressi);
  z.avail_in = static_cast<uInt>(compressi.size());
  std::string uscita;
  int esito = Z_OK;
  // Loops while inflate makes progress; input cut short ends in Z_BUF_ERROR and a corrupt stream
  // in Z_DATA_ERROR, and either gives none.
  while (esito == Z_OK) {
    unsigned char blocco[16384];
    z.next_out = blocco;
    z.avail_out = sizeof(blocco);
    esito = inflate(&z, Z_NO_FLUSH);
    uscita.append(reinterpret_cast<const char*>(blocco), sizeof(blocco) - z.avail_out);
  }
  inflateEnd(&z);
  if (esito != Z_STREAM_END) return std::nullopt;
  return uscita;
}

}  // namespace torvin::Zlib
