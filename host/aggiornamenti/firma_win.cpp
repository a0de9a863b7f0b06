// ECDSA P-256 through the system's BCrypt.

#include "host/aggiornamenti/firma.h"

#include "engine/base/base64.h"
#include "engine/base/errori_win.h"
#include "engine/base/risorse_win.h"
#include "engine/base/sha256.h"

#include <windows.h>

#include <bcrypt.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace torvin::Firma {

namespace {

// Tipo, Nullo, Valido and Chiudi describe a BCrypt key handle to Unico: null means empty, and
// BCryptDestroyKey releases it.
struct TrattiChiaveBCrypt {
  using Tipo = BCRYPT_KEY_HANDLE;
  static Tipo Nullo() noexcept { return nullptr; }
  static bool Valido(Tipo h) noexcept { return h != nullptr; }
  static void Chiudi(Tipo h) noexcept { ::BCryptDestroyKey(h); }
};
using UnicaChiaveBCrypt = Unico<TrattiChiaveBCrypt>;

// Opened once for the process, like the SHA-256 provider; null when the system has none.
BCRYPT_ALG_HANDLE Algoritmo() {
  // The lambda runs once, and C++ makes this static's initialisation thread-safe. If opening the
  // provider fails, the handle stays null and later calls never retry.
  static const BCRYPT_ALG_HANDLE algoritmo = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&h, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0))) return BCRYPT_ALG_HANDLE{};
    return h;
  }();
  return algoritmo;
}

// BCrypt signs and verifies a digest, not a message.
std::vector<UCHAR> Digest(std::string_view messaggio) {
  // The hexadecimal text of the hash is turned back into 32 bytes, two digits at a time; for
  // example "3a" at positions 0 and 1 gives 0x3a as the first byte.
  Sha256 hash;
  hash.Aggiungi(messaggio.data(), messaggio.size());
  const std::string esadecimale = hash.Fine();
  std::vector<UCHAR> digest(32);
  for (std::size_t i = 0; i < digest.size(); ++i) digest[i] = static_cast<UCHAR>(std::stoi(esadecimale.substr(2 * i, 2), nullptr, 16));
  return digest;
}

// Turns any failing NTSTATUS into an ErroreWindows that carries the status. It is used only where
// a failure must abort: key generation, export and signing.
void Verifica(NTSTATUS esito, const char* cosa) {
  if (!BCRYPT_SUCCESS(esito)) throw ErroreWindows(cosa, static_cast<DWORD>(esito));
}

}  // namespace

bool VerificaEcdsa(const PuntoP256& punto, std::string_view messaggio, std::string_view firma) {
  // Without an ECDSA P-256 provider nothing can be verified, so the result is simply false.
  if (firma.size() != 64 || !Algoritmo()) return false;
  // Digest and the vectors may throw, and the catch below keeps the promise that this function
  // never throws.
  try {
    // A public blob is the BCRYPT_ECCKEY_BLOB header (magic value and a 32-byte key length)
    // followed by X and Y, each 32 bytes, big-endian.
    std::vector<UCHAR> blob(sizeof(BCRYPT_ECCKEY_BLOB) + 64);
    BCRYPT_ECCKEY_BLOB testa{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 32};
    std::memcpy(blob.data(), &testa, sizeof testa);
    std::memcpy(blob.data() + sizeof testa, punto.X.data(), 32);
    std::memcpy(blob.data() + sizeof testa + 32, punto.Y.data(), 32);
    UnicaChiaveBCrypt chiave;
    // A blob that the system does not accept as a P-256 point fails the import and gives false,
    // not an exception.
    if (!BCRYPT_SUCCESS(::BCryptImportKeyPair(Algoritmo(), nullptr, BCRYPT_ECCPUBLIC_BLOB, chiave.put(), blob.data(),
                                               static_cast<ULONG>(blob.size()), 0))) {
      return false;
    }
    std::vector<UCHAR> digest = Digest(messaggio);
    // BCryptVerifySignature takes non-const buffers, so the signature is copied. BCrypt reads r ||
    // s directly and needs no DER conversion.
    std::vector<UCHAR> rs(firma.begin(), firma.end());
    return BCRYPT_SUCCESS(::BCryptVerifySignature(chiave.get(), nullptr, digest.data(), static_cast<ULONG>(digest.size()),
                                                   rs.data(), static_cast<ULONG>(rs.size()), 0));
  } catch (...) {
    return false;
  }
}

struct ChiaveUsaEGetta::Stato {
  UnicaChiaveBCrypt chiave;
};

ChiaveUsaEGetta::ChiaveUsaEGetta() : stato_(std::make_unique<Stato>()) {
  // A generated pair must be finalized before it can sign or be exported, so the order of these
  // two calls matters.
  if (!Algoritmo()) throw std::runtime_error("ECDSA P-256 non disponibile");
  Verifica(::BCryptGenerateKeyPair(Algoritmo(), stato_->chiave.put(), 256, 0), "non riesco a creare una chiave P-256");
  Verifica(::BCryptFinalizeKeyPair(stato_->chiave.get(), 0), "non riesco a creare una chiave P-256");
}

ChiaveUsaEGetta::~ChiaveUsaEGetta() = default;

std::string ChiaveUsaEGetta::Pubblica() const {
  // The buffer holds exactly a header and two 32-byte coordinates. Any other reported size, or a
  // key length other than 32, throws below.
  std::vector<UCHAR> blob(sizeof(BCRYPT_ECCKEY_BLOB) + 64);
  ULONG n = 0;
  Verifica(::BCryptExportKey(stato_->chiave.get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, blob.data(), static_cast<ULONG>(blob.size()),
                             &n, 0),
           "non riesco a leggere la chiave pubblica");
  BCRYPT_ECCKEY_BLOB testa;
  std::memcpy(&testa, blob.data(), sizeof testa);
  if (n != blob.size() || testa.cbKey != 32) throw std::runtime_error("non riesco a leggere la chiave pubblica");
  PuntoP256 punto;
  std::memcpy(punto.X.data(), blob.data() + sizeof testa, 32);
  std::memcpy(punto.Y.data(), blob.data() + sizeof testa + 32, 32);
  return Base64(ScriviSpki(punto));
}

std::string ChiaveUsaEGetta::Firma(std::string_view messaggio) const {
  std::vector<UCHAR> digest = Digest(messaggio);
  std::string firma(64, '\0');
  ULONG n = 0;
  Verifica(::BCryptSignHash(stato_->chiave.get(), nullptr, digest.data(), static_cast<ULONG>(digest.size()),
                            reinterpret_cast<PUCHAR>(firma.data()), static_cast<ULONG>(firma.size()), &n, 0),
           "firma non riuscita");
  // BCrypt writes r and s as 32 bytes each; any other length throws rather than returning a short
  // signature.
  if (n != 64) throw std::runtime_error("firma non riuscita");
  return firma;
}

}  // namespace torvin::Firma
