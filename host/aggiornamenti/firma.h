#pragma once
// The update feed's signature: the exact bytes the publisher signs, the check of its ECDSA P-256
// signature against the trusted public keys, and the SHA-256 fingerprint of a downloaded package.

#include "engine/base/file_nostri.h"
#include "engine/base/json.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvin::Firma {

inline constexpr std::string_view Prefisso = "torvin-aggiornamento-windows-v1\n";
// The signed fields in signing order; "firma" itself is never signed, other keys are ignored.
inline constexpr std::array<std::string_view, 5> Campi = {"versione", "url", "sha256", "note", "note_en"};

// The field's text; "" when it is absent or not a JSON string.
std::string Campo(const Json& feed, std::string_view nome);

// Prefisso, then for each field "name:n:value\n" with n the value's length in UTF-8 bytes.
std::string Messaggio(const Json& feed);

// True when the feed's "firma" verifies over Messaggio with one of `chiavi` (base64 DER
// SubjectPublicKeyInfo texts, tried in order; one that cannot be read is skipped). Otherwise
// `motivo` is the text of the first failing test ("firma.assente", "firma.illeggibile",
// "firma.forma", "firma.impronta", "firma.chiave") in the current language. Never throws.
bool Verifica(const Json& feed, const std::vector<std::string>& chiavi, std::string& motivo);

// The trusted keys: the publisher's public key, built in.
const std::vector<std::string>& Chiavi();

// The SHA-256 of the file's bytes, 64 lower-case hexadecimal digits; throws when it cannot be read.
std::string ImprontaFile(const std::string& percorso);
// The same for a held file, read through its hold.
std::string ImprontaFile(const File::Tenuto& file);

// A point of the P-256 curve, uncompressed coordinates, big-endian.
struct PuntoP256 {
  std::array<unsigned char, 32> X{};
  std::array<unsigned char, 32> Y{};
};

// The point of a DER SubjectPublicKeyInfo of an EC key on P-256 with an uncompressed point (the
// 91 bytes that every encoder gives for such a key); none for any other key or encoding.
std::optional<PuntoP256> LeggiSpki(std::string_view der);
std::string ScriviSpki(const PuntoP256& punto);

// ECDSA P-256 with SHA-256 over `messaggio`, the signature as 64 bytes r || s. False for a wrong
// signature and for a point the system refuses; never throws.
bool VerificaEcdsa(const PuntoP256& chiave, std::string_view messaggio, std::string_view firma);

// A P-256 key pair made on the spot and forgotten with the object: the self-test and the tests
// sign feeds with it. No private key is ever stored.
class ChiaveUsaEGetta {
 public:
  ChiaveUsaEGetta();
  ~ChiaveUsaEGetta();
  ChiaveUsaEGetta(const ChiaveUsaEGetta&) = delete;
  ChiaveUsaEGetta& operator=(const ChiaveUsaEGetta&) = delete;

  // The public half as base64 DER SubjectPublicKeyInfo, the form of Chiavi.
  std::string Pubblica() const;
  // The 64-byte r || s signature of `messaggio`.
  std::string Firma(std::string_view messaggio) const;

 private:
  struct Stato;
  std::unique_ptr<Stato> stato_;
};

// While alive, the trusted keys are `chiavi` (tests that sign feeds with a throwaway key).
class ChiaviSostituite {
 public:
  explicit ChiaviSostituite(std::vector<std::string> chiavi);
  ~ChiaviSostituite();
  ChiaviSostituite(const ChiaviSostituite&) = delete;
  ChiaviSostituite& operator=(const ChiaviSostituite&) = delete;

 private:
  std::vector<std::string> chiavi_;
  const std::vector<std::string>* precedenti_;
};

}  // namespace torvin::Firma
