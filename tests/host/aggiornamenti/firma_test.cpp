/*
 * Tests the signing of the update feed and the package fingerprint. Firma::Messaggio turns the
 * signed feed fields into the text that the throwaway key signs. Firma::Verifica judges a feed
 * against a list of base64 public keys and writes its refusal, in the current language, into a
 * reason string. Aggiornamenti::ImprontaGiusta compares a file's SHA-256 with the feed's.
 */
#include "host/aggiornamenti/firma.h"

#include "engine/base/base64.h"
#include "engine/base/file.h"
#include "engine/lingua.h"
#include "host/aggiornamenti/aggiornamenti.h"
#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

const std::string Zeri(64, '0');

Json FeedDiProva() {
  return Json{{"versione", "1.2.3"}, {"note", "Note «così» — “citate”"}, {"note_en", "Notes"},
              {"url", "https://torvin-lustrex.example/a/TorvinLustrex-1.2.3.zip"}, {"sha256", std::string(64, 'a')}};
}

class FirmaTest : public ::testing::Test {
 protected:
  // Italian is fixed so the refusal reasons below compare in Italian; the destructor forgets it so
  // later tests start without a language.
  FirmaTest() {
    Lingua::DimenticaCorrente();
    Lingua::Imposta("it");
  }
  ~FirmaTest() override { Lingua::DimenticaCorrente(); }

  // The feed signed with the throwaway key.
  Json Firmato(Json feed) const {
    feed["firma"] = Base64(chiave.Firma(Firma::Messaggio(feed)));
    return feed;
  }
  std::string Motivo(const Json& feed, const std::vector<std::string>& chiavi) const {
    std::string motivo;
    EXPECT_FALSE(Firma::Verifica(feed, chiavi, motivo));
    return motivo;
  }

  prova::DatiDiProva dati;
  Firma::ChiaveUsaEGetta chiave;
};

TEST(FirmaMessaggio, FieldsInSigningOrderWithLengthsInUtf8Bytes) {
  // Only versione, url, sha256, note and note_en are signed, in that order, each as
  // name:length:value. The length counts UTF-8 bytes, so è gives 2, and a missing field or a
  // non-string one such as sha256 7 gives length 0 and an empty value.
  const Json feed = {{"firma", "ignorata"}, {"note", "è"}, {"altro", "ignorato"}, {"versione", "9.9.9"}, {"sha256", 7}};
  EXPECT_EQ(Firma::Messaggio(feed),
            "torvin-aggiornamento-windows-v1\n"
            "versione:5:9.9.9\n"
            "url:0:\n"
            "sha256:0:\n"
            "note:2:\xC3\xA8\n"
            "note_en:0:\n");
  // The prefix is the first line with its newline: 31 characters plus one makes 32.
  EXPECT_EQ(Firma::Prefisso.size(), 32u);
  EXPECT_EQ(Firma::Messaggio(Json::array()), Firma::Messaggio(Json::object()));
}

TEST(FirmaSpki, OnlyAnUncompressedP256KeyReads) {
  Firma::PuntoP256 punto;
  for (int i = 0; i < 32; ++i) {
    punto.X[i] = static_cast<unsigned char>(i);
    punto.Y[i] = static_cast<unsigned char>(100 + i);
  }
  // 91 bytes: a 26-byte header, the marker of an uncompressed point at index 26, then 32 bytes of
  // X and 32 of Y; base64 turns 31 groups of three bytes into 124 characters.
  const std::string der = Firma::ScriviSpki(punto);
  ASSERT_EQ(der.size(), 91u);
  EXPECT_EQ(Base64(der).size(), 124u);
  const auto letto = Firma::LeggiSpki(der);
  ASSERT_TRUE(letto);
  EXPECT_EQ(letto->X, punto.X);
  EXPECT_EQ(letto->Y, punto.Y);

  std::string compresso = der;
  compresso[26] = 0x02;  // a compressed point marker
  std::string altraCurva = der;
  altraCurva[22] = 0x22;  // secp384r1's last OID byte
  for (const std::string& guasto : {der.substr(0, 90), der + '\0', compresso, altraCurva}) EXPECT_FALSE(Firma::LeggiSpki(guasto));
  // Chiavi() holds a single key, and it reads back as a valid point.
  EXPECT_EQ(Firma::Chiavi().size(), 1u);
  EXPECT_TRUE(Firma::LeggiSpki(DaBase64(Firma::Chiavi()[0]).value_or("")));
}

