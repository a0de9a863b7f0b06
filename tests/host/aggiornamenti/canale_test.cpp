/*
 * Tests for the update channel: turning version strings into numbers and comparing them, parsing
 * addresses to the host a connection would reach, the allow list for package hosts, the override
 * file, the feed check against a fake network, redirect resolution and following, the signed
 * channel, and the bound on a feed's body. prova::DatiDiProva gives a test a data folder, and the
 * file "aggiornamenti-url.txt" inside Registro::CartellaDati() moves the feed away from
 * IndirizzoPredefinito(). The ControlloTest fixture sets the language to Italian, serves answers
 * through prova::ReteFinta and signs feeds with a throwaway key. Each Controlla call takes the
 * public keys it accepts.
 */
#include "engine/base/base64.h"
#include "engine/base/file.h"
#include "engine/base/percorsi.h"
#include "engine/lingua.h"
#include "engine/registro.h"
#include "host/aggiornamenti/aggiornamenti.h"
#include "host/aggiornamenti/firma.h"
#include "host/aggiornamenti/indirizzo.h"
#include "supporto/senza_codici.h"
#include "supporto/aggiornamenti_finto.h"
#include "supporto/cartella_prova.h"
#include "supporto/file_grande_prova.h"

#include <gtest/gtest.h>

#include <chrono>

