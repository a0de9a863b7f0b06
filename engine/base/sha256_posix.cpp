/*
 * Implements Sha256 on OpenSSL's EVP interface. Each object owns one digest context, set up for
 * SHA-256 when constructed, fed by Aggiungi, duplicated by Copia and read by Fine. One algorithm
 * object is fetched per process and shared by every context.
 */
#include "engine/base/sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace torvin {

namespace {

const EVP_MD* Algoritmo() {
  // Fetched once: an implicit fetch on every digest would cost a lookup per file.
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  // A failed fetch stays stored as null, so every later call throws here without fetching again.
  if (!md) throw std::runtime_error("SHA-256 non disponibile");
  return md;
}

}  // namespace

struct Sha256::Stato {
  Stato() : ctx(EVP_MD_CTX_new()) {
    // A null context means allocation failed, so it is reported as bad_alloc.
    if (!ctx) throw std::bad_alloc();
  }
  ~Stato() { EVP_MD_CTX_free(ctx); }
  Stato(const Stato&) = delete;
  Stato& operator=(const Stato&) = delete;
  EVP_MD_CTX* ctx;
};

Sha256::Sha256() : stato_(std::make_unique<Stato>()) {
  if (EVP_DigestInit_ex(stato_->ctx, Algoritmo(), nullptr) != 1) throw std::runtime_error("SHA-256: avvio fallito");
}

Sha256::Sha256(std::unique_ptr<Stato> stato) : stato_(std::move(stato)) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

Sha256 Sha256::Copia() const {
  auto copia = std::make_unique<Stato>();
  if (EVP_MD_CTX_copy_ex(copia->ctx, stato_->ctx) != 1) throw std::runtime_error("SHA-256: copia fallita");
  return Sha256(std::move(copia));
}

void Sha256::Aggiungi(const void* dati, std::size_t n) {
  // Zero-length input never reaches OpenSSL, so a null pointer with n of zero is harmless.
  if (n != 0 && EVP_DigestUpdate(stato_->ctx, dati, n) != 1) throw std::runtime_error("SHA-256: aggiornamento fallito");
}

std::string Sha256::Fine() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_DigestFinal_ex(stato_->ctx, digest, &n) != 1) throw std::runtime_error("SHA-256: chiusura fallita");
  // n is the length OpenSSL wrote, 32 for SHA-256, which gives the 64 digits.
  return Esadecimale(digest, n);
}

}  // namespace torvin
