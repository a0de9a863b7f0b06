#pragma once
// One folder walk of a scan section, with its record of folders that could not be listed.

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/unicode.h"

namespace torvin {

class Camminata {
 public:
  // Records a folder whose listing failed: the total and its parent's count go up by one.
  void Errore(const std::string& cartella);

  int Errori() const { return errori_; }

  // At most n (folder, count) pairs, most failures first; ties keep the order of first record.
  // Folders in display form.
  std::vector<std::pair<std::string, int>> Peggiori(int n) const;

 private:
  int errori_ = 0;
  std::vector<std::pair<std::string, int>> perCartella_;  // in order of first record
  std::unordered_map<std::string, std::size_t, HashIC, UgualeICFn> indice_;
};

}  // namespace torvin
