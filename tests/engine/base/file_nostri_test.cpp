// Our own files and folders where nothing stands in the way: written, appended, sized, made new,
// swapped and removed as the callers expect.

#include "engine/base/file_nostri.h"

#include "engine/base/file.h"
#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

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
  File::Coda coda = File::Coda::Apri(f, esito);
  ASSERT_TRUE(coda) << esito.Errore;
  EXPECT_TRUE(coda.Vuota());
  EXPECT_TRUE(coda.Accoda("uno\n"));
  EXPECT_FALSE(coda.Vuota());
  EXPECT_TRUE(coda.Accoda("due\n"));
  coda = File::Coda();
  EXPECT_EQ(File::LeggiNostro(f), "uno\ndue\n");

  coda = File::Coda::Apri(f, esito);
  ASSERT_TRUE(coda);
  EXPECT_TRUE(coda.Accoda("tre\n"));
  coda = File::Coda();
  EXPECT_EQ(File::LeggiNostro(f), "uno\ndue\ntre\n");

  EXPECT_FALSE(File::Coda::Apri(d.Cartella("cartella"), esito));
  EXPECT_EQ(esito.Come, Esito::Estraneo);
  std::error_code ec;
  std::filesystem::create_hard_link(prova::Fs(f), prova::Fs(d.Sotto("secondo-nome")), ec);
  if (!ec) {
    EXPECT_FALSE(File::Coda::Apri(f, esito));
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

}  // namespace
}  // namespace torvin
