#pragma once
// Every user-visible text of the engine and the tools, by key, in Italian or English, and the
// choice between the two: the one saved in lingua.txt, else the language of the user's locale
// when it is one of the two, else English.

#include "engine/base/json.h"

#include <string>
#include <string_view>
#include <vector>

namespace torvin::Lingua {

// Where the chosen language is saved: lingua.txt in the program's data folder.
std::string PercorsoFile();

// "it" or "en"; worked out on the first call and kept until Imposta changes it.
std::string Corrente();

// True only for "it" and "en", exactly as written.
bool Disponibile(std::string_view codice);

// Makes an offered language current and saves it in lingua.txt (a file that cannot be written
// leaves the choice in force for this process only); false, with nothing changed, otherwise.
bool Imposta(std::string_view codice);

// {"lingua": current code, "lingue": [{"codice": "it", "nome": "Italiano"}, {"codice": "en", ...}]}
Json Elenco();

// The two-letter language of the user's default locale ("it-CH" -> "it"); empty otherwise.
std::string DiSistema();

// The text of the key in the current language; a key missing in English falls back to
// Italian, then to the key itself.
std::string Testo(std::string_view chiave);

// Testo with {0}-style arguments filled in; a text that cannot be formatted (a placeholder
// without its argument, a stray brace) comes back as it is, with no placeholder filled.
std::string Formatta(std::string_view chiave, const std::vector<std::string>& argomenti);

// Formatta for a text that may be made while the language itself reads or writes lingua.txt
// (the file layer's refusals): there it takes the language known so far, Italian before any.
std::string FormattaSenzaAttesa(std::string_view chiave, const std::vector<std::string>& argomenti);

// The formatting rule of Formatta on any text.
std::string Componi(std::string_view modello, const std::vector<std::string>& argomenti);

// Forgets the current code, so the next call works it out again (tests that change the data
// folder or the locale between cases).
void DimenticaCorrente();

}  // namespace torvin::Lingua
