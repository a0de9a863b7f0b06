#pragma once
// The disk map of the profile's folders. Its cache is emptied whenever files move.

#include <mutex>

namespace torvin {

class Mappa {
 public:
  // Forgets every measured size, so the next look measures again.
  void Svuota();

 private:
  std::mutex blocco_;
};

}  // namespace torvin
