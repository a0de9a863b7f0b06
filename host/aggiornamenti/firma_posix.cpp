// ECDSA P-256 through libcrypto, the native build's stand-in for BCrypt.

#include "host/aggiornamenti/firma.h"

#include "engine/base/base64.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <stdexcept>

namespace torvin::Firma {

namespace {

// libcrypto's objects, each released by its own free function.
template <auto Libera>
struct Liberatore {
  // The operator is a template, so one Liberatore fits every libcrypto type whose free function
  // takes that pointer.
  template <typename T>
  void operator()(T* p) const { Libera(p); }
};
template <typename T, auto Libera>
using Posseduto = std::unique_ptr<T, Liberatore<Libera>>;
using Chiave = Posseduto<EVP_PKEY, EVP_PKEY_free>;
using ContestoDigest = Posseduto<EVP_MD_CTX, EVP_MD_CTX_free>;
using FirmaDer = Posseduto<ECDSA_SIG, ECDSA_SIG_free>;

// Encodes the point as the 65-byte uncompressed octet string (0x04, then X, then Y) and hands it
// to EVP_PKEY_fromdata with the curve name. Returns null on any failure, including a point that
// libcrypto refuses, and VerificaEcdsa turns that into false.
Chiave ChiavePubblica(const PuntoP256& punto) {
  unsigned char ottetti[65];
  // 0x04 marks the uncompressed form: X fills bytes 1 to 32 and Y fills bytes 33 to 64.
  ottetti[0] = 0x04;
  std::copy(punto.X.begin(), punto.X.end(), ottetti + 1);
  std::copy(punto.Y.begin(), punto.Y.end(), ottetti + 33);
  Posseduto<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free> costruttore(OSSL_PARAM_BLD_new());
  if (!costruttore ||
      !OSSL_PARAM_BLD_push_utf8_string(costruttore.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) ||
      !OSSL_PARAM_BLD_push_octet_string(costruttore.get(), OSSL_PKEY_PARAM_PUB_KEY, ottetti, sizeof ottetti)) {
    return nullptr;
  }
  Posseduto<OSSL_PARAM, OSSL_PARAM_free> parametri(OSSL_PARAM_BLD_to_param(costruttore.get()));
  Posseduto<EVP_PKEY_CTX, EVP_PKEY_CTX_free> contesto(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  // The key stays a raw null pointer until EVP_PKEY_fromdata succeeds, so the failure path has
  // nothing to release.
  EVP_PKEY* chiave = nullptr;
  if (!parametri || !contesto || EVP_PKEY_fromdata_init(contesto.get()) != 1 ||
      EVP_PKEY_fromdata(contesto.get(), &chiave, EVP_PKEY_PUBLIC_KEY, parametri.get()) != 1) {
    return nullptr;
  }
  return Chiave(chiave);
}

}  // namespace

bool VerificaEcdsa(const PuntoP256& punto, std::string_view messaggio, std::string_view firma) {
  // Only the fixed 64-byte r || s form is accepted; any other length fails before a key is built.
  if (firma.size() != 64) return false;
  const Chiave chiave = ChiavePubblica(punto);
  if (!chiave) return false;
  // libcrypto wants the signature in DER.
  FirmaDer sig(ECDSA_SIG_new());
  // Each half is read as a 32-byte big-endian integer: bytes 0 to 31 give r and bytes 32 to 63
  // give s.
  BIGNUM* r = BN_bin2bn(reinterpret_cast<const unsigned char*>(firma.data()), 32, nullptr);
  BIGNUM* s = BN_bin2bn(reinterpret_cast<const unsigned char*>(firma.data()) + 32, 32, nullptr);
  // ECDSA_SIG_set0 takes ownership of r and s only when it succeeds. On failure they are freed
  // here (BN_free accepts null); on success, freeing sig frees them too.
  if (!sig || !r || !s || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
    BN_free(r);
    BN_free(s);
    return false;
  }
  unsigned char* der = nullptr;
  // With a null output pointer, i2d_ECDSA_SIG allocates the DER buffer itself, which is why it is
  // released with OPENSSL_free below.
  const int lunghezza = i2d_ECDSA_SIG(sig.get(), &der);
  if (lunghezza <= 0) return false;
  ContestoDigest contesto(EVP_MD_CTX_new());
  // EVP_DigestVerify hashes the message with SHA-256 and checks the DER signature in one call. Any
  // result other than 1, whether an error or a mismatch, counts as invalid.
  const bool valida = contesto &&
                      EVP_DigestVerifyInit_ex(contesto.get(), nullptr, "SHA256", nullptr, nullptr, chiave.get(), nullptr) == 1 &&
                      EVP_DigestVerify(contesto.get(), der, static_cast<std::size_t>(lunghezza),
                                       reinterpret_cast<const unsigned char*>(messaggio.data()), messaggio.size()) == 1;
  OPENSSL_free(der);
  return valida;
}

// The libcrypto key lives behind Stato, so firma.h carries no OpenSSL type.
struct ChiaveUsaEGetta::Stato {
  Chiave chiave;
};

ChiaveUsaEGetta::ChiaveUsaEGetta() : stato_(std::make_unique<Stato>()) {
  // The private half exists only inside this EVP_PKEY and is freed together with the object.
  stato_->chiave.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!stato_->chiave) throw std::runtime_error("non riesco a creare una chiave P-256");
}

ChiaveUsaEGetta::~ChiaveUsaEGetta() = default;

std::string ChiaveUsaEGetta::Pubblica() const {
  unsigned char ottetti[65];
  std::size_t n = 0;
  // Exactly 65 bytes starting with 0x04 are required, so Pubblica never builds an SPKI from a
  // compressed or partial point.
  if (EVP_PKEY_get_octet_string_param(stato_->chiave.get(), OSSL_PKEY_PARAM_PUB_KEY, ottetti, sizeof ottetti, &n) != 1 ||
      n != 65 || ottetti[0] != 0x04) {
    throw std::runtime_error("non riesco a leggere la chiave pubblica");
  }
  PuntoP256 punto;
  std::copy(ottetti + 1, ottetti + 33, punto.X.begin());
  std::copy(ottetti + 33, ottetti + 65, punto.Y.begin());
  return Base64(ScriviSpki(punto));
}

// EVP_DigestSign is called twice. The first call, with a null buffer, only reports the largest DER
// size. The second call signs and sets lunghezza to the real size.
std::string ChiaveUsaEGetta::Firma(std::string_view messaggio) const {
  ContestoDigest contesto(EVP_MD_CTX_new());
  std::size_t lunghezza = 0;
  if (!contesto ||
      EVP_DigestSignInit_ex(contesto.get(), nullptr, "SHA256", nullptr, nullptr, stato_->chiave.get(), nullptr) != 1 ||
      EVP_DigestSign(contesto.get(), nullptr, &lunghezza, reinterpret_cast<const unsigned char*>(messaggio.data()),
                     messaggio.size()) != 1) {
    throw std::runtime_error("firma non riuscita");
  }
  std::string der(lunghezza, '\0');
  if (EVP_DigestSign(contesto.get(), reinterpret_cast<unsigned char*>(der.data()), &lunghezza,
                     reinterpret_cast<const unsigned char*>(messaggio.data()), messaggio.size()) != 1) {
    throw std::runtime_error("firma non riuscita");
  }
  // The DER signature is parsed back into r and s so that each can be written at a fixed width.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  FirmaDer sig(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(lunghezza)));
  if (!sig) throw std::runtime_error("firma non riuscita");
  std::string firma(64, '\0');
  // BN_bn2binpad pads with leading zeros, so an r of 31 bytes gets one zero byte in front and the
  // result always has the 64-byte layout that VerificaEcdsa reads.
  if (BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), reinterpret_cast<unsigned char*>(firma.data()), 32) != 32 ||
      BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), reinterpret_cast<unsigned char*>(firma.data()) + 32, 32) != 32) {
    throw std::runtime_error("firma non riuscita");
  }
  return firma;
}

}  // namespace torvin::Firma
