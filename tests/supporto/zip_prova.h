/*
 * Builds a complete ZIP archive in one string. For each entry, CreaZip writes a local header, an
 * optional ZIP64 extra field, the stored or deflated bytes and an optional data descriptor. In
 * parallel it builds the central directory in a second string, which is appended once all entries
 * are written and then followed by the end records. Every offset is the archive string's size at
 * the moment of writing, so the order of writes matters. Le is the only way numbers are written.
 */
#pragma once
// ZIP archives made in memory for the tests of the update's ZIP reader: stored or deflated
// entries, data descriptors, UTF-8 or code page 437 names, ZIP64 records, comments.

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace torvin::prova {

// One entry. The CRC and the uncompressed size always come from dati, whether or not the entry is
// compressed.
struct VoceZip {
  std::string nome;  // the bytes written as the name
  std::string dati;
  bool comprimi = true;
  bool descrittore = false;  // sizes and CRC after the data, zeros in the local header
  bool utf8 = true;          // general purpose flag 11
};

struct OpzioniZip {
  bool zip64 = false;  // every size and offset in ZIP64 fields, with the ZIP64 end records
  std::string commento;
};

// Negative window bits give raw deflate with no zlib header or trailer, which is the form a ZIP
// entry holds. The buffer is sized by deflateBound, so a single Z_FINISH call must end the stream;
// any other result throws.
inline std::string Deflate(std::string_view dati) {
  z_stream s{};
  if (deflateInit2(&s, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflate");
  std::string uscita(deflateBound(&s, static_cast<uLong>(dati.size())), '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dati.data()));
  s.avail_in = static_cast<uInt>(dati.size());
  s.next_out = reinterpret_cast<Bytef*>(uscita.data());
  s.avail_out = static_cast<uInt>(uscita.size());
  if (deflate(&s, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  // total_out is the number of bytes actually produced, so this trims the unused part of the
  // bound.
  uscita.resize(s.total_out);
  deflateEnd(&s);
  return uscita;
}

// Appends the low n bytes of v, least significant first: Le(b, 0x0102, 2) appends 0x02 then 0x01.
// Higher bytes are dropped, so a value too wide for its field wraps.
inline void Le(std::string& b, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline std::string CreaZip(const std::vector<VoceZip>& voci, const OpzioniZip& opzioni = {}) {
  std::string zip;
  std::string indice;
  const bool z64 = opzioni.zip64;
  for (const VoceZip& v : voci) {
    const std::string compressi = v.comprimi ? Deflate(v.dati) : v.dati;
    const auto crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(v.dati.data()),
                                                      static_cast<uInt>(v.dati.size())));
    // Bit 3 announces a data descriptor and bit 11 marks the name as UTF-8. With utf8 false, the
    // name bytes are left to be read as code page 437.
    const std::uint16_t segnali = static_cast<std::uint16_t>((v.descrittore ? 0x0008 : 0) | (v.utf8 ? 0x0800 : 0));
    const std::uint16_t metodo = v.comprimi ? 8 : 0;
    // Offset of this entry's local header, taken before any of its bytes are written; the central
    // record points back to it.
    const std::uint64_t posizione = zip.size();

    std::string extraLocale;
    // ZIP64 extra field with tag 1 and 16 bytes of data: uncompressed then compressed size. Both
    // are zero when a descriptor carries them.
    if (z64) {
      Le(extraLocale, 0x0001, 2);
      Le(extraLocale, 16, 2);
      Le(extraLocale, v.descrittore ? 0 : v.dati.size(), 8);
      Le(extraLocale, v.descrittore ? 0 : compressi.size(), 8);
    }
    Le(zip, 0x04034b50, 4);
    Le(zip, z64 ? 45 : 20, 2);
    Le(zip, segnali, 2);
    Le(zip, metodo, 2);
    Le(zip, 0, 4);  // time and date
    Le(zip, v.descrittore ? 0 : crc, 4);
    // Under ZIP64 both 32-bit sizes are all ones, sending the reader to the extra field.
    Le(zip, z64 ? 0xFFFFFFFF : (v.descrittore ? 0 : compressi.size()), 4);
    Le(zip, z64 ? 0xFFFFFFFF : (v.descrittore ? 0 : v.dati.size()), 4);
    Le(zip, v.nome.size(), 2);
    Le(zip, extraLocale.size(), 2);
    zip += v.nome;
    zip += extraLocale;
    zip += compressi;
    if (v.descrittore) {
      Le(zip, 0x08074b50, 4);
      Le(zip, crc, 4);
      // Descriptor sizes take 8 bytes each under ZIP64 and 4 otherwise.
      Le(zip, compressi.size(), z64 ? 8 : 4);
      Le(zip, v.dati.size(), z64 ? 8 : 4);
    }

    std::string extra;
    // The central extra field holds 24 bytes: uncompressed size, compressed size, then the local
    // header offset.
    if (z64) {
      Le(extra, 0x0001, 2);
      Le(extra, 24, 2);
      Le(extra, v.dati.size(), 8);
      Le(extra, compressi.size(), 8);
      Le(extra, posizione, 8);
    }
    Le(indice, 0x02014b50, 4);
    Le(indice, z64 ? 45 : 20, 2);
    Le(indice, z64 ? 45 : 20, 2);
    Le(indice, segnali, 2);
    Le(indice, metodo, 2);
    Le(indice, 0, 4);
    Le(indice, crc, 4);
    Le(indice, z64 ? 0xFFFFFFFF : compressi.size(), 4);
    Le(indice, z64 ? 0xFFFFFFFF : v.dati.size(), 4);
    Le(indice, v.nome.size(), 2);
    Le(indice, extra.size(), 2);
    Le(indice, 0, 2);  // comment
    Le(indice, 0, 2);  // disk
    Le(indice, 0, 2);  // internal attributes
    Le(indice, 0, 4);  // external attributes
    Le(indice, z64 ? 0xFFFFFFFF : posizione, 4);
    indice += v.nome;
    indice += extra;
  }
  const std::uint64_t inizioIndice = zip.size();
  zip += indice;
  // ZIP64 end record, whose size field (44) counts the bytes after its first 12. A locator
  // follows, giving that record's offset and a disk count of 1.
  if (z64) {
    const std::uint64_t posizione64 = zip.size();
    Le(zip, 0x06064b50, 4);
    Le(zip, 44, 8);
    Le(zip, 45, 2);
    Le(zip, 45, 2);
    Le(zip, 0, 4);
    Le(zip, 0, 4);
    Le(zip, voci.size(), 8);
    Le(zip, voci.size(), 8);
    Le(zip, indice.size(), 8);
    Le(zip, inizioIndice, 8);
    Le(zip, 0x07064b50, 4);
    Le(zip, 0, 4);
    Le(zip, posizione64, 8);
    Le(zip, 1, 4);
  }
  Le(zip, 0x06054b50, 4);
  Le(zip, 0, 2);
  Le(zip, 0, 2);
  // In the classic end record, ZIP64 sets the counts, size and offset to all ones so readers use
  // the ZIP64 records. A comment longer than 65535 bytes would wrap its 2-byte length.
  Le(zip, z64 ? 0xFFFF : voci.size(), 2);
  Le(zip, z64 ? 0xFFFF : voci.size(), 2);
  Le(zip, z64 ? 0xFFFFFFFF : indice.size(), 4);
  Le(zip, z64 ? 0xFFFFFFFF : inizioIndice, 4);
  Le(zip, opzioni.commento.size(), 2);
  zip += opzioni.commento;
  return zip;
}

}  // namespace torvin::prova
