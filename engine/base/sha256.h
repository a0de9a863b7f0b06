#pragma once
// SHA-256 over data fed in pieces: the system's BCrypt on Windows, libcrypto natively. A running
// state can be copied, so data hashed once can start two digests.

#include <cstddef>
#include <memory>
#include <string>

namespace torvin {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  // An independent state that has seen the same data.
  Sha256 Copia() const;
  void Aggiungi(const void* dati, std::size_t n);
  // The digest as 64 lowercase hexadecimal digits; the state is spent afterwards.
  std::string Fine();

 private:
  struct Stato;
  explicit Sha256(std::unique_ptr<Stato> stato);
  std::unique_ptr<Stato> stato_;
};

// `n` bytes as 2n lowercase hexadecimal digits.
std::string Esadecimale(const unsigned char* byte, std::size_t n);

}  // namespace torvin
