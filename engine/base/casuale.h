#pragma once
// Randomness nobody can guess: the keys of the program's hash tables and the names of folders and
// files it makes beside others' files.

#include <cstddef>
#include <string>

namespace torvin {

// Fills `quanti` bytes from the system's random source (BCryptGenRandom on Windows, getrandom
// natively); throws std::runtime_error when the source fails.
void ByteCasuali(void* destinazione, std::size_t quanti);

// `quante` lower-case hexadecimal digits from the same source.
std::string EsadecimaliCasuali(int quante);

}  // namespace torvin
