#pragma once
// Windows file times count 100 ns units since 1601-01-01 UTC; every listing reports them so.

#include <cstdint>

namespace torvin {

// 1970-01-01 UTC as a file time.
inline constexpr std::int64_t Dal1601Al1970 = 116444736000000000;

}  // namespace torvin
