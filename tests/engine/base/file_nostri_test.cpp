// Our own files and folders where nothing stands in the way: written, appended, sized, made new,
// swapped, moved, held and removed as the callers expect; files made for another program held with
// the bytes written, and the report another program writes into read back through its hold.

#include "engine/base/file_nostri.h"

#include "engine/base/file.h"
#include "engine/base/sostituibile.h"
#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace torvin {
namespace {

using File::Esito;

TEST(FileNostri, PlainFilesAreWrittenReadAndSwappedInPlace) {
  prova::CartellaProva d;
  const std::string f = d.Sotto("f.txt");
  std::string byte;
  EXPECT_EQ(File::LeggiNostro(f, byte).Come, Esito::Assente);
  EXPECT_EQ(File::EliminaNostro(f).Come, Esito::Assente);
  EXPECT_TRUE(File::ScriviNostro(f, "lungo lungo"));
  EXPECT_TRUE(File::ScriviNostro(f, "corto"));  // truncated, not overlaid
  EXPECT_TRUE(File::AccodaNostro(f, "+"));
  EXPECT_EQ(File::LeggiNostro(f), "corto+");
  EXPECT_EQ(File::CreaNostro(f, "x").Come, Esito::Estraneo);
  EXPECT_EQ(File::LeggiNostro(f), "corto+");

  const std::string nuovo = d.Sotto("f.txt.nuovo");
  EXPECT_TRUE(File::CreaNostro(nuovo, "sostituto"));
  EXPECT_TRUE(File::SostituisciNostro(nuovo, f));
  EXPECT_EQ(File::LeggiNostro(f), "sostituto");
  EXPECT_FALSE(File::EsisteFile(nuovo));

  EXPECT_TRUE(File::MisuraNostro(f, 3000));
  EXPECT_EQ(File::LeggiNostro(f), std::string(3000, '\0'));
  EXPECT_TRUE(File::DataNostro(f, 1'000'000'000.0));
  EXPECT_EQ(File::FileSemplice(f).Come, Esito::Fatto);
  EXPECT_EQ(File::CartellaSemplice(f).Come, Esito::Estraneo);
  EXPECT_TRUE(File::EliminaNostro(f));
  EXPECT_FALSE(File::EsisteFile(f));
}

// A file held for appending is opened before what it records is done and written afterwards at
// its end, in that very file, wherever its name went meanwhile; a folder or a file of two names
// where it should be is refused at the open.
TEST(FileNostri, AFileHeldForAppendingIsWrittenAtItsEndThroughTheHold) {
  prova::CartellaProva d;
  const std::string f = d.Sotto("registro.jsonl");
  File::Nostro esito;
  File::Tenuto coda = File::Tenuto::Accodato(f, esito);
  ASSERT_TRUE(coda) << esito.Errore;
  EXPECT_EQ(coda.Lunghezza(), 0);
  EXPECT_TRUE(coda.Scrivi("uno\n"));
  EXPECT_EQ(coda.Lunghezza(), 4);
  EXPECT_TRUE(coda.Scrivi("due\n"));
  coda = File::Tenuto();
  EXPECT_EQ(File::LeggiNostro(f), "uno\ndue\n");

  coda = File::Tenuto::Accodato(f, esito);
  ASSERT_TRUE(coda);
#ifndef _WIN32
  // Natively nothing keeps a second holder out: each write still lands at the end as it is then.
  File::Tenuto altra = File::Tenuto::Accodato(f, esito);
  ASSERT_TRUE(altra);
  EXPECT_TRUE(altra.Scrivi("tre\n"));
  EXPECT_TRUE(coda.Scrivi("quattro\n"));
  altra = File::Tenuto();
  coda = File::Tenuto();
  EXPECT_EQ(File::LeggiNostro(f), "uno\ndue\ntre\nquattro\n");
#else
  // On Windows nobody else may write it while it is held.
  EXPECT_FALSE(File::Tenuto::Accodato(f, esito));
  EXPECT_TRUE(coda.Scrivi("tre\n"));
  coda = File::Tenuto();
  EXPECT_EQ(File::LeggiNostro(f), "uno\ndue\ntre\n");
#endif

  EXPECT_FALSE(File::Tenuto::Accodato(d.Cartella("cartella"), esito));
  EXPECT_EQ(esito.Come, Esito::Estraneo);
  std::error_code ec;
  std::filesystem::create_hard_link(prova::Fs(f), prova::Fs(d.Sotto("secondo-nome")), ec);
  if (!ec) {
    EXPECT_FALSE(File::Tenuto::Accodato(f, esito));
    EXPECT_EQ(esito.Come, Esito::Estraneo);
  }
}

TEST(FileNostri, AFileIsReadAndWrittenInPiecesThenSwappedInOrDropped) {
  prova::CartellaProva d;
  const std::string f = d.Sotto("f.txt");
  const std::string nuovo = f + ".nuovo";
  File::Nostro esito;
  EXPECT_FALSE(File::LetturaNostra::Apri(f, esito));
  EXPECT_EQ(esito.Come, Esito::Assente);

  // A new file that was let go is gone; one left by an earlier attempt is written over.
  { EXPECT_TRUE(File::ScritturaNostra::Apri(nuovo, esito)); }
  EXPECT_FALSE(File::EsisteFile(nuovo));
  EXPECT_TRUE(File::ScriviNostro(nuovo, "avanzo di prima, lungo"));
  File::ScritturaNostra scrittura = File::ScritturaNostra::Apri(nuovo, esito);
  ASSERT_TRUE(scrittura) << esito.Errore;
  EXPECT_TRUE(scrittura.Scrivi("uno"));
  EXPECT_TRUE(scrittura.Scrivi(""));
  EXPECT_TRUE(scrittura.Scrivi("due"));
  EXPECT_TRUE(scrittura.Sostituisci(f));
  EXPECT_FALSE(File::EsisteFile(nuovo));
  EXPECT_EQ(File::LeggiNostro(f), "unodue");

  const File::LetturaNostra lettura = File::LetturaNostra::Apri(f, esito);
  ASSERT_TRUE(lettura) << esito.Errore;
  std::int64_t lunghezza = 0;
  EXPECT_TRUE(lettura.Lunghezza(lunghezza));
  EXPECT_EQ(lunghezza, 6);
  char pezzo[10];
  std::size_t letti = 99;
  EXPECT_TRUE(lettura.Leggi(2, pezzo, sizeof pezzo, letti));
  EXPECT_EQ(std::string(pezzo, letti), "odue");
  EXPECT_TRUE(lettura.Leggi(6, pezzo, sizeof pezzo, letti));
  EXPECT_EQ(letti, 0u);
  EXPECT_TRUE(lettura.Leggi(1000, pezzo, sizeof pezzo, letti));
  EXPECT_EQ(letti, 0u);

  // A swap that cannot be made (a folder stands there) leaves no new file behind.
  const std::string cartella = d.Cartella("cartella");
  scrittura = File::ScritturaNostra::Apri(nuovo, esito);
  EXPECT_TRUE(scrittura.Scrivi("x"));
  EXPECT_EQ(scrittura.Sostituisci(cartella).Come, Esito::Estraneo);
  EXPECT_FALSE(File::EsisteFile(nuovo));
  EXPECT_TRUE(File::EsisteCartella(cartella));
}

TEST(FileNostri, FoldersAreMadeNewHeldAndRemovedWithWhatTheyHold) {
  prova::CartellaProva d;
  const std::string c = d.Sotto("c");
  EXPECT_TRUE(File::FaiCartellaNostra(c));
  EXPECT_EQ(File::FaiCartellaNostra(c).Come, Esito::Estraneo);
  EXPECT_EQ(File::FaiCartellaNostra(d.Sotto("manca/c")).Come, Esito::Fallito);
  EXPECT_TRUE(File::DataNostro(c, 1'000'000'000.0));
  {
    File::Nostro esito;
    const File::CartellaTenuta tenuta = File::CartellaTenuta::Tieni(c, esito);
    EXPECT_TRUE(tenuta) << esito.Errore;
    EXPECT_EQ(tenuta.Percorso(), c);
    // Held, it is still ours to fill.
    EXPECT_TRUE(File::ScriviNostro(d.Sotto("c/dentro.txt"), "x"));
  }
  EXPECT_FALSE(File::TogliCartellaVuota(c));  // not empty
  d.File("c/sotto/piu/giu.txt", "y");
  const File::Nostro tolta = File::CancellaAlberoNostro(c);
  EXPECT_TRUE(tolta) << tolta.Errore;
  EXPECT_FALSE(File::EsisteCartella(c));
  EXPECT_EQ(File::CancellaAlberoNostro(c).Come, Esito::Assente);
  EXPECT_TRUE(File::FaiCartellaNostra(c));
  EXPECT_TRUE(File::TogliCartellaVuota(c));
  EXPECT_FALSE(File::EsisteCartella(c));
}

TEST(FileNostri, AFileOrFolderMovesOnlyWhereNothingStands) {
  prova::CartellaProva d;
  const std::string f = d.File("f.txt", "f");
  const std::string c = d.Cartella("c");
  const std::string altro = d.File("altro.txt", "altro");
  EXPECT_EQ(File::SpostaNostro(f, altro).Come, Esito::Estraneo);
  EXPECT_EQ(File::SpostaNostro(f, c).Come, Esito::Estraneo);
  EXPECT_EQ(File::LeggiNostro(altro), "altro");
  EXPECT_TRUE(File::SpostaNostro(f, d.Sotto("g.txt")));
  EXPECT_EQ(File::LeggiNostro(d.Sotto("g.txt")), "f");
  EXPECT_TRUE(File::SpostaNostro(c, d.Sotto("d")));
  EXPECT_TRUE(File::EsisteCartella(d.Sotto("d")));
  EXPECT_EQ(File::SpostaNostro(f, d.Sotto("h.txt")).Come, Esito::Assente);
}

TEST(FileNostri, AHeldFileIsWrittenAtItsEndAndReadAnywhereWithinABound) {
  prova::CartellaProva d;
  const std::string f = d.Sotto("pacchetto.zip");
  File::Nostro esito;
  File::Tenuto file = File::Tenuto::Crea(f, esito);
  ASSERT_TRUE(file) << esito.Errore;
  EXPECT_TRUE(file.Scrivi("abc"));
  char letti[8] = {};
  EXPECT_EQ(file.Leggi(1, letti, sizeof letti), 2u);
  EXPECT_EQ(std::string(letti, 2), "bc");
  // A read in between does not move where the next write lands.
  EXPECT_TRUE(file.Scrivi("d"));
  EXPECT_EQ(file.Lunghezza(), 4);
  std::string tutto;
  EXPECT_TRUE(file.LeggiTutto(tutto, 4));
  EXPECT_EQ(tutto, "abcd");
  EXPECT_EQ(file.LeggiTutto(tutto, 3).Come, Esito::TroppoGrande);
  EXPECT_FALSE(File::Tenuto::Crea(f, esito));
  EXPECT_EQ(esito.Come, Esito::Estraneo);

  // The hold moves with its owner and ends once.
  File::Tenuto spostato = std::move(file);
  EXPECT_TRUE(spostato);
  EXPECT_FALSE(file);
  EXPECT_EQ(file.Leggi(0, letti, 1), std::nullopt);
  spostato.Rilascia();
  EXPECT_FALSE(spostato);
  EXPECT_EQ(File::LeggiNostro(f), "abcd");

  // An existing file held to be read, its length as it was; one deleted through its hold.
  const File::Tenuto tenuto = File::Tenuto::Apri(f, esito);
  ASSERT_TRUE(tenuto) << esito.Errore;
  EXPECT_EQ(tenuto.Lunghezza(), 4);
  File::Tenuto via = File::Tenuto::Crea(d.Sotto("via.zip"), esito);
  EXPECT_TRUE(via.Scrivi("x"));
  EXPECT_TRUE(via.Elimina());
  via.Rilascia();
  EXPECT_FALSE(prova::Esiste(d.Sotto("via.zip")));
}

TEST(FileNostri, FilesForAnotherProgramAreNewInANewFolderAndHeldWithWhatWasWritten) {
  prova::CartellaProva t;
  const std::string cartella = t.Sotto("madre/nuova");
  File::Nostro esito;
  const File::CartellaTenuta tenuta = File::CartellaTenuta::Crea(cartella, esito);
  EXPECT_TRUE(tenuta) << esito.Errore;
  EXPECT_TRUE(File::EsisteCartella(cartella));
  // A folder already there may hold what somebody else put in it.
  EXPECT_FALSE(File::CartellaTenuta::Crea(cartella, esito));
  EXPECT_EQ(esito.Come, Esito::Estraneo);

  const std::string file = t.Sotto("madre/nuova/comandi.bat");
  const File::Tenuto tenuto = File::Tenuto::CreaCon(file, "@echo off\r\n", esito);
  EXPECT_TRUE(tenuto) << esito.Errore;
  EXPECT_EQ(prova::LeggiTutto(file), "@echo off\r\n");
  std::string riletto;
  EXPECT_TRUE(tenuto.LeggiTutto(riletto, 100));
  EXPECT_EQ(riletto, "@echo off\r\n");

  // A file already there is neither used nor overwritten.
  const std::string piantato = t.File("madre/nuova/azione.ps1", "calc");
  EXPECT_FALSE(File::Tenuto::CreaCon(piantato, "Get-Date", esito));
  EXPECT_EQ(esito.Come, Esito::Estraneo);
  EXPECT_FALSE(File::Tenuto::Resoconto(piantato, esito));
  EXPECT_EQ(esito.Come, Esito::Estraneo);
  EXPECT_EQ(prova::LeggiTutto(piantato), "calc");
}

TEST(FileNostri, TheReportIsReadThroughItsHoldUpToALimit) {
  prova::CartellaProva t;
  const std::string file = t.Sotto("fatto.txt");
  File::Nostro esito;
  const File::Tenuto resoconto = File::Tenuto::Resoconto(file, esito);
  ASSERT_TRUE(resoconto) << esito.Errore;
  std::string letto = "?";
  EXPECT_TRUE(resoconto.LeggiTutto(letto, 10));
  EXPECT_EQ(letto, "");
  // Another program appends, as the batch does.
  prova::ScriviTutto(file, "passo 1 0\r\n");
  EXPECT_TRUE(resoconto.LeggiTutto(letto, 11));
  EXPECT_EQ(letto, "passo 1 0\r\n");
  EXPECT_TRUE(resoconto.LeggiTutto(letto, 11)) << "a second read starts from the beginning too";
  EXPECT_EQ(resoconto.LeggiTutto(letto, 10).Come, Esito::TroppoGrande);
}

// A replacement stopped right before its swap, as a crash there would stop it, leaves the old
// file whole and the new one beside it; the next replacement writes over that and goes through.
TEST(FileNostri, AReplacementStoppedBeforeItsSwapLeavesTheOldFileWhole) {
  prova::CartellaProva d;
  const std::string f = d.Sotto("impostazioni.json");
  EXPECT_TRUE(File::SostituisciCon(f, "prima"));
  EXPECT_EQ(File::LeggiNostro(f), "prima");
  {
    std::string fermato;
    const File::PrimaDelloScambio crollo{[&](const std::string& a) {
      fermato = a;
      return false;
    }};
    const Sostituzione<File::PrimaDelloScambio> sostituita(crollo);
    EXPECT_FALSE(File::SostituisciCon(f, "dopo, e piu' lungo"));
    EXPECT_EQ(fermato, f);
  }
  EXPECT_EQ(File::LeggiNostro(f), "prima");
  EXPECT_EQ(File::LeggiNostro(f + ".tmp"), "dopo, e piu' lungo");
  EXPECT_TRUE(File::SostituisciCon(f, "dopo"));
  EXPECT_EQ(File::LeggiNostro(f), "dopo");
  EXPECT_FALSE(File::EsisteFile(f + ".tmp"));
  // Where a folder stands, nothing is replaced.
  const std::string cartella = d.Cartella("altrove");
  EXPECT_FALSE(File::SostituisciCon(cartella, "x"));
  EXPECT_TRUE(File::EsisteCartella(cartella));
}

// The lock on a file binds every holder, each with its own handle as another process has it: a
// second waits its turn up to its bound, then is refused; once the first lets go it gets it.
TEST(FileNostri, AFileLockIsHeldByOneHolderAtATime) {
  prova::CartellaProva d;
  const std::string blocco = d.Sotto("registro.blocco");
  File::Nostro esito;
  std::shared_ptr<void> primo = File::BloccaFile(blocco, std::chrono::milliseconds(0), esito);
  ASSERT_TRUE(primo) << esito.Errore;
  EXPECT_FALSE(File::BloccaFile(blocco, std::chrono::milliseconds(50), esito));
  EXPECT_EQ(esito.Come, Esito::Fallito);
  primo.reset();
  EXPECT_TRUE(File::BloccaFile(blocco, std::chrono::milliseconds(0), esito)) << esito.Errore;
  EXPECT_TRUE(File::EsisteFile(blocco)) << "the lock file stays for the next holder";
}

// The record of something under way is told apart from one whose writer is gone: while its
// holder lives nobody takes it; once the hold ends it is read and deleted.
TEST(FileNostri, ARecordUnderWayIsTakenOnlyOnceItsHolderIsGone) {
  prova::CartellaProva d;
  const std::string f = d.Sotto("registro-in-corso-1.jsonl");
  File::Nostro esito;
  File::Tenuto corso = File::Tenuto::CreaEsclusivo(f, esito);
  ASSERT_TRUE(corso) << esito.Errore;
  EXPECT_TRUE(corso.Scrivi("riga\n"));
  EXPECT_TRUE(corso.Scarica());
  EXPECT_FALSE(File::Tenuto::Lasciato(f, esito));
  EXPECT_EQ(esito.Come, Esito::Fallito);
  EXPECT_FALSE(File::Tenuto::CreaEsclusivo(f, esito));
  corso.Rilascia();

  File::Tenuto lasciato = File::Tenuto::Lasciato(f, esito);
  ASSERT_TRUE(lasciato) << esito.Errore;
  std::string letto;
  EXPECT_TRUE(lasciato.LeggiTutto(letto, 100));
  EXPECT_EQ(letto, "riga\n");
  EXPECT_TRUE(lasciato.Elimina());
  lasciato.Rilascia();
  EXPECT_FALSE(File::EsisteFile(f));
}

}  // namespace
}  // namespace torvin
