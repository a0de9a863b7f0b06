#pragma once
// The update's own writes: files and folders made fresh, never over something already there,
// and moves that never replace.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace torvin::Aggiornamenti {

// A file created new and opened exclusively, written in order; throws when something already
// stands at the path or the file cannot be made.
class FileNuovo {
 public:
  explicit FileNuovo(const std::string& percorso);
  ~FileNuovo();
  FileNuovo(const FileNuovo&) = delete;
  FileNuovo& operator=(const FileNuovo&) = delete;

  void Scrivi(const char* dati, std::size_t n);
  // Closes the file; throws when the data could not be written out.
  void Chiudi();

 private:
  std::string percorso_;
  std::intptr_t h_;
};

// A file held open from the moment it is made (or found) until the object goes: while it is held
// nobody else can write, rename or delete it, only read it, so what was written, hashed and checked
// is what a later reader gets, and a program started from it runs those bytes. Reads and writes
// go through this one handle, at given positions.
class FileTenuto {
 public:
  // A new file, never one that is already there; throws when it cannot be made.
  static FileTenuto Crea(const std::string& percorso);
  // A plain file already on disk, only to read; throws when it cannot be held (someone else has it
  // open for writing, it is missing, or it is a link, which is never followed).
  static FileTenuto Apri(const std::string& percorso);
  ~FileTenuto();
  FileTenuto(FileTenuto&& altro) noexcept;
  FileTenuto& operator=(FileTenuto&&) = delete;
  FileTenuto(const FileTenuto&) = delete;
  FileTenuto& operator=(const FileTenuto&) = delete;

  const std::string& Percorso() const { return percorso_; }
  // Its length: what was written, or what it held when opened (nobody else can change it).
  std::int64_t Lunghezza() const { return fine_; }
  // Appends; throws when the data cannot be written.
  void Scrivi(const char* dati, std::size_t n);
  // Up to n bytes from `posizione`, fewer only at the end of the file; throws on a read error.
  std::size_t Leggi(std::int64_t posizione, char* buffer, std::size_t n);
  // The SHA-256 of the whole file, read through the handle (64 lowercase hexadecimal digits).
  std::string Impronta();
  // Marks the file to be deleted when the handle goes (by the path natively); throws on failure.
  void Elimina();

 private:
  FileTenuto(std::string percorso, std::intptr_t h) : percorso_(std::move(percorso)), h_(h) {}
  std::string percorso_;
  std::intptr_t h_;
  std::int64_t fine_ = 0;
};

// Moves the file `da` to `a` when nothing stands at `a`: false when something does (it stays as
// it is); throws on any other failure.
bool SpostaSeLibero(const std::string& da, const std::string& a);

// Creates a folder that did not exist (its parent must exist): false when something stands
// there already; throws on any other failure.
bool CreaCartellaNuova(const std::string& percorso);

// True when the path is a reparse point (a symbolic link natively), which is never followed.
bool Rimando(const std::string& percorso);

}  // namespace torvin::Aggiornamenti