namespace torvin {
namespace {

using Aggiornamenti::PiuNuova;

TEST(AggiornamentiVersioni, NumbersAndComparison) {
  // A leading "v" is skipped; at 229 the digits after "-rc" become a component of their own, so
  // "1.0.0-rc2" gives four numbers.
  EXPECT_EQ(Aggiornamenti::Numeri("v0.9.1"), (std::vector<std::int32_t>{0, 9, 1}));
  EXPECT_EQ(Aggiornamenti::Numeri("1.0.0-rc2"), (std::vector<std::int32_t>{1, 0, 0, 2}));
  EXPECT_EQ(Aggiornamenti::Numeri(""), std::vector<std::int32_t>{});
  // A run past the int32 maximum of 2147483647, such as 2147483648 or the twenty nines, becomes 0
  // rather than being clamped, and the components after it are still read (the 7).
  EXPECT_EQ(Aggiornamenti::Numeri("2147483647.2147483648.99999999999999999999.7"),
            (std::vector<std::int32_t>{2147483647, 0, 0, 7}));

  struct Caso {
    const char* a;
    const char* b;
    bool nuova;
  };
  const Caso casi[] = {
      {"0.10.0", "0.9.0", true}, {"1.0.0", "0.99.99", true}, {"0.9.0", "0.9.0", false}, {"0.8.9", "0.9.0", false},
      {"v0.9.1", "0.9.0", true}, {"1.0", "1.0.0", false},    {"1.0.0.1", "1.0", true},  {"", "0.0.0", false},
      {"0.9.9.0", "0.9.9", false}, {"0.9.10", "0.9.9", true},
  };
  // PiuNuova(a, b) is true only when a is strictly newer, so equal versions give false.
  for (const Caso& c : casi) EXPECT_EQ(PiuNuova(c.a, c.b), c.nuova) << c.a << " / " << c.b;
}

TEST(AggiornamentiIndirizzi, TheHostIsTheOneAClientWouldConnectTo) {
  struct Caso {
    const char* testo;
    const char* host;  // null: not an address
    int porta;
    const char* percorso;
  };
  // The host is the one after any user part before '@', unless '?' or '#' ends the authority
  // first, as with "evil.test?@github.com". It is lowercased and loses a trailing dot; https
  // defaults to port 443, including an empty ":". The fragment is dropped and the path defaults to
  // "/". A backslash, space, percent escape, empty label, port outside the valid range, missing
  // "//", empty host or non-ASCII host all reject the text.
  const Caso casi[] = {
      {"https://GitHub.COM/a/b.zip?x=1#frammento", "github.com", 443, "/a/b.zip?x=1"},
      {"https://github.com./a", "github.com", 443, "/a"},
      {"https://user:pw@evil.test/x.zip", "evil.test", 443, "/x.zip"},
      {"https://github.com@evil.test/x.zip", "evil.test", 443, "/x.zip"},
      {"https://evil.test?@github.com/", "evil.test", 443, "/?@github.com/"},
      {"https://evil.test#@github.com/", "evil.test", 443, "/"},
      {"http://127.0.0.1:8749/version.json", "127.0.0.1", 8749, "/version.json"},
      {"https://[::1]:8443", "[::1]", 8443, "/"},
      {"HTTPS://x.example:", "x.example", 443, "/"},
      {"https://evil.test\\@github.com/", nullptr, 0, nullptr},
      {"https://git hub.com/", nullptr, 0, nullptr},
      {"https://github.com%2eevil.test/", nullptr, 0, nullptr},
      {"https://github..com/", nullptr, 0, nullptr},
      {"https://github.com:99999/", nullptr, 0, nullptr},
      {"https://github.com:-1/", nullptr, 0, nullptr},
      {"https:github.com/a", nullptr, 0, nullptr},
      {"https:///a", nullptr, 0, nullptr},
      {"https://gìthub.com/", nullptr, 0, nullptr},
      {"robaccia", nullptr, 0, nullptr},
      {"", nullptr, 0, nullptr},
  };
  for (const Caso& c : casi) {
    const auto letto = Aggiornamenti::LeggiIndirizzo(c.testo);
    if (!c.host) {
      EXPECT_FALSE(letto) << c.testo;
      continue;
    }
    ASSERT_TRUE(letto) << c.testo;
    EXPECT_EQ(letto->Host, c.host) << c.testo;
    EXPECT_EQ(letto->Porta, c.porta) << c.testo;
    EXPECT_EQ(letto->Percorso, c.percorso) << c.testo;
  }
  // A file address still parses and keeps its scheme; the allow-list cases below refuse it.
  const auto file = Aggiornamenti::LeggiIndirizzo("file:///C:/win.zip");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Schema, "file");
}

TEST(AggiornamentiIndirizzi, PackageHostAllowList) {
  prova::DatiDiProva dati;  // no override: the feed is at the built-in address
  // The first three entries of DominiAmmessi() serve as base domains in the cases. The feed's
  // built-in host is accepted alongside them.
  const std::string pagine = Aggiornamenti::DominiAmmessi()[0];
  const std::string principale = Aggiornamenti::DominiAmmessi()[1];
  const std::string grezzo = Aggiornamenti::DominiAmmessi()[2];
  const std::string canale = Aggiornamenti::LeggiIndirizzo(Aggiornamenti::IndirizzoPredefinito())->Host;
  struct Caso {
    std::string url;
    std::string errore;
  };
  // The scheme is checked first, so plain http is refused even on an allowed domain. A host
  // matches only at a dot boundary, so "not" plus a domain fails, and a domain used as a prefix of
  // another host fails too. The error names the host actually reached, and text that does not
  // parse gives "indirizzo non valido".
  const Caso casi[] = {
      {"https://" + canale + "/aggiornamenti/win.zip", ""},
      {"https://torvin." + pagine + "/aggiornamenti/win.zip", ""},
      {"https://" + principale + "/torvin/x/releases/download/v1/a.zip", ""},
      {"https://objects." + grezzo + "/pacchetto.zip", ""},
      {"https://WWW." + principale + "./a.zip", ""},
      {"https://" + principale + ":8443/a.zip", ""},
      {"http://torvin." + pagine + "/win.zip", "l'aggiornamento si scarica solo da https"},
      {"https://torvin-falso.test/win.zip", "l'aggiornamento non arriva da un indirizzo di Torvin (torvin-falso.test)"},
      {"https://" + pagine + ".torvin-falso.test/win.zip",
       "l'aggiornamento non arriva da un indirizzo di Torvin (" + pagine + ".torvin-falso.test)"},
      {"https://not" + principale + "/win.zip", "l'aggiornamento non arriva da un indirizzo di Torvin (not" + principale + ")"},
      {"https://" + principale + "@torvin-falso.test/a.zip",
       "l'aggiornamento non arriva da un indirizzo di Torvin (torvin-falso.test)"},
      {"file:///C:/win.zip", "l'aggiornamento si scarica solo da https"},
      {"robaccia", "indirizzo non valido"},
      {"", "indirizzo non valido"},
  };
  for (const Caso& c : casi) {
    // errore starts as "x" so that each case shows IndirizzoAmmesso sets it, and empties it on
    // success.
    std::string errore = "x";
    EXPECT_EQ(Aggiornamenti::IndirizzoAmmesso(c.url, errore), c.errore.empty()) << c.url;
    EXPECT_EQ(errore, c.errore) << c.url;
  }

  // The feed's own host counts too, wherever the override moved it.
  File::CreaCartelle(Registro::CartellaDati());
  File::Scrivi(Percorsi::Unisci(Registro::CartellaDati(), "aggiornamenti-url.txt"), "http://127.0.0.1:8749/version.json");
  std::string errore;
  EXPECT_TRUE(Aggiornamenti::IndirizzoAmmesso("https://127.0.0.1:9000/p.zip", errore)) << errore;
  EXPECT_FALSE(Aggiornamenti::IndirizzoAmmesso("http://127.0.0.1:8749/p.zip", errore));
  EXPECT_FALSE(Aggiornamenti::IndirizzoAmmesso("https://127.0.0.2/p.zip", errore));
}

TEST(AggiornamentiIndirizzi, TheOverrideFileIsTrimmedAndReadOnEveryCall) {
  prova::DatiDiProva dati;
  const std::string file = Percorsi::Unisci(Registro::CartellaDati(), "aggiornamenti-url.txt");
  // No override file exists yet, so the built-in address is used.
  EXPECT_EQ(Aggiornamenti::IndirizzoCanale(), Aggiornamenti::IndirizzoPredefinito());
  File::CreaCartelle(Registro::CartellaDati());
  // A byte-order mark, surrounding blanks and the CRLF are trimmed. At 342 a file of only blanks
  // falls back to the built-in address, which shows the file is read again on each call.
  File::Scrivi(file, "\xEF\xBB\xBF  http://127.0.0.1:8749/version.json \r\n");
  EXPECT_EQ(Aggiornamenti::IndirizzoCanale(), "http://127.0.0.1:8749/version.json");
  File::Scrivi(file, " \n");
  EXPECT_EQ(Aggiornamenti::IndirizzoCanale(), Aggiornamenti::IndirizzoPredefinito());
  // Past the bound it is not read, and set aside so no later use reads it either.
  prova::ScriviTroppoGrande(file, "http://127.0.0.1:8749/version.json");
  EXPECT_EQ(Aggiornamenti::IndirizzoCanale(), Aggiornamenti::IndirizzoPredefinito());
  // After the oversized write the file is gone from its name, and exactly one copy is found set
  // aside.
  EXPECT_FALSE(File::EsisteFile(file));
  EXPECT_EQ(prova::MessiDaParte(file).size(), 1u);
}

// The check against a stand-in network serving the built-in feed address.
class ControlloTest : public ::testing::Test {
 protected:
  // The language is forgotten and set to Italian so that messages compare as written. The
  // destructor forgets it again, so later tests do not inherit it.
  ControlloTest() {
    Lingua::DimenticaCorrente();
    Lingua::Imposta("it");
  }
  ~ControlloTest() override { Lingua::DimenticaCorrente(); }

