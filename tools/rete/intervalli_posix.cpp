/*
 * Finds the executable's folder through the /proc/self/exe link, or returns empty when the link
 * cannot be read.
 */
#include "tools/rete/intervalli.h"

#include <filesystem>

namespace torvin::Intervalli {

std::string CartellaProgramma() {
  std::error_code ec;
  const std::filesystem::path eseguibile = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : eseguibile.parent_path().string();
}

}  // namespace torvin::Intervalli
