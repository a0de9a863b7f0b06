#pragma once
// The built-in text table: every key with its Italian and English text.

#include <cstddef>

namespace torvin {

struct RigaTesto {
  const char* chiave;
  const char* it;
  const char* en;  // nullptr: no English text, Italian is used
};

extern const RigaTesto TabellaTesti[];
extern const std::size_t NumeroTesti;

}  // namespace torvin
