#pragma once
// The built-in text table: every key with its Italian and English text.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace torvin {

struct RigaTesto {
  const char* chiave;
  const char* it;
  const char* en;  // nullptr: no English text, Italian is used
};

extern const RigaTesto TabellaTesti[];
extern const std::size_t NumeroTesti;

// The Italian and English tables made from rows, never changed afterwards.
class TabelleTesti {
 public:
  TabelleTesti(const RigaTesto* righe, std::size_t numero);
  // The English text, else the Italian one, else the key itself; Italian, else the key.
  std::string Testo(bool inglese, std::string_view chiave) const;

 private:
  std::map<std::string, std::string, std::less<>> it_;
  std::map<std::string, std::string, std::less<>> en_;
};

}  // namespace torvin
