#pragma once
// A file opened only to be read, shared with every other opener (readers, writers, deleters),
// read at given positions.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace torvin {

class FileInLettura {
 public:
  explicit FileInLettura(const std::string& percorso);
  ~FileInLettura();
  FileInLettura(const FileInLettura&) = delete;
  FileInLettura& operator=(const FileInLettura&) = delete;

  bool Aperto() const;
  // The current length; none when it cannot be read.
  std::optional<std::int64_t> Lunghezza() const;
  // The last write time, 100 ns units since 1601 (UTC); none when it cannot be read.
  std::optional<std::uint64_t> UltimaScrittura() const;
  // Reads up to n bytes from `posizione`, stopping early only at the end of the file; the
  // bytes read, or none after a read error.
  std::optional<std::size_t> Leggi(std::int64_t posizione, void* buffer, std::size_t n);
  // Tells the system how the file will be read: a few pieces here and there, or straight through.
  void APezzi();
  void PerIntero();

 private:
  std::intptr_t h_;
};

}  // namespace torvin
