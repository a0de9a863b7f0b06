#include "host/programma.h"

namespace torvin::Programma {

// The window, the probe and the self-test are not in this build yet.
int Main(const std::vector<std::string>&) { return 0; }

}  // namespace torvin::Programma
