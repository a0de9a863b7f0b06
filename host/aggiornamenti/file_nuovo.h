#pragma once
// The update's own writes: files and folders made fresh, never over something already there,
// and moves that never replace.

#include <cstddef>
#include <cstdint>
#include <string>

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

// Moves the file `da` to `a` when nothing stands at `a`: false when something does (it stays as
// it is); throws on any other failure.
bool SpostaSeLibero(const std::string& da, const std::string& a);

// Creates a folder that did not exist (its parent must exist): false when something stands
// there already; throws on any other failure.
bool CreaCartellaNuova(const std::string& percorso);

// True when the path is a reparse point (a symbolic link natively), which is never followed.
bool Rimando(const std::string& percorso);

}  // namespace torvin::Aggiornamenti
