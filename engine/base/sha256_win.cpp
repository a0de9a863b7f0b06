/*
 * Implements Sha256 on Windows CNG. One SHA-256 provider is opened per process, and each object
 * owns a hash handle created from it. Aggiungi feeds data in slices, Copia duplicates the handle
 * into a fresh state, and Fine finishes the hash and closes the handle. Every failing status
 * becomes an ErroreWindows carrying the NTSTATUS.
 */
#include "engine/base/sha256.h"

#include "engine/base/errori_win.h"
#include "engine/base/risorse_win.h"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>

namespace torvin {

namespace {

// Lets Unico own a CNG hash handle and destroy it with BCryptDestroyHash.
struct TrattiHashBCrypt {
  using Tipo = BCRYPT_HASH_HANDLE;
  static Tipo Nullo() noexcept { return nullptr; }
  static bool Valido(Tipo h) noexcept { return h != nullptr; }
  static void Chiudi(Tipo h) noexcept { ::BCryptDestroyHash(h); }
};
using UnicoHashBCrypt = Unico<TrattiHashBCrypt>;

void Verifica(NTSTATUS esito, const char* cosa) {
  if (!BCRYPT_SUCCESS(esito)) throw ErroreWindows(cosa, static_cast<DWORD>(esito));
}

BCRYPT_ALG_HANDLE Algoritmo() {
  // Opened once for the process: the provider is meant to be reused and is costly to open.
  static const BCRYPT_ALG_HANDLE algoritmo = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    // If this throws, the static is left uninitialised, so the next call tries to open the
    // provider again.
    Verifica(::BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA256_ALGORITHM, nullptr, 0), "SHA-256 non disponibile");
    return h;
  }();
  return algoritmo;
}

}  // namespace

struct Sha256::Stato {
  UnicoHashBCrypt hash;
};

Sha256::Sha256() : stato_(std::make_unique<Stato>()) {
  Verifica(::BCryptCreateHash(Algoritmo(), stato_->hash.put(), nullptr, 0, nullptr, 0, 0), "SHA-256: avvio fallito");
}

Sha256::Sha256(std::unique_ptr<Stato> stato) : stato_(std::move(stato)) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

Sha256 Sha256::Copia() const {
  auto copia = std::make_unique<Stato>();
  Verifica(::BCryptDuplicateHash(stato_->hash.get(), copia->hash.put(), nullptr, 0, 0), "SHA-256: copia fallita");
  return Sha256(std::move(copia));
}

void Sha256::Aggiungi(const void* dati, std::size_t n) {
  // The API's input parameter is not declared const, hence the cast.
  auto* p = static_cast<UCHAR*>(const_cast<void*>(dati));
  while (n > 0) {
    // Slices of at most 2^30 bytes keep each length within ULONG; e.g. 3 GiB goes in as three
    // calls of 1 GiB each.
    const ULONG pezzo = static_cast<ULONG>(std::min<std::size_t>(n, 1u << 30));
    Verifica(::BCryptHashData(stato_->hash.get(), p, pezzo, 0), "SHA-256: aggiornamento fallito");
    p += pezzo;
    n -= pezzo;
  }
}

std::string Sha256::Fine() {
  UCHAR digest[32];
  Verifica(::BCryptFinishHash(stato_->hash.get(), digest, sizeof digest, 0), "SHA-256: chiusura fallita");
  // A finished hash cannot be fed again, so its handle is closed now rather than when the object
  // is destroyed.
  stato_->hash.reset();
  return Esadecimale(digest, sizeof digest);
}

}  // namespace torvin