TEST_F(FirmaTest, ASignedFeedVerifiesAndAnyChangeToASignedFieldBreaksIt) {
  const Json firmato = Firmato(FeedDiProva());
  std::string motivo = "x";
  EXPECT_TRUE(Firma::Verifica(firmato, {chiave.Pubblica()}, motivo));
  EXPECT_EQ(motivo, "");

  // One small change to each signed field, down to a dropped accent or a missing last letter,
  // makes the signature fail against the same key.
  const std::pair<const char*, std::string> cambi[] = {
      {"versione", "1.2.4"}, {"url", "https://torvin-lustrex.example/a/TorvinLustrex-1.2.3.zi"},
      {"sha256", std::string(63, 'a') + "b"}, {"note", "Note «cosi» — “citate”"}, {"note_en", "Notes!"}};
  for (const auto& [campo, valore] : cambi) {
    Json cambiato = firmato;
    cambiato[campo] = valore;
    EXPECT_EQ(Motivo(cambiato, {chiave.Pubblica()}), "la firma del feed non appartiene a Torvin") << campo;
  }
  // Fields outside the signed five may be added without breaking the signature.
  Json conAltro = firmato;
  conAltro["canale"] = "beta";
  conAltro["versione_minima"] = 3;
  EXPECT_TRUE(Firma::Verifica(conAltro, {chiave.Pubblica()}, motivo));
}

TEST_F(FirmaTest, RefusalsComeInOrderAndTheSignatureIsJudgedBeforeTheFingerprint) {
  // An invalid fingerprint is kept in every row, so each row shows which refusal wins over it.
  Json feed = FeedDiProva();
  feed["sha256"] = "non esadecimale";
  const std::string chiavi = chiave.Pubblica();
  struct Caso {
    Json firma;
    const char* motivo;
  };
  // No firma, or an empty or non-string one, reads as unsigned, and text that is not base64 is
  // unreadable. A decoded length other than 64 bytes, 48 or 65 here, has the wrong form. A
  // well-formed 64-byte signature reaches the fingerprint check, which refuses before any key is
  // tried.
  const Caso casi[] = {
      {nullptr, "il feed non è firmato"},
      {"", "il feed non è firmato"},
      {42, "il feed non è firmato"},
      {"non-e-base64!!", "la firma del feed è illeggibile"},
      {Base64(std::string(48, 'x')), "la firma del feed ha una forma non valida"},
      {Base64(std::string(65, 'x')), "la firma del feed ha una forma non valida"},
      {Base64(std::string(64, 'x')), "il feed non dichiara un'impronta valida del pacchetto"},
  };
  for (const Caso& caso : casi) {
    Json f = feed;
    if (!caso.firma.is_null()) f["firma"] = caso.firma;
    EXPECT_EQ(Motivo(f, {chiavi}), caso.motivo) << caso.firma;
  }
  // Even on a properly signed feed, a fingerprint of 63 or 65 characters or with a non-hex letter
  // is refused for the fingerprint, not for the key.
  for (const std::string& impronta : {std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "g"}) {
    Json f = Firmato(FeedDiProva());
    f["sha256"] = impronta;
    EXPECT_EQ(Motivo(f, {chiavi}), "il feed non dichiara un'impronta valida del pacchetto") << impronta;
  }
  Json maiuscola = FeedDiProva();
  maiuscola["sha256"] = std::string(64, 'A');
  std::string motivo;
  EXPECT_TRUE(Firma::Verifica(Firmato(maiuscola), {chiavi}, motivo)) << motivo;

  Lingua::Imposta("en");
  EXPECT_EQ(Motivo(Json::object(), {chiavi}), "the feed is not signed");
}

