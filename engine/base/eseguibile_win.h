#pragma once
// The running executable's own full path and the arguments it was started with.

#include <string>
#include <vector>

namespace torvin {

// Empty when the system cannot tell it.
std::wstring PercorsoEseguibile();

// The folder that holds the executable, without a trailing separator; empty when unknown.
std::wstring CartellaEseguibile();

// The process's arguments after the program's name, split as CommandLineToArgvW splits them;
// empty when the system cannot split the command line.
std::vector<std::string> ArgomentiDelProcesso();

}  // namespace torvin
