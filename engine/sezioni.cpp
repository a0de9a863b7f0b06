// The scanner behind each scan section. A section missing here runs nothing and finds nothing.

#include "engine/motore.h"

namespace torvin {

Motore::Scanners Motore::ScannerDelProgramma() {
  Scanners scanners;
  return scanners;
}

}  // namespace torvin
