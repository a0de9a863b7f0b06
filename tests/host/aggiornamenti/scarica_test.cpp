/*
 * Tests the download of a package into the user's Downloads folder. FileScaricato chooses the file
 * name from the address. Scarica fetches the feed, judges the package address and any redirect
 * against the allowed hosts, and downloads the package. It keeps and shows the file only after its
 * fingerprint matches, and never overwrites a file of the same name. The AggiornamentoDiProva
 * fixture serves feed and package through a fake network that records requests, deadlines and the
 * files shown.
 */
#include "engine/base/file.h"
#include "engine/base/percorsi.h"
#include "host/aggiornamenti/aggiornamenti.h"
#include "supporto/senza_codici.h"
#include "supporto/aggiornamento_prova.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace torvin {
namespace {

TEST(FileScaricato, TheLastPathSegmentDecodedOrASafeDefault) {
  prova::DatiDiProva dati;
  // Downloads is a known folder set in the fake environment, so each chosen name lands directly in
  // it.
  dati.ambiente.finto.cartelle[CartellaNota::Download] = dati.cartella.Cartella("Scaricati");
  struct Caso {
    const char* url;
    const char* nome;
  };
  // The name is the last path segment with its percent escapes decoded and the query left out. The
  // fallback TorvinLustrex-aggiornamento.zip is used for an empty or bare segment such as
  // download, an encoded ../ or backslash, CON or lpt9, a colon, a trailing space or dot, %FF, a
  // broken escape, an encoded NUL, or text that is no address.
  const Caso casi[] = {
      {"https://github.com/a/b/releases/download/v9/TorvinLustrex-9.9.9.zip", "TorvinLustrex-9.9.9.zip"},
      {"https://github.com/a/b/download", "TorvinLustrex-aggiornamento.zip"},
      {"https://github.com/a/b/", "TorvinLustrex-aggiornamento.zip"},
      {"https://github.com/x.zip?nome=altro.exe", "x.zip"},
      {"https://github.com/nome%20con%20spazi.zip", "nome con spazi.zip"},
      {"https://github.com/%C3%A8.zip", "\xC3\xA8.zip"},
      {"https://github.com/%2e%2e%2f%2e%2e%2fevil.zip", "TorvinLustrex-aggiornamento.zip"},
      {"https://github.com/a%5cb.zip", "TorvinLustrex-aggiornamento.zip"},
      {"https://github.com/CON.zip", "TorvinLustrex-aggiornamento.zip"},
      {"https://github.com/lpt9.tar.gz", "TorvinLustrex-aggiornamento.zip"},
      {"https://github.com/a%3Ab.zip", "TorvinLustrex-aggiornamento.zip"},
      {"https://github.com/x.zip%20", "TorvinLustrex-aggiornamento.zip"},
      {"https://github.com/x.zip.", "TorvinLustrex-aggiornamento.zip"},
      {"https://github.com/%FF.zip", "TorvinLustrex-aggiornamento.zip"},
      {"https://github.com/%zz.zip", "TorvinLustrex-aggiornamento.zip"},
      {"https://github.com/a%00.zip", "TorvinLustrex-aggiornamento.zip"},
      {"non un indirizzo", "TorvinLustrex-aggiornamento.zip"},
  };
  for (const Caso& c : casi) {
    EXPECT_EQ(Aggiornamenti::FileScaricato(c.url), dati.cartella.Sotto("Scaricati/" + std::string(c.nome))) << c.url;
  }
  // Without a Downloads known folder: Downloads in the profile, made when missing.
  dati.ambiente.finto.cartelle.erase(CartellaNota::Download);
  dati.ambiente.finto.cartelle[CartellaNota::Profilo] = dati.cartella.Cartella("casa");
  EXPECT_EQ(Aggiornamenti::FileScaricato("https://github.com/a.zip"), dati.cartella.Sotto("casa/Downloads/a.zip"));
  EXPECT_TRUE(File::EsisteCartella(dati.cartella.Sotto("casa/Downloads")));
}

class ScaricaTest : public ::testing::Test {
 protected:
  std::vector<std::string> NelleDownload() {
    auto nomi = File::NomiInCartella(prova.dati.cartella.Sotto("casa/Downloads"));
    std::sort(nomi.begin(), nomi.end());
    return nomi;
  }
  std::string Scaricato(const std::string& nome) {
    // A missing file reads as <assente>, so a comparison shows its absence.
    return prova::LeggiTutto(prova.dati.cartella.Sotto("casa/Downloads/" + nome)).value_or("<assente>");
  }

