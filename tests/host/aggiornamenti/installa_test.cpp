/*
 * Tests the install, which runs on its own thread. AvviaInstallazione checks the address and
 * starts the thread. The package is fetched through the fake network of AggiornamentoDiProva and
 * checked against the signed fingerprint. It is unpacked under Temp/torvin-aggiornamento, and its
 * program's version is compared with the running one. The installer is then started silently, and
 * only once it has started is the program asked to close. Aggiornamenti::Stato reports the phase
 * and progress, and AttendiInstallazione waits for the thread, so each check on the final state
 * follows it.
 */
#include "engine/base/file.h"
#include "engine/base/percorsi.h"
#include "host/aggiornamenti/aggiornamenti.h"
#include "supporto/senza_codici.h"
#include "supporto/aggiornamento_prova.h"
#include "supporto/byte_prova.h"
#include "supporto/zip_prova.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>

namespace torvin {
namespace {

using prova::AggiornamentoDiProva;

class InstallaTest : public ::testing::Test {
 protected:
  InstallaTest() {
    prova.rete.Versione("9.9.9.0");
    // Counts each request to close the program; the counter is atomic because the install thread
    // calls it.
    Aggiornamenti::ImpostaAllaChiusura([this] { ++chiusure; });
  }
  // Starts the install and waits for its thread to end; the final state.
  std::string Installa(const std::string& url = AggiornamentoDiProva::Pacchetto) {
    const Json avvio = Aggiornamenti::AvviaInstallazione(url);
    EXPECT_EQ(TestoJson(avvio), R"({"avviato":true})");
    Aggiornamenti::AttendiInstallazione();
    return prova::TestoSenzaCodici(Aggiornamenti::Stato());
  }
  std::string Radice() { return prova.dati.cartella.Sotto("casa/Temp/torvin-aggiornamento"); }

