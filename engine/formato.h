#pragma once
// The forms the page shows: paths with the profile as "~" and "/" separators, and back.

#include <string>
#include <string_view>

namespace torvin::Formato {

// The display form: the profile folder as "~" (only when it is the path itself or a whole
// leading component of it), then every "\" as "/".
std::string Tilde(std::string_view percorso);

// The Windows form of a display path: a leading "~" becomes the profile folder, "/" becomes "\".
std::string Espandi(std::string_view percorso);

}  // namespace torvin::Formato