  prova::AggiornamentoDiProva prova;
};

TEST_F(ScaricaTest, ThePackageIsSavedUnderItsNameOnlyOnceItsFingerprintMatched) {
  prova.Pubblica("il pacchetto");
  EXPECT_EQ(prova::TestoSenzaCodici(Aggiornamenti::Scarica(prova::AggiornamentoDiProva::Pacchetto)),
            R"({"ok":true,"file":"~/Downloads/TorvinLustrex-9.9.9.zip"})");
  EXPECT_EQ(NelleDownload(), std::vector<std::string>{"TorvinLustrex-9.9.9.zip"});
  EXPECT_EQ(Scaricato("TorvinLustrex-9.9.9.zip"), "il pacchetto");
  // The saved file is shown once through the fake network.
  EXPECT_EQ(prova.rete.Mostrati(), std::vector<std::string>{prova.dati.cartella.Sotto("casa/Downloads/TorvinLustrex-9.9.9.zip")});
  // The page's address is only judged; the feed's is the one fetched.
  prova.rete.Servi("https://torvin.github.io/altro.zip", {});
  EXPECT_EQ(Aggiornamenti::Scarica("https://torvin.github.io/altro.zip")["ok"], true);
  const auto richieste = prova.rete.Richieste();
  EXPECT_EQ(std::count(richieste.begin(), richieste.end(), "https://torvin.github.io/altro.zip"), 0);
}

TEST_F(ScaricaTest, AUsersFileOfTheSameNameIsNeverReplacedNorDeleted) {
  prova.dati.cartella.File("casa/Downloads/TorvinLustrex-9.9.9.zip", "dell'utente");
  prova.dati.cartella.File("casa/Downloads/TorvinLustrex-9.9.9 (1).zip", "anche questo");
  prova.Pubblica("il pacchetto");
  // TorvinLustrex-9.9.9.zip and its (1) are both taken, so the next free number, (2), is used.
  EXPECT_EQ(prova::TestoSenzaCodici(Aggiornamenti::Scarica(prova::AggiornamentoDiProva::Pacchetto)),
            R"({"ok":true,"file":"~/Downloads/TorvinLustrex-9.9.9 (2).zip"})");
  EXPECT_EQ(Scaricato("TorvinLustrex-9.9.9.zip"), "dell'utente");
  EXPECT_EQ(Scaricato("TorvinLustrex-9.9.9 (1).zip"), "anche questo");
  EXPECT_EQ(Scaricato("TorvinLustrex-9.9.9 (2).zip"), "il pacchetto");

  // A package that does not match: the user's files stay, nothing of the download is left.
  prova.Pubblica("il pacchetto", {}, std::string(64, 'b'));
  EXPECT_EQ(prova::TestoSenzaCodici(Aggiornamenti::Scarica(prova::AggiornamentoDiProva::Pacchetto)),
            R"({"err":"Il pacchetto scaricato non corrisponde a quello firmato da Torvin. È stato eliminato e non viene installato."})");
  EXPECT_EQ(NelleDownload(), (std::vector<std::string>{"TorvinLustrex-9.9.9 (1).zip", "TorvinLustrex-9.9.9 (2).zip",
                                                       "TorvinLustrex-9.9.9.zip"}));
  EXPECT_EQ(Scaricato("TorvinLustrex-9.9.9.zip"), "dell'utente");
  EXPECT_EQ(prova.rete.Mostrati().size(), 1u);
}

TEST_F(ScaricaTest, AFailedTransferLeavesNothingBehind) {
  prova.dati.cartella.File("casa/Downloads/TorvinLustrex-9.9.9.zip", "dell'utente");
  prova::RispostaFinta interrotta;
  // The transfer breaks after 2500 of the 10000 bytes.
  interrotta.interrompiDopo = 2500;
  prova.Pubblica(std::string(10000, 'x'), interrotta);
  EXPECT_EQ(prova::TestoSenzaCodici(Aggiornamenti::Scarica(prova::AggiornamentoDiProva::Pacchetto)), R"({"err":"connessione caduta"})");
  prova::RispostaFinta assente;
  assente.stato = 404;
  // A 404 ends in an error naming the address; after both failures only the user's file is in
  // Downloads.
  prova.Pubblica("x", assente);
  EXPECT_EQ(prova::TestoSenzaCodici(Aggiornamenti::Scarica(prova::AggiornamentoDiProva::Pacchetto)),
            std::string(R"({"err":"il server risponde 404 per )") + prova::AggiornamentoDiProva::Pacchetto + "\"}");
  EXPECT_EQ(NelleDownload(), std::vector<std::string>{"TorvinLustrex-9.9.9.zip"});
  EXPECT_EQ(Scaricato("TorvinLustrex-9.9.9.zip"), "dell'utente");
}

TEST_F(ScaricaTest, APackageRedirectIsFollowedOnlyToAnAllowedHostAndNoDeadlineCutsTheDownload) {
  prova::RispostaFinta rinvio;
  rinvio.stato = 302;
  rinvio.destinazione = "https://objects.githubusercontent.com/rilascio/p.zip";
  prova.Pubblica("il pacchetto", rinvio);
  prova::RispostaFinta pacchetto;
  pacchetto.corpo = "il pacchetto";
  // The redirect leads to an allowed host, and its target is fetched.
  prova.rete.Servi(rinvio.destinazione, pacchetto);
  EXPECT_EQ(prova::TestoSenzaCodici(Aggiornamenti::Scarica(prova::AggiornamentoDiProva::Pacchetto)),
            R"({"ok":true,"file":"~/Downloads/TorvinLustrex-9.9.9.zip"})");
  EXPECT_EQ(Scaricato("TorvinLustrex-9.9.9.zip"), "il pacchetto");
  // The feed's GET has the check's deadline; the package's bytes only each phase's time-out.
  const auto richieste = prova.rete.Richieste();
  const auto scadenze = prova.rete.Scadenze();
  // There are three requests: the feed, the package address and the redirect target. Only the
  // first has a deadline.
  ASSERT_EQ(richieste.size(), 3u);
  EXPECT_TRUE(scadenze[0].has_value());
  EXPECT_EQ(richieste[2], rinvio.destinazione);
  EXPECT_FALSE(scadenze[1].has_value() || scadenze[2].has_value());

  // With another host as the target, the redirect is refused, the target is never requested and
  // Downloads keeps only the earlier file.
  rinvio.destinazione = "https://torvin-falso.test/p.zip";
  prova.Pubblica("il pacchetto", rinvio);
  prova.rete.Servi(rinvio.destinazione, pacchetto);
  EXPECT_EQ(prova::TestoSenzaCodici(Aggiornamenti::Scarica(prova::AggiornamentoDiProva::Pacchetto)),
            R"x({"err":"rinvio rifiutato verso https://torvin-falso.test/p.zip: l'aggiornamento non arriva da un indirizzo di Torvin (torvin-falso.test)"})x");
  EXPECT_EQ(NelleDownload(), std::vector<std::string>{"TorvinLustrex-9.9.9.zip"});
  const auto tutte = prova.rete.Richieste();
  EXPECT_EQ(std::count(tutte.begin(), tutte.end(), rinvio.destinazione), 0);
}

TEST_F(ScaricaTest, RefusedAddressesAndFeeds) {
  EXPECT_EQ(prova::TestoSenzaCodici(Aggiornamenti::Scarica("http://torvin.github.io/a.zip")),
            R"({"err":"l'aggiornamento si scarica solo da https"})");
  // Refused before any request is made; an empty address is refused as invalid.
  EXPECT_TRUE(prova.rete.Richieste().empty());
  EXPECT_EQ(prova::TestoSenzaCodici(Aggiornamenti::Scarica("")), R"({"err":"indirizzo non valido"})");
  // The feed's own package address must pass the same test.
  prova.Pubblica("x", {}, "", "https://torvin-falso.test/a.zip");
  // The feed's package host is judged like the page's address, and nothing is saved.
  EXPECT_EQ(prova::TestoSenzaCodici(Aggiornamenti::Scarica(prova::AggiornamentoDiProva::Pacchetto)),
            R"x({"err":"l'aggiornamento non arriva da un indirizzo di Torvin (torvin-falso.test)"})x");
  EXPECT_TRUE(NelleDownload().empty());
}

}  // namespace
}  // namespace torvin
