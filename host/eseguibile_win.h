#pragma once
// The running executable's own full path.

#include <string>

namespace torvin {

// Empty when the system cannot tell it.
std::wstring PercorsoEseguibile();

// The folder that holds the executable, without a trailing separator; empty when unknown.
std::wstring CartellaEseguibile();

}  // namespace torvin
