#pragma once
// Standard base64 (RFC 4648: "+", "/", "=" padding, no line breaks).

#include <optional>
#include <string>
#include <string_view>

namespace torvin {

std::string Base64(std::string_view byte);

// The bytes of a base64 text in the form Base64 writes; none for anything else (a length that
// is not a multiple of 4, a character outside the alphabet, padding other than at the end).
std::optional<std::string> DaBase64(std::string_view testo);

}  // namespace torvin
