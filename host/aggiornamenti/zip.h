#pragma once
// Our ZIP reader for update packages: the central directory (ZIP64 included), entries stored or
// deflated (zlib's raw inflate), with or without data descriptors, names in UTF-8 or code page
// 437. Every entry name is judged before anything is written.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace torvin {
class FileInLettura;
}

namespace torvin::Zip {

// A damaged, unsupported or unsafe archive; the message says which entry and why.
class Errore : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Voce {
  std::string Nome;  // UTF-8, as written in the central directory
  bool Cartella = false;
  std::uint16_t Segnali = 0;
  std::uint16_t Metodo = 0;
  std::uint32_t Crc = 0;
  std::uint64_t Compressi = 0;
  std::uint64_t Dimensione = 0;
  std::uint64_t Posizione = 0;  // of the local header
};

// What an archive is read from: a file by its path, or the handle that wrote it.
class Sorgente {
 public:
  virtual ~Sorgente() = default;
  // The length in bytes; none when it cannot be read.
  virtual std::optional<std::int64_t> Lunghezza() const = 0;
  // Up to n bytes from `posizione`, fewer only at the end; none after a read error.
  virtual std::optional<std::size_t> Leggi(std::int64_t posizione, void* buffer, std::size_t n) = 0;
};

// The entries of the central directory, in its order. Throws Errore.
std::vector<Voce> Indice(Sorgente& archivio);
std::vector<Voce> Indice(FileInLettura& archivio);

// The parts of an entry's name, or Errore when the name could reach outside the folder it is
// unpacked into or would not be kept by Windows as written: empty, absolute, with a drive or a
// ":", a "." or ".." part, a device name, a reserved character. Both "/" and "\" separate.
std::vector<std::string> Parti(const Voce& voce);

// Checks every name (Parti), and that no two entries have the same path ignoring case, no folder
// is spelled two ways and no file stands where another entry needs a folder. Throws Errore.
void ControllaNomi(const std::vector<Voce>& voci);

// Passes the entry's data to `scrivi` piece by piece, inflated, and throws Errore when it does not
// end at the declared size with the declared CRC-32.
void LeggiDati(Sorgente& archivio, const Voce& voce, const std::function<void(const char*, std::size_t)>& scrivi);
void LeggiDati(FileInLettura& archivio, const Voce& voce, const std::function<void(const char*, std::size_t)>& scrivi);

// Unpacks the archive into `cartella`, which must not exist yet: all names are checked first,
// then every file is created new (never over an existing one). The SHA-256 of every file written,
// by its path, so that a file can be held later and checked to be still the one unpacked. Throws.
std::map<std::string, std::string> Estrai(Sorgente& archivio, const std::string& cartella);
std::map<std::string, std::string> Estrai(const std::string& archivio, const std::string& cartella);

}  // namespace torvin::Zip