TEST_F(FirmaTest, AnotherKeyFailsAndKeysThatCannotBeReadAreSkipped) {
  const Json firmato = Firmato(FeedDiProva());
  Firma::ChiaveUsaEGetta altra;
  const std::string altraChiave = altra.Pubblica();
  // Keys that are not base64, empty or too short are skipped without error, and a different valid
  // key does not match.
  EXPECT_EQ(Motivo(firmato, {altraChiave, "non base64!", "", Base64("corta")}), "la firma del feed non appartiene a Torvin");
  EXPECT_EQ(Motivo(firmato, Firma::Chiavi()), "la firma del feed non appartiene a Torvin");
  EXPECT_EQ(Motivo(firmato, {}), "la firma del feed non appartiene a Torvin");
  std::string motivo;
  // One matching key anywhere in the list is enough, even after unreadable ones.
  EXPECT_TRUE(Firma::Verifica(firmato, {"non base64!", altraChiave, chiave.Pubblica()}, motivo));

  // A point that is not on the curve is refused by the system, not trusted.
  auto der = *DaBase64(chiave.Pubblica());
  der.back() = static_cast<char>(der.back() ^ 1);
  EXPECT_EQ(Motivo(firmato, {Base64(der)}), "la firma del feed non appartiene a Torvin");
}

TEST_F(FirmaTest, TheTrustedKeysCanBeStoodInForByATestOnly) {
  const Json firmato = Firmato(FeedDiProva());
  std::string motivo;
  {
    // While this object lives, Chiavi() returns the keys it was given; once the scope ends the
    // earlier keys are back and the same feed fails.
    Firma::ChiaviSostituite sostitute({chiave.Pubblica()});
    EXPECT_TRUE(Firma::Verifica(firmato, Firma::Chiavi(), motivo));
  }
  EXPECT_FALSE(Firma::Verifica(firmato, Firma::Chiavi(), motivo));
}

TEST_F(FirmaTest, PackageFingerprintMatchesTheFeedOrTheFileGoes) {
  const std::string testo = "pacchetto di prova di Torvin: non e un installatore\n";
  // The length is pinned so the expected digest below stays tied to exactly this text.
  ASSERT_EQ(testo.size(), 52u);
  const std::string percorso = dati.cartella.File("pacchetto.zip", testo);
  const std::string attesa = "ac1d5b819f47db6383fab6b13f59a6344205c25b8e60a53cfdc4dababaea5812";
  EXPECT_EQ(Firma::ImprontaFile(percorso), attesa);

  std::string errore = "x";
  // The feed gives the same digest in upper case. The comparison ignores case, clears the error
  // and leaves the file in place.
  Json feed = {{"sha256", "AC1D5B819F47DB6383FAB6B13F59A6344205C25B8E60A53CFDC4DABABAEA5812"}};
  EXPECT_TRUE(Aggiornamenti::ImprontaGiusta(percorso, feed, errore));
  EXPECT_EQ(errore, "");
  EXPECT_TRUE(prova::Esiste(percorso));

  // One extra byte changes the digest; ImprontaGiusta then reports the mismatch and deletes the
  // file.
  prova::ScriviTutto(percorso, testo + "x");
  EXPECT_NE(Firma::ImprontaFile(percorso), attesa);
  EXPECT_FALSE(Aggiornamenti::ImprontaGiusta(percorso, feed, errore));
  EXPECT_EQ(errore, "Il pacchetto scaricato non corrisponde a quello firmato da Torvin. È stato eliminato e non viene installato.");
  EXPECT_FALSE(prova::Esiste(percorso));

  EXPECT_THROW(Firma::ImprontaFile(dati.cartella.Sotto("non-esiste.zip")), std::runtime_error);
}

}  // namespace
}  // namespace torvin