  // Replaces whatever the fake network answers at the built-in feed address; the status defaults
  // to 200.
  void ServiFeed(const std::string& testo, int stato = 200) {
    prova::RispostaFinta risposta;
    risposta.stato = stato;
    risposta.corpo = testo;
    rete.Servi(Aggiornamenti::IndirizzoPredefinito(), risposta);
  }
  // In C++17 the right side of an assignment is evaluated first, so the signed message is built
  // from the feed before "firma" is added to it.
  Json Firmato(Json feed) const {
    feed["firma"] = Base64(chiave.Firma(Firma::Messaggio(feed)));
    return feed;
  }

  prova::DatiDiProva dati;
  prova::ReteFinta rete;
  Firma::ChiaveUsaEGetta chiave;
};

TEST_F(ControlloTest, RepliesForEachKindOfFeed) {
  const Json nuova = Firmato({{"versione", "99.0.0"}, {"note", "prova"}, {"url", "https://github.com/t/x/a.zip"},
                              {"sha256", std::string(64, '0')}});
  Json senzaFirma = nuova;
  senzaFirma.erase("firma");
  struct Caso {
    std::string feed;
    int stato;
    std::string risposta;
  };
  // Only a newer version leads to the signature check. The old version in the second case and the
  // unverifiable "non guardata" signature in the third both report aggiornato. A newer unsigned
  // feed is refused, and a missing or empty version or a non-object gives the "no version" error.
  const Caso casi[] = {
      {TestoJson(nuova), 200,
       R"({"attuale":"0.9.9","disponibile":"99.0.0","note":"prova","note_en":"","url":"https://github.com/t/x/a.zip"})"},
      {R"({"versione":"0.0.1"})", 200, R"({"attuale":"0.9.9","aggiornato":true})"},
      {R"({"versione":"0.9.9","firma":"non guardata"})", 200, R"({"attuale":"0.9.9","aggiornato":true})"},
      {TestoJson(senzaFirma), 200,
       R"({"attuale":"0.9.9","err":"Aggiornamento non verificato: il feed non è firmato. Non viene installato."})"},
      {R"({"note":"niente versione"})", 200, R"({"attuale":"0.9.9","err":"il canale non dice che versione c'e'"})"},
      {R"([1,2])", 200, R"({"attuale":"0.9.9","err":"il canale non dice che versione c'e'"})"},
      {R"({"versione":""})", 200, R"({"attuale":"0.9.9","err":"il canale non dice che versione c'e'"})"},
  };
  for (const Caso& c : casi) {
    ServiFeed(c.feed, c.stato);
    EXPECT_EQ(prova::TestoSenzaCodici(Aggiornamenti::Controlla({chiave.Pubblica()})), c.risposta) << c.feed;
  }
  // The real keys do not know the throwaway one.
  ServiFeed(TestoJson(nuova));
  // The same feed signed with the throwaway key, checked against the real keys, is refused as not
  // belonging to Torvin.
  EXPECT_EQ(prova::TestoSenzaCodici(Aggiornamenti::Controlla(Firma::Chiavi())),
            R"({"attuale":"0.9.9","err":"Aggiornamento non verificato: la firma del feed non appartiene a Torvin. Non viene installato."})");
  ASSERT_FALSE(rete.Richieste().empty());
  EXPECT_EQ(rete.Richieste().back(), Aggiornamenti::IndirizzoPredefinito());
}

TEST_F(ControlloTest, AnyFailureSaysTheChannelIsUnreachableWithItsOwnDetail) {
  struct Caso {
    std::string feed;
    int stato;
    const char* dettaglio;
  };
  // A "versione" that is not a string counts as an unreachable channel with its own detail. A
  // missing "versione" gets a different error in the previous test.
  const Caso casi[] = {
      {"non e' json", 200, "JSON non valido"},
      {R"({"versione":9})", 200, "\"versione\" del feed non e' un testo"},
      {"{}", 404, "il server risponde 404"},
      {"{}", 500, "il server risponde 500"},
  };
  for (const Caso& c : casi) {
    ServiFeed(c.feed, c.stato);
    const Json r = Aggiornamenti::Controlla(Firma::Chiavi());
    EXPECT_EQ(r["attuale"], "0.9.9");
    EXPECT_EQ(r["err"], "canale aggiornamenti non raggiungibile");
    EXPECT_NE(r["dettaglio"].get<std::string>().find(c.dettaglio), std::string::npos) << r;
    // A failure carries neither outcome key, so a caller cannot read it as up to date or as an
    // offer.
    EXPECT_FALSE(r.contains("aggiornato") || r.contains("disponibile"));
  }
  // Nothing answers at an override that is not an address.
  File::CreaCartelle(Registro::CartellaDati());
  File::Scrivi(Percorsi::Unisci(Registro::CartellaDati(), "aggiornamenti-url.txt"), "non un indirizzo");
  const Json r = Aggiornamenti::Controlla(Firma::Chiavi());
  EXPECT_EQ(r["err"], "canale aggiornamenti non raggiungibile");
  // The detail repeats the override text that failed to parse.
  EXPECT_EQ(r["dettaglio"], "indirizzo non valido: non un indirizzo");
}

TEST(AggiornamentiIndirizzi, ARedirectTargetIsResolvedAgainstTheAddressItCameFrom) {
  const auto base = Aggiornamenti::LeggiIndirizzo("https://github.com/a/b/c.zip?x=1");
  const auto conPorta = Aggiornamenti::LeggiIndirizzo("http://127.0.0.1:8749/d/version.json");
  ASSERT_TRUE(base && conPorta);
  struct Caso {
    const Aggiornamenti::Indirizzo& base;
    const char* riferimento;
    const char* risultato;  // null: none
  };
  // An absolute reference is kept as written, scheme case included, and only its fragment is
  // dropped. "//host" takes the base's scheme. A rooted path keeps the base's host and port, a
  // relative one replaces the last segment, and "?y=2" keeps the path and replaces the query.
  // "a:b/c" counts as having a scheme, but "./a:b" does not, and its dot segment is left in place.
  // An empty or fragment-only reference gives nothing.
  const Caso casi[] = {
      {*base, "https://objects.githubusercontent.com/p.zip", "https://objects.githubusercontent.com/p.zip"},
      {*base, "HTTP://evil.test/p.zip#f", "HTTP://evil.test/p.zip"},
      {*base, "//evil.test/p.zip", "https://evil.test/p.zip"},
      {*base, "/altro/p.zip", "https://github.com/altro/p.zip"},
      {*base, "p.zip", "https://github.com/a/b/p.zip"},
      {*base, "?y=2", "https://github.com/a/b/c.zip?y=2"},
      {*base, "a:b/c", "a:b/c"},
      {*base, "./a:b", "https://github.com/a/b/./a:b"},
      {*conPorta, "/v2.json", "http://127.0.0.1:8749/v2.json"},
      {*conPorta, "v2.json", "http://127.0.0.1:8749/d/v2.json"},
      {*base, "", nullptr},
      {*base, "#solo", nullptr},
  };
  for (const Caso& c : casi) {
    EXPECT_EQ(Aggiornamenti::Risolvi(c.base, c.riferimento),
              c.risultato ? std::optional<std::string>(c.risultato) : std::nullopt)
        << c.riferimento;
  }
}

TEST_F(ControlloTest, ARedirectIsFollowedOnlyWhereTheFeedMayComeFromAndTheWholeCheckHasOneDeadline) {
  const std::string feed = Aggiornamenti::IndirizzoPredefinito();
  const std::string host = Aggiornamenti::LeggiIndirizzo(feed)->Host;
  const Json nuova = Firmato({{"versione", "99.0.0"}, {"note", "prova"}, {"url", "https://github.com/t/x/a.zip"},
                              {"sha256", std::string(64, '0')}});
  const auto rinvio = [](const std::string& dove, int stato = 302) {
    prova::RispostaFinta r;
    r.stato = stato;
    r.destinazione = dove;
    return r;
  };
  prova::RispostaFinta servito;
  servito.corpo = TestoJson(nuova);
  const std::string offerta =
      R"({"attuale":"0.9.9","disponibile":"99.0.0","note":"prova","note_en":"","url":"https://github.com/t/x/a.zip"})";

  // On the feed's host, relative and through a second hop onto an allowed host: followed.
  rete.Servi(feed, rinvio("/nuovo/version.json", 301));
  rete.Servi("https://" + host + "/nuovo/version.json", rinvio("https://torvin.github.io/v.json", 307));
  rete.Servi("https://torvin.github.io/v.json", servito);
  const auto prima = std::chrono::steady_clock::now();
  EXPECT_EQ(prova::TestoSenzaCodici(Aggiornamenti::Controlla({chiave.Pubblica()})), offerta);
  const auto scadenze = rete.Scadenze();
  ASSERT_EQ(scadenze.size(), 3u);
  ASSERT_TRUE(scadenze[0].has_value());
  // The two bounds place the deadline at 20 seconds after the check began. At 494 every hop
  // carries the same one, so the deadline is not renewed per redirect.
  EXPECT_GE(*scadenze[0], prima + std::chrono::seconds(20));
  EXPECT_LE(*scadenze[0], std::chrono::steady_clock::now() + std::chrono::seconds(20));
  for (const auto& s : scadenze) EXPECT_EQ(s, scadenze[0]);

  // Elsewhere, down to plain http, or without end: refused, and the refused address is never asked.
  struct Caso {
    std::string destinazione;
    std::string dettaglio;
  };
  // Redirects that are refused: to a foreign host, which a scheme-relative "//" first resolves to
  // https; to plain http on the feed's own host; to a Location that does not parse; and back to
  // the feed itself, which loops until the redirect limit reports "troppi rinvii".
  const Caso casi[] = {
      {"https://torvin-falso.test/v.json",
       "rinvio rifiutato verso https://torvin-falso.test/v.json: l'aggiornamento non arriva da un indirizzo di Torvin "
       "(torvin-falso.test)"},
      {"//torvin-falso.test/v.json",
       "rinvio rifiutato verso https://torvin-falso.test/v.json: l'aggiornamento non arriva da un indirizzo di Torvin "
       "(torvin-falso.test)"},
      {"http://" + host + "/v.json",
       "rinvio rifiutato verso http://" + host + "/v.json: l'aggiornamento si scarica solo da https"},
      {"https://evil.test\\@" + host + "/", "il server rimanda a un indirizzo non valido: https://evil.test\\@" + host + "/"},
      {feed, "troppi rinvii a partire da " + feed},
  };
  for (const Caso& c : casi) {
    rete.Servi(feed, rinvio(c.destinazione));
    const Json r = Aggiornamenti::Controlla({chiave.Pubblica()});
    EXPECT_EQ(r["err"], "canale aggiornamenti non raggiungibile") << c.destinazione;
    EXPECT_EQ(r["dettaglio"], c.dettaglio) << c.destinazione;
  }
  // A refused redirect target is never requested, so no recorded request mentions the foreign
  // host.
  for (const std::string& richiesta : rete.Richieste()) EXPECT_EQ(richiesta.find("torvin-falso"), std::string::npos) << richiesta;

  // A plain-http override may move on its own host, never off it.
  File::CreaCartelle(Registro::CartellaDati());
  File::Scrivi(Percorsi::Unisci(Registro::CartellaDati(), "aggiornamenti-url.txt"), "http://127.0.0.1:8749/version.json");
  // A relative redirect on the http override's own host is followed. At 527 a redirect to another
  // host is refused, and the detail given is the https rule.
  rete.Servi("http://127.0.0.1:8749/version.json", rinvio("/v2.json"));
  rete.Servi("http://127.0.0.1:8749/v2.json", servito);
  EXPECT_EQ(prova::TestoSenzaCodici(Aggiornamenti::Controlla({chiave.Pubblica()})), offerta);
  rete.Servi("http://127.0.0.1:8749/v2.json", rinvio("http://127.0.0.2:8749/v2.json"));
  EXPECT_EQ(Aggiornamenti::Controlla({chiave.Pubblica()})["dettaglio"],
            "rinvio rifiutato verso http://127.0.0.2:8749/v2.json: l'aggiornamento si scarica solo da https");
}

TEST_F(ControlloTest, TheSignedChannelForDownloadAndInstall) {
  std::string errore;
  ServiFeed("non e' json");
  // A body that is not JSON reports the channel as unreachable. An array at 538 reaches the
  // channel but is not a feed.
  EXPECT_FALSE(Aggiornamenti::CanaleFirmato(errore));
  EXPECT_EQ(errore, "canale aggiornamenti non raggiungibile");
  ServiFeed("[]");
  EXPECT_FALSE(Aggiornamenti::CanaleFirmato(errore));
  EXPECT_EQ(errore, "il canale non risponde con un feed");
  // No version comparison here: an old version signed by a trusted key is still the feed.
  const Json vecchia = Firmato({{"versione", "0.0.1"}, {"sha256", std::string(64, '0')}});
  ServiFeed(TestoJson(vecchia));
  EXPECT_FALSE(Aggiornamenti::CanaleFirmato(errore));
  EXPECT_EQ(errore, "Aggiornamento non verificato: la firma del feed non appartiene a Torvin. Non viene installato.");
  // ChiaviSostituite puts the throwaway key in place of the trusted keys while it lives. The same
  // old feed then comes back whole and errore is emptied.
  Firma::ChiaviSostituite sostitute({chiave.Pubblica()});
  const auto feed = Aggiornamenti::CanaleFirmato(errore);
  ASSERT_TRUE(feed) << errore;
  EXPECT_EQ(errore, "");
  EXPECT_EQ(*feed, vecchia);
}

TEST_F(ControlloTest, ABodyPastAFeedsBoundIsNoFeedAndIsNotReadToItsEnd) {
  // The bound is 1 << 20 = 1,048,576 bytes. A body of exactly that size is accepted, and one byte
  // more is not.
  const std::size_t limite = 1 << 20;
  const Json nuova = Firmato({{"versione", "99.0.0"}, {"sha256", std::string(64, '0')}});
  Firma::ChiaviSostituite sostitute({chiave.Pubblica()});
  for (const bool conLunghezza : {true, false}) {
    SCOPED_TRACE(conLunghezza ? "with a Content-Length" : "without one");
    std::size_t letture = 0;
    prova::RispostaFinta risposta;
    risposta.conLunghezza = conLunghezza;
    risposta.aOgniLettura = [&letture] { ++letture; };
    // Blanks after the object: read whole, it would be a valid signed feed.
    risposta.corpo = TestoJson(nuova);
    // The JSON text is shorter than the bound, so resize pads it with blanks, which still parse as
    // the same signed feed.
    risposta.corpo.resize(limite, ' ');
    rete.Servi(Aggiornamenti::IndirizzoPredefinito(), risposta);
    EXPECT_EQ(Aggiornamenti::Controlla({chiave.Pubblica()})["disponibile"], "99.0.0");

    risposta.corpo += ' ';
    rete.Servi(Aggiornamenti::IndirizzoPredefinito(), risposta);
    // The counter is reset so that only the oversized body's reads are counted.
    letture = 0;
    EXPECT_EQ(prova::TestoSenzaCodici(Aggiornamenti::Controlla({chiave.Pubblica()})),
              R"({"attuale":"0.9.9","err":"il canale non dice che versione c'e'"})");
    // The stand-in hands out 1,000 bytes a read; a declared length says it all before any.
    EXPECT_LE(letture, conLunghezza ? 0 : limite / 1000 + 2);
    std::string errore;
    EXPECT_FALSE(Aggiornamenti::CanaleFirmato(errore));
    EXPECT_EQ(errore, "il canale non risponde con un feed");
  }
}

}  // namespace
}  // namespace torvin
