/*
 * Hashes the held file by reading it through its own handle in 64 KiB chunks from position 0 until
 * Leggi returns no bytes.
 */
#include "host/aggiornamenti/file_nuovo.h"

#include "engine/base/sha256.h"

#include <vector>

namespace torvin::Aggiornamenti {

std::string FileTenuto::Impronta() {
  Sha256 hash;
  std::vector<char> buffer(1 << 16);
  std::int64_t posizione = 0;
  while (const std::size_t letti = Leggi(posizione, buffer.data(), buffer.size())) {
    hash.Aggiungi(buffer.data(), letti);
    posizione += static_cast<std::int64_t>(letti);
  }
  return hash.Fine();
}

}  // namespace torvin::Aggiornamenti
