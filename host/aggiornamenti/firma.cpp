/*
 * Checks that a feed was signed with one of a list of P-256 public keys, and hashes files for the
 * package check. Verifica rebuilds the signed text with Messaggio, decodes the base64 signature
 * and each base64 key, takes each key's point with LeggiSpki and accepts at the first key
 * VerificaEcdsa confirms. Chiavi reads a process-wide pointer that starts at the build's key list.
 * A ChiaviSostituite object points it at its own list and puts the previous pointer back when
 * destroyed, so nested objects must end in reverse order.
 */
#include "host/aggiornamenti/firma.h"

#include "engine/base/base64.h"
#include "engine/base/lettura.h"
#include "engine/base/sha256.h"
#include "engine/lingua.h"
#include "host/aggiornamenti/impostazioni_build.h"

#include <stdexcept>
#include <vector>

namespace torvin::Firma {

namespace {

// Every DER SubjectPublicKeyInfo of a P-256 key with an uncompressed point begins with these
// bytes: SEQUENCE { SEQUENCE { OID ecPublicKey, OID prime256v1 }, BIT STRING (no unused bits,
// point form 04) }. DER allows one encoding of that structure, so comparing the bytes is the
// whole parse; explicit curve parameters and compressed points are not keys of ours.
constexpr unsigned char TestaSpki[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01, 0x06,
                                       0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00, 0x04};
// The fixed header followed by 32 bytes of X and 32 of Y; LeggiSpki refuses any other length.
constexpr std::size_t LunghezzaSpki = sizeof TestaSpki + 64;

bool Esadecimale(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Returns a reference to the static pointer so ChiaviSostituite can reassign it; Chiavi
// dereferences whatever it points at now.
const std::vector<std::string>*& ChiaviInUso() {
  static const std::vector<std::string> delProgramma = {TORVIN_AGG_CHIAVE};
  static const std::vector<std::string>* inUso = &delProgramma;
  return inUso;
}

}  // namespace

std::string Campo(const Json& feed, std::string_view nome) { return MembroTesto(feed, nome).value_or(""); }

// Each field becomes name, byte length and value, "versione:3:1.2\n" for "1.2", so a value holding
// ':' or newlines cannot run into the next field; a missing field is written like an empty one.
std::string Messaggio(const Json& feed) {
  std::string messaggio(Prefisso);
  for (std::string_view nome : Campi) {
    const std::string valore = Campo(feed, nome);
    messaggio += nome;
    messaggio += ':';
    messaggio += std::to_string(valore.size());
    messaggio += ':';
    messaggio += valore;
    messaggio += '\n';
  }
  return messaggio;
}

bool Verifica(const Json& feed, const std::vector<std::string>& chiavi, std::string& motivo) {
  motivo.clear();
  const auto rifiuta = [&motivo](const char* chiave) {
    motivo = Lingua::Testo(chiave);
    return false;
  };
  try {
    const std::string firma = Campo(feed, "firma");
    if (firma.empty()) return rifiuta("firma.assente");
    const auto byte = DaBase64(firma);
    if (!byte) return rifiuta("firma.illeggibile");
    // Only a 64-byte signature goes on; any other decoded length is refused before a key is tried.
    if (byte->size() != 64) return rifiuta("firma.forma");
    const std::string impronta = Campo(feed, "sha256");
    // A verified feed therefore always carries exactly 64 hexadecimal digits, in either case, as
    // its digest.
    if (impronta.size() != 64) return rifiuta("firma.impronta");
    for (char c : impronta) {
      if (!Esadecimale(c)) return rifiuta("firma.impronta");
    }
    const std::string messaggio = Messaggio(feed);
    // Keys that fail to decode or parse are skipped, not errors; an empty list or no matching key
    // ends in firma.chiave.
    for (const std::string& chiave : chiavi) {
      const auto der = DaBase64(chiave);
      if (!der) continue;
      const auto punto = LeggiSpki(*der);
      if (punto && VerificaEcdsa(*punto, messaggio, *byte)) return true;
    }
    return rifiuta("firma.chiave");
  } catch (...) {
    // Out of memory while building the message: the feed is not trusted.
    return rifiuta("firma.chiave");
  }
}

const std::vector<std::string>& Chiavi() { return *ChiaviInUso(); }

namespace {

// The SHA-256 of what `leggi(position, buffer, n)` reads from the start to the end.
template <class Lettore>
std::string Impronta(Lettore&& leggi, const std::string& percorso) {
  Sha256 hash;
  std::vector<char> buffer(1 << 16);
  std::int64_t posizione = 0;
  for (;;) {
    // No value means the read failed and throws; 0 bytes means the end.
    const std::optional<std::size_t> letti = leggi(posizione, buffer.data(), buffer.size());
    if (!letti) throw std::runtime_error("lettura interrotta di " + percorso);
    if (*letti == 0) break;
    hash.Aggiungi(buffer.data(), *letti);
    posizione += static_cast<std::int64_t>(*letti);
  }
  return hash.Fine();
}

}  // namespace

std::string ImprontaFile(const std::string& percorso) {
  FileInLettura file(percorso);
  if (!file.Aperto()) throw std::runtime_error("non riesco a leggere " + percorso);
  file.PerIntero();
  return Impronta([&file](std::int64_t da, char* buffer, std::size_t n) { return file.Leggi(da, buffer, n); }, percorso);
}

std::string ImprontaFile(const File::Tenuto& file) {
  return Impronta([&file](std::int64_t da, char* buffer, std::size_t n) { return file.Leggi(da, buffer, n); }, file.Percorso());
}

std::optional<PuntoP256> LeggiSpki(std::string_view der) {
  // Length and header must both match exactly; X is the next 32 bytes and Y the 32 after them.
  if (der.size() != LunghezzaSpki) return std::nullopt;
  if (der.substr(0, sizeof TestaSpki) != std::string_view(reinterpret_cast<const char*>(TestaSpki), sizeof TestaSpki)) {
    return std::nullopt;
  }
  PuntoP256 punto;
  for (std::size_t i = 0; i < 32; ++i) {
    punto.X[i] = static_cast<unsigned char>(der[sizeof TestaSpki + i]);
    punto.Y[i] = static_cast<unsigned char>(der[sizeof TestaSpki + 32 + i]);
  }
  return punto;
}

// The inverse of LeggiSpki: LeggiSpki(ScriviSpki(p)) gives back p.
std::string ScriviSpki(const PuntoP256& punto) {
  std::string der(reinterpret_cast<const char*>(TestaSpki), sizeof TestaSpki);
  der.append(reinterpret_cast<const char*>(punto.X.data()), punto.X.size());
  der.append(reinterpret_cast<const char*>(punto.Y.data()), punto.Y.size());
  return der;
}

ChiaviSostituite::ChiaviSostituite(std::vector<std::string> chiavi)
    : chiavi_(std::move(chiavi)), precedenti_(ChiaviInUso()) {
  ChiaviInUso() = &chiavi_;
}

ChiaviSostituite::~ChiaviSostituite() { ChiaviInUso() = precedenti_; }

}  // namespace torvin::Firma
