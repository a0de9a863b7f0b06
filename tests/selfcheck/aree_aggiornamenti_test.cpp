/*
 * Runs the self-check's "aggiornamenti" and "firma" areas through Collaudo::EseguiAree and checks
 * the report they write. It also checks the signed sample feed and the local HTTP server the
 * update area reads. The fixture points the Temp folder into the test folder and forgets the
 * current language before and after each test. The area tests also check that the channel-override
 * file in the data folder ends up exactly as it was found.
 */
#include "engine/base/file.h"
#include "engine/base/percorsi.h"
#include "engine/lingua.h"
#include "engine/registro.h"
#include "host/aggiornamenti/firma.h"
#include "host/aggiornamenti/sistema.h"
#include "selfcheck/aree.h"
#include "selfcheck/collaudo.h"
#include "selfcheck/servitore_locale.h"
#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

class AreeAggiornamentiTest : public ::testing::Test {
 protected:
  AreeAggiornamentiTest() {
    dati.ambiente.finto.cartelle[CartellaNota::Temp] = dati.cartella.Cartella("temp");
    Lingua::DimenticaCorrente();
  }
  ~AreeAggiornamentiTest() override { Lingua::DimenticaCorrente(); }

  // Areas 20 and 21 in one run, the local feed on `porta`.
  std::string Esegui(int porta = 0) {
    const std::string rapporto = dati.cartella.Sotto("collaudo.txt");
    // The area's string argument is ignored; the port is captured so a test can hand it a busy
    // one.
    Collaudo::EseguiAree(rapporto, {{"aggiornamenti", [porta](const std::string&) { Collaudo::Aggiornamenti(porta); }},
                                    {"firma", Collaudo::Firma}});
    return File::Leggi(rapporto).value_or("");
  }
  std::string FileCanale() { return Percorsi::Unisci(Registro::CartellaDati(), "aggiornamenti-url.txt"); }

  prova::DatiDiProva dati;
};

// A clean run has no NO line and passes all 24 checks, with report lines ending in CRLF. It leaves
// no override file behind.
TEST_F(AreeAggiornamentiTest, EveryCheckPassesAndNoOverrideIsLeftWhereThereWasNone) {
  const std::string rapporto = Esegui();
  EXPECT_EQ(rapporto.find("  NO   "), std::string::npos) << rapporto;
  EXPECT_NE(rapporto.find("RISULTATO: 24 passati, 0 falliti"), std::string::npos) << rapporto;
  for (const char* riga : {"  ok   aggiornamenti: una versione nuova firmata si vede\r\n",
                           "  ok   firma: toccare «note_en» la invalida\r\n",
                           "  ok   firma: un pacchetto cambiato di un byte non corrisponde piu'\r\n"}) {
    EXPECT_NE(rapporto.find(riga), std::string::npos) << riga;
  }
  EXPECT_FALSE(File::EsisteFile(FileCanale()));
}

// A port held by another server fails only the local-channel check, with the port shown on the
// next line. The channel-change check is not reported while firma still passes, for 17 passed and
// 1 failed.
TEST_F(AreeAggiornamentiTest, ABusyPortInterruptsTheLocalChannelOnlyAndTheOverrideComesBack) {
  File::CreaCartelle(Registro::CartellaDati());
  ASSERT_TRUE(File::Scrivi(FileCanale(), "\xEF\xBB\xBFhttps://altrove.example/feed.json\n"));
  Collaudo::ServitoreLocale occupante(0);
  const std::string rapporto = Esegui(occupante.Porta());
  EXPECT_NE(rapporto.find("  NO   aggiornamenti: canale finto interrotto\r\nporta " + std::to_string(occupante.Porta())),
            std::string::npos)
      << rapporto;
  EXPECT_EQ(rapporto.find("aggiornamenti: il canale si puo' cambiare"), std::string::npos);
  EXPECT_NE(rapporto.find("  ok   firma: l'impronta del pacchetto giusto corrisponde"), std::string::npos) << rapporto;
  EXPECT_NE(rapporto.find("RISULTATO: 17 passati, 1 falliti"), std::string::npos) << rapporto;
  // The override, byte order mark included, is back byte for byte.
  EXPECT_EQ(File::Leggi(FileCanale()), "\xEF\xBB\xBFhttps://altrove.example/feed.json\n");

  // Not the busy port: the override is used, then put back exactly.
  EXPECT_NE(Esegui().find("RISULTATO: 24 passati, 0 falliti"), std::string::npos);
  EXPECT_EQ(File::Leggi(FileCanale()), "\xEF\xBB\xBFhttps://altrove.example/feed.json\n");
}

// Each FeedDiProva call parses afresh, so editing one copy leaves the next with versione "9.9.9".
// The feed has six fields with versione first and an 88-character firma.
TEST(AreaFirma, TheSampleFeedIsTheSignedOneAndParsedAfreshEachTime) {
  Json feed = Collaudo::FeedDiProva();
  EXPECT_EQ(feed.size(), 6u);
  EXPECT_EQ(feed.begin().key(), "versione");
  EXPECT_EQ(Firma::Campo(feed, "firma").size(), 88u);
  feed["versione"] = "cambiata";
  EXPECT_EQ(Firma::Campo(Collaudo::FeedDiProva(), "versione"), "9.9.9");
}

// Read through the program's own client, as the update check reads it.
std::string Leggi(int porta) {
  const auto client = Aggiornamenti::Sistema::Attuale().NuovoClient();
  const auto risposta = client->Get(*Aggiornamenti::LeggiIndirizzo("http://127.0.0.1:" + std::to_string(porta) + "/x"));
  EXPECT_EQ(risposta->Stato(), 200);
  std::string corpo;
  // Seven bytes is shorter than the longer bodies, so reading must join several chunks; Leggi
  // returning 0 ends the loop.
  char buffer[7];
  while (const std::size_t n = risposta->Leggi(buffer, sizeof buffer)) corpo.append(buffer, n);
  // The declared length must match the bytes actually read.
  EXPECT_EQ(risposta->Lunghezza(), static_cast<std::int64_t>(corpo.size()));
  return corpo;
}

// Before any Servi the body is empty. Each Servi replaces the text for later requests and sends it
// as is, even when it is not JSON. A second server on the same port throws.
TEST(ServitoreLocale, EachRequestGetsTheTextInForceWhenItArrives) {
  Collaudo::ServitoreLocale servitore(0);
  ASSERT_GT(servitore.Porta(), 0);
  EXPECT_EQ(Leggi(servitore.Porta()), "");
  servitore.Servi("{\"versione\":\"è\"}");
  EXPECT_EQ(Leggi(servitore.Porta()), "{\"versione\":\"è\"}");
  servitore.Servi("non e' json");
  EXPECT_EQ(Leggi(servitore.Porta()), "non e' json");
  EXPECT_THROW(Collaudo::ServitoreLocale(servitore.Porta()), std::runtime_error);
}

}  // namespace
}  // namespace torvin
