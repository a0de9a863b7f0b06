#pragma once
// The whole-file read behind File::Leggi, for a caller that reports why a read failed.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace torvin::File {

struct Lettura {
  std::optional<std::string> Byte;  // none when the read failed
  DWORD Errore = ERROR_SUCCESS;     // the Win32 code of the failure
};

// The file's bytes, or why they cannot be read; a file larger than `massimo` bytes is not read
// and gives ERROR_FILE_TOO_LARGE.
Lettura LeggiEntro(const std::string& percorso, std::int64_t massimo);

}  // namespace torvin::File
