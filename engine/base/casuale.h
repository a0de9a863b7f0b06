#pragma once
// Names nobody can guess: for folders and files the program makes beside others' files.

#include <string>

namespace torvin {

// `quante` lower-case hexadecimal digits from a fresh random source.
std::string EsadecimaliCasuali(int quante);

}  // namespace torvin
