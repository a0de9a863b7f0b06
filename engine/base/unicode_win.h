#pragma once
// UTF-8 <-> UTF-16 at the Windows call (wchar_t is one UTF-16 unit on Windows).

#include "engine/base/unicode.h"

#include <string>
#include <string_view>

namespace torvin {

inline std::wstring Largo(std::string_view testo) {
  const std::u16string u = Utf16(testo);
  return std::wstring(u.begin(), u.end());
}

inline std::string Stretto(std::wstring_view testo) {
  return Utf8(std::u16string_view(reinterpret_cast<const char16_t*>(testo.data()), testo.size()));
}

inline std::string Stretto(const wchar_t* testo) { return testo ? Stretto(std::wstring_view(testo)) : std::string(); }

}  // namespace torvin
