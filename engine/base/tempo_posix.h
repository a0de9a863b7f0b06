#pragma once
// A POSIX time stamp as the file time a Windows listing would give.

#include "engine/base/tempo_file.h"

#include <ctime>

namespace torvin {

// 0 before 1601, which a file time cannot hold.
inline std::uint64_t FileTimeDa(const struct timespec& t) {
  constexpr std::int64_t secondi = Dal1601Al1970 / 10'000'000;
  if (t.tv_sec < -secondi) return 0;
  return (static_cast<std::uint64_t>(t.tv_sec + secondi) * 10'000'000ULL) + static_cast<std::uint64_t>(t.tv_nsec / 100);
}

}  // namespace torvin
