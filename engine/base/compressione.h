#pragma once
// Streams in the zlib format (a 2-byte header, deflate data, an Adler-32 trailer) through the
// zlib library.

#include <optional>
#include <string>
#include <string_view>

#include <zlib.h>

namespace torvin::Zlib {

// A compressor at zlib's default level (6), window bits 15, default memory level and strategy.
class Compressore {
 public:
  Compressore();
  ~Compressore();
  Compressore(const Compressore&) = delete;
  Compressore& operator=(const Compressore&) = delete;

  // Feeds more bytes; `fine` closes the stream (its last block and the trailer).
  void Aggiungi(std::string_view dati, bool fine = false);
  // What came out so far; the whole stream once closed.
  const std::string& Uscita() const { return uscita_; }

 private:
  z_stream z_{};
  std::string uscita_;
};

// One whole zlib stream inflated; none when it is not one (bytes after its end are ignored).
std::optional<std::string> Gonfia(std::string_view compressi);

}  // namespace torvin::Zlib
