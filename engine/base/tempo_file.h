#pragma once
// Windows file times count 100 ns units since 1601-01-01 UTC; every listing reports them so.

#include <cstdint>

namespace torvin {

// 1970-01-01 UTC as a file time.
inline constexpr std::int64_t Dal1601Al1970 = 116444736000000000;

// A Unix time in milliseconds as a file time; a moment before 1601 as 0.
inline constexpr std::uint64_t FileTimeDaMs(std::int64_t unixMs) {
  const std::int64_t fileTime = unixMs * 10000 + Dal1601Al1970;
  return fileTime > 0 ? static_cast<std::uint64_t>(fileTime) : 0;
}

}  // namespace torvin
