#pragma once
// The long, final form of a path as the system resolves it: every link and junction on the way
// followed, every short (8.3) name made long, "." and ".." and doubled separators gone. Where a
// volume gives no file identity, two spellings reach one file exactly when this form is the same.

#include <optional>
#include <string>

namespace torvin::Elenco {

// None when nothing is there or the system does not say.
std::optional<std::string> Canonico(const std::string& percorso);

}  // namespace torvin::Elenco
