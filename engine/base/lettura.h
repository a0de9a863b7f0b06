#pragma once
// A file opened only to be read, shared with every other opener (readers, writers, deleters),
// read at given positions.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

namespace torvin {

// Stretches of a file that will be read soon, handed to the system now so that the disk works
// while the caller hashes what it already has: natively as access hints that start the reads,
// on Windows as overlapped reads in flight. Nothing is returned from here; the later reads
// through FileInLettura find the bytes in the system's cache, so each byte still comes from the
// disk once. Destroying the object waits for (or cancels) what is still in flight.
class LetturaInAnticipo {
 public:
  struct Tratto {
    std::int64_t Da = 0;
    std::int64_t Lunghezza = 0;
  };
  // Opens the file as FileInLettura does (a file that is not a plain file is left alone).
  LetturaInAnticipo(const std::string& percorso, const std::vector<Tratto>& tratti);
  ~LetturaInAnticipo();
  LetturaInAnticipo(const LetturaInAnticipo&) = delete;
  LetturaInAnticipo& operator=(const LetturaInAnticipo&) = delete;

  // Waits until the reads started here have ended (at once natively: the system finishes them).
  void Attendi();

 private:
  struct Stato;
  std::unique_ptr<Stato> stato_;
};

}  // namespace torvin
