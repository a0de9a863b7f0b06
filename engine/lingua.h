#pragma once
// Every user-visible text of the engine and the tools, by key, in Italian or English.

#include <string>
#include <string_view>
#include <vector>

namespace torvin::Lingua {

// "it" or "en".
std::string Corrente();

// The text of the key in the current language; a key missing in English falls back to
// Italian, then to the key itself.
std::string Testo(std::string_view chiave);

// Testo with {0}-style arguments filled in; a text that cannot be formatted (a placeholder
// without its argument, a stray brace) comes back as it is, with no placeholder filled.
std::string Formatta(std::string_view chiave, const std::vector<std::string>& argomenti);

// The formatting rule of Formatta on any text.
std::string Componi(std::string_view modello, const std::vector<std::string>& argomenti);

}  // namespace torvin::Lingua
