#pragma once
// A Windows command line built from separate arguments, so that the standard parsing
// (CommandLineToArgvW, the C runtime) gives back exactly those arguments.

#include <string>
#include <string_view>
#include <vector>

namespace torvin::RigaComando {

// The argument as it must appear on a command line: unchanged when it needs no quotes, else in
// quotation marks with the backslashes before a quotation mark (or before the closing one) doubled.
std::string Quota(std::string_view argomento);

// The arguments quoted and joined by single spaces.
std::string Componi(const std::vector<std::string>& argomenti);

}  // namespace torvin::RigaComando