  AggiornamentoDiProva prova;
  std::atomic<int> chiusure{0};
  // Several pieces long, so progress has steps between 1 and 100.
  const std::string pacchetto = prova::CreaZip({{"dentro/due/Installa.exe", "installatore"},
                                                {"TorvinLustrex.exe", "programma"},
                                                {"dati.bin", prova::Byte(5000, 1), false}});
};

TEST_F(InstallaTest, BeforeAnyInstallTheStateIsStill) { EXPECT_EQ(prova::TestoSenzaCodici(Aggiornamenti::Stato()), R"({"stato":"fermo"})"); }

TEST_F(InstallaTest, TheInstallerNestedDeepStartsSilentlyAndTheProgramCloses) {
  std::vector<std::string> stati;
  prova::RispostaFinta risposta;
  // Records the state at each read of the body, so the progress seen during the download can be
  // checked.
  risposta.aOgniLettura = [&stati] { stati.push_back(prova::TestoSenzaCodici(Aggiornamenti::Stato())); };
  prova.Pubblica(pacchetto, risposta);
  EXPECT_EQ(Installa(), R"({"stato":"riavvio"})");
  EXPECT_EQ(chiusure, 1);

  const auto avvii = prova.rete.Avvii();
  ASSERT_EQ(avvii.size(), 1u);
  std::string avviato = avvii[0].programma;
  std::replace(avviato.begin(), avviato.end(), '\\', '/');
  // Found two folders deep in the unpacked package, it is started from its own folder with
  // -silenzioso, from a copy still under the work root.
  EXPECT_TRUE(avviato.ends_with("/aperto/dentro/due/Installa.exe")) << avviato;
  EXPECT_EQ(avvii[0].argomenti, "-silenzioso");
  EXPECT_EQ(avvii[0].cartella, Percorsi::Madre(avvii[0].programma));
  EXPECT_EQ(prova::LeggiTutto(avvii[0].programma), "installatore");
  EXPECT_TRUE(Percorsi::Dentro(avvii[0].programma, Radice()));

  // Progress from 1 up to 100 while the bytes arrive.
  ASSERT_GE(stati.size(), 2u);
  // The first read reports 1 and the last 100; more than two records means there were steps in
  // between.
  EXPECT_EQ(stati.front(), R"({"stato":"scarico","prog":1})");
  EXPECT_EQ(stati.back(), R"({"stato":"scarico","prog":100})");
  EXPECT_GT(stati.size(), 2u);
}

TEST_F(InstallaTest, WithoutAContentLengthTheProgressStaysAtOne) {
  std::vector<std::string> stati;
  prova::RispostaFinta risposta;
  // Without a content length, each record during the download stays at 1, and the install still
  // completes.
  risposta.conLunghezza = false;
  risposta.aOgniLettura = [&stati] { stati.push_back(prova::TestoSenzaCodici(Aggiornamenti::Stato())); };
  prova.Pubblica(pacchetto, risposta);
  EXPECT_EQ(Installa(), R"({"stato":"riavvio"})");
  ASSERT_FALSE(stati.empty());
  for (const std::string& s : stati) EXPECT_EQ(s, R"({"stato":"scarico","prog":1})");
}

TEST_F(InstallaTest, ASecondRequestIsRefusedWhileOneRunsAndAcceptedAfterAnError) {
  std::promise<void> via;
  std::shared_future<void> segnale = via.get_future().share();
  prova::RispostaFinta trattenuta;
  // The body is held until the promise is set, so the first install is still running when the
  // second request comes; the fingerprint of 64 f's makes it end in error.
  trattenuta.primaDelCorpo = [segnale] { segnale.wait(); };
  prova.Pubblica(pacchetto, trattenuta, std::string(64, 'f'));

  EXPECT_EQ(prova::TestoSenzaCodici(Aggiornamenti::AvviaInstallazione(AggiornamentoDiProva::Pacchetto)), R"({"avviato":true})");
  EXPECT_EQ(prova::TestoSenzaCodici(Aggiornamenti::AvviaInstallazione(AggiornamentoDiProva::Pacchetto)),
            R"({"err":"un aggiornamento e' gia' in corso"})");
  via.set_value();
  Aggiornamenti::AttendiInstallazione();
  EXPECT_EQ(prova::TestoSenzaCodici(Aggiornamenti::Stato()),
            R"({"stato":"errore","err":"Il pacchetto scaricato non corrisponde a quello firmato da Torvin. È stato eliminato e non viene installato."})");
  // Refusal follows the state, not the thread. With the thread finished, a state of verifico still
  // refuses, while errore lets the next one start.
  Aggiornamenti::ImpostaStato("verifico", 0, "");
  EXPECT_EQ(prova::TestoSenzaCodici(Aggiornamenti::AvviaInstallazione(AggiornamentoDiProva::Pacchetto)),
            R"({"err":"un aggiornamento e' gia' in corso"})");
  Aggiornamenti::ImpostaStato("errore", 0, "prima");

  prova.Pubblica(pacchetto);
  EXPECT_EQ(Installa(), R"({"stato":"riavvio"})");
  EXPECT_EQ(prova.rete.Avvii().size(), 1u);
}

TEST_F(InstallaTest, EveryFailureEndsInErrorWithItsReasonAndNothingStarts) {
  struct Caso {
    const char* nome;
    std::string pacchetto;
    std::string versione;
    std::string errore;
  };
  const Caso casi[] = {
      {"stessa versione", pacchetto, "0.9.9.0", "il pacchetto porta la versione 0.9.9.0, non piu' nuova della 0.9.9"},
      {"nessuna versione", pacchetto, "", "il pacchetto porta la versione , non piu' nuova della 0.9.9"},
      {"senza installatore", prova::CreaZip({{"TorvinLustrex.exe", "p"}}), "9.9.9.0",
       "il pacchetto scaricato non e' un pacchetto di Torvin"},
      {"senza programma", prova::CreaZip({{"a/Installa.exe", "i"}}), "9.9.9.0",
       "il pacchetto scaricato non e' un pacchetto di Torvin"},
      {"nome che esce", prova::CreaZip({{"Installa.exe", "i"}, {"../TorvinLustrex.exe", "p"}}), "9.9.9.0",
       "il pacchetto contiene un nome non valido: ../TorvinLustrex.exe"},
      {"non un archivio", "non e' uno zip", "9.9.9.0", "non e' un archivio ZIP"},
  };
  for (const Caso& c : casi) {
    prova.Pubblica(c.pacchetto);
    prova.rete.Versione(c.versione);
    EXPECT_EQ(Installa(), TestoJson(Json{{"stato", "errore"}, {"err", c.errore}})) << c.nome;
  }
  EXPECT_TRUE(prova.rete.Avvii().empty());
  EXPECT_FALSE(prova::Esiste(prova.dati.cartella.Sotto("casa/Temp/TorvinLustrex.exe")));

  prova.Pubblica(pacchetto);
  prova.rete.Versione("9.9.9.0");
  // When the installer cannot be started, the state is errore and the program is never asked to
  // close.
  prova.rete.avvioFallisce = true;
  EXPECT_EQ(Installa(), R"({"stato":"errore","err":"avvio negato"})");
  EXPECT_EQ(chiusure, 0);
}

TEST_F(InstallaTest, AnInstallerChangedAfterUnpackingNeverStarts) {
  prova.Pubblica(pacchetto);
  // Between the unpacking and the start, as another program of the user could.
  prova.rete.allaVersione = [](const std::string& programma) {
    const auto installatore = Aggiornamenti::TrovaFile(Percorsi::Madre(programma), "Installa.exe");
    ASSERT_TRUE(installatore);
    prova::ScriviTutto(*installatore, "un altro programma");
  };
  EXPECT_EQ(Installa(), R"({"stato":"errore","err":"l'installatore e' cambiato dopo l'estrazione: non lo avvio"})");
  EXPECT_TRUE(prova.rete.Avvii().empty());
  EXPECT_EQ(chiusure, 0);
}

TEST_F(InstallaTest, RefusedAddressesAndUnsignedFeeds) {
  // An http address is refused at once, before any thread, so the state stays fermo.
  EXPECT_EQ(prova::TestoSenzaCodici(Aggiornamenti::AvviaInstallazione("http://torvin.github.io/a.zip")),
            R"({"err":"l'aggiornamento si scarica solo da https"})");
  EXPECT_EQ(prova::TestoSenzaCodici(Aggiornamenti::Stato()), R"({"stato":"fermo"})");

  // A feed whose package lives on another host ends in an error naming that host.
  prova.Pubblica(pacchetto, {}, "", "https://torvin-falso.test/a.zip");
  EXPECT_EQ(Installa(),
            R"x({"stato":"errore","err":"l'aggiornamento non arriva da un indirizzo di Torvin (torvin-falso.test)"})x");
  prova::RispostaFinta feed;
  feed.corpo = R"({"versione":"99.0.0","url":"https://github.com/a.zip","sha256":"00"})";
  // An unsigned feed at the default address ends in the unsigned error.
  prova.rete.Servi(Aggiornamenti::IndirizzoPredefinito(), feed);
  EXPECT_EQ(Installa(),
            R"({"stato":"errore","err":"Aggiornamento non verificato: il feed non è firmato. Non viene installato."})");
  EXPECT_TRUE(prova.rete.Avvii().empty());
}

TEST_F(InstallaTest, EachInstallWorksInAFolderOfItsOwnAndClearsEarlierOnes) {
  // A folder from an earlier install is cleared; the new one gets a name of its own and keeps the
  // package as pacchetto.zip.
  prova.dati.cartella.File("casa/Temp/torvin-aggiornamento/vecchia/pacchetto.zip", "di prima");
  prova.Pubblica(pacchetto);
  Installa();
  auto cartelle = File::NomiInCartella(Radice());
  ASSERT_EQ(cartelle.size(), 1u);
  const std::string prima = cartelle[0];
  EXPECT_NE(prima, "vecchia");
  EXPECT_EQ(prova::LeggiTutto(Percorsi::Unisci(Percorsi::Unisci(Radice(), prima), "pacchetto.zip")), pacchetto);

  Aggiornamenti::ImpostaStato("errore", 0, "");
  Installa();
  cartelle = File::NomiInCartella(Radice());
  ASSERT_EQ(cartelle.size(), 1u);
  // A second install again leaves a single folder, under a name other than the first's.
  EXPECT_NE(cartelle[0], prima);
}

TEST(TrovaFile, FirstMatchIgnoringCaseOrNone) {
  prova::CartellaProva cartella;
  cartella.File("a/b/c/INSTALLA.EXE");
  cartella.File("a/leggimi.txt");
  EXPECT_EQ(Aggiornamenti::TrovaFile(cartella.Percorso(), "Installa.exe"), cartella.Sotto("a/b/c/INSTALLA.EXE"));
  cartella.File("a/installa.exe");
  // Case is ignored. Once a/installa.exe exists, it is returned instead of the deeper
  // a/b/c/INSTALLA.EXE.
  EXPECT_EQ(Aggiornamenti::TrovaFile(cartella.Percorso(), "Installa.exe"), cartella.Sotto("a/installa.exe"));
  cartella.Cartella("x/Installa.exe");  // a folder is not the file
  EXPECT_EQ(Aggiornamenti::TrovaFile(cartella.Sotto("x"), "Installa.exe"), std::nullopt);
  EXPECT_EQ(Aggiornamenti::TrovaFile(cartella.Sotto("non-esiste"), "Installa.exe"), std::nullopt);
}

}  // namespace
}  // namespace torvin
