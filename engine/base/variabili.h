#pragma once
// Environment variables written as %NAME% inside a text, expanded as Windows expands them.

#include <optional>
#include <string>
#include <string_view>

namespace torvin {

// Every %NAME% of a variable that is set becomes its value; a name that is not set stays as
// written. None when the system cannot expand the text.
std::optional<std::string> EspandiVariabili(std::string_view testo);

}  // namespace torvin
