#pragma once
// A path's last write time read as a listing gives it, and set back to the exact same value: what
// someone does who wants a change to pass for the scan's. A link or junction itself is dated, not
// what it leads to.

#include "engine/base/elenco.h"
#include "engine/base/tempo_file.h"
#include "supporto/cartella_prova.h"

#include <cstdint>
#include <string>

#ifdef _WIN32
#include "engine/base/risorse_win.h"

#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace torvin::prova {

// As the listing of the path's folder reports it (100 ns units since 1601); 0 when it is not there.
inline std::uint64_t ScritturaDi(const std::string& percorso) {
  const auto voce = Elenco::Cerca(Elenco::DelSistema, percorso);
  return voce ? voce->Scrittura : 0;
}

// False when the system refuses.
inline bool Ridata(const std::string& percorso, std::uint64_t scrittura) {
#ifdef _WIN32
  const UnicoHandle h(::CreateFileW(Fs(percorso).c_str(), FILE_WRITE_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h) return false;
  const FILETIME quando{static_cast<DWORD>(scrittura & 0xFFFFFFFF), static_cast<DWORD>(scrittura >> 32)};
  return ::SetFileTime(h.get(), nullptr, nullptr, &quando) != 0;
#else
  const std::int64_t dal1970 = static_cast<std::int64_t>(scrittura) - Dal1601Al1970;
  struct timespec tempi[2];
  tempi[0].tv_sec = 0;
  tempi[0].tv_nsec = UTIME_OMIT;
  tempi[1].tv_sec = static_cast<time_t>(dal1970 / 10'000'000);
  tempi[1].tv_nsec = static_cast<long>(dal1970 % 10'000'000) * 100;
  return ::utimensat(AT_FDCWD, Fs(percorso).c_str(), tempi, AT_SYMLINK_NOFOLLOW) == 0;
#endif
}

}  // namespace torvin::prova
