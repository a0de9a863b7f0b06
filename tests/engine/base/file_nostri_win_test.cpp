// The holds on the real platform (under wine): a held folder stays where it is; a held file can be
// read by another program but neither written, deleted nor renamed, unless it is a report, which
// takes another program's writes and is read back through the hold; a link where ours should be
// is refused; a folder with a file another program holds open keeps the entry meant to go last.

#include "engine/base/file_nostri.h"

#include "engine/base/elenco_win.h"
#include "engine/base/unicode_win.h"
#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace torvin {
namespace {

// Opens the file as another program would, sharing everything; the Win32 error, or 0 when it opened.
DWORD Apri(const std::string& file, DWORD accesso) {
  HANDLE h = ::CreateFileW(Elenco::Esteso(file).c_str(), accesso, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return ::GetLastError();
  ::CloseHandle(h);
  return 0;
}

constexpr DWORD Negata = ERROR_SHARING_VIOLATION;

TEST(FileNostriWin, AHeldFolderCannotBeRenamedOrRemoved) {
  prova::CartellaProva d;
  const std::string c = d.Cartella("tenuta");
  const std::wstring altrove = Largo(d.Sotto("altrove"));
  {
    File::Nostro esito;
    const File::CartellaTenuta tenuta = File::CartellaTenuta::Tieni(c, esito);
    ASSERT_TRUE(tenuta) << esito.Errore;
    EXPECT_FALSE(::MoveFileExW(Largo(c).c_str(), altrove.c_str(), 0));
    EXPECT_FALSE(::RemoveDirectoryW(Largo(c).c_str()));
    EXPECT_EQ(File::TogliCartellaVuota(c).Come, File::Esito::Fallito);
  }
  EXPECT_TRUE(::MoveFileExW(Largo(c).c_str(), altrove.c_str(), 0));
}

TEST(FileNostriWin, WhileHeldOthersReadButNeitherWriteNorDeleteNorRename) {
  prova::CartellaProva t;
  const std::string cartella = t.Sotto("lavoro");
  File::Nostro esito;
  const File::CartellaTenuta tenuta = File::CartellaTenuta::Crea(cartella, esito);
  ASSERT_TRUE(tenuta) << esito.Errore;
  const std::string file = t.Sotto("lavoro\\comandi.bat");
  File::Tenuto tenuto = File::Tenuto::CreaCon(file, "@echo off\r\necho ok\r\n", esito);
  ASSERT_TRUE(tenuto) << esito.Errore;

  EXPECT_EQ(Apri(file, GENERIC_READ), 0u);
  EXPECT_EQ(Apri(file, GENERIC_WRITE), Negata);
  EXPECT_EQ(Apri(file, FILE_APPEND_DATA), Negata);
  EXPECT_EQ(Apri(file, DELETE), Negata);
  EXPECT_FALSE(::DeleteFileW(Largo(file).c_str()));
  EXPECT_FALSE(::MoveFileExW(Largo(file).c_str(), Largo(t.Sotto("lavoro\\altro.bat")).c_str(), 0));
  const std::string copia = t.File("copia.bat", "calc\r\n");
  EXPECT_FALSE(::MoveFileExW(Largo(copia).c_str(), Largo(file).c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(prova::LeggiTutto(file), "@echo off\r\necho ok\r\n");

  // Nor can the folder be taken away while held, to put a link to elsewhere in its place.
  EXPECT_FALSE(::MoveFileExW(Largo(cartella).c_str(), Largo(t.Sotto("altrove")).c_str(), 0));
  EXPECT_FALSE(::RemoveDirectoryW(Largo(cartella).c_str()));

  // The report takes what another program appends, and only that file is read back.
  const std::string segno = t.Sotto("lavoro\\fatto.txt");
  const File::Tenuto resoconto = File::Tenuto::Resoconto(segno, esito);
  ASSERT_TRUE(resoconto) << esito.Errore;
  EXPECT_EQ(Apri(segno, FILE_APPEND_DATA), 0u);
  EXPECT_EQ(Apri(segno, DELETE), Negata);
  EXPECT_FALSE(::MoveFileExW(Largo(copia).c_str(), Largo(segno).c_str(), MOVEFILE_REPLACE_EXISTING));
  HANDLE aggiunta = ::CreateFileW(Largo(segno).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(aggiunta, INVALID_HANDLE_VALUE);
  DWORD scritti = 0;
  EXPECT_TRUE(::WriteFile(aggiunta, "passo 1 0\r\n", 11, &scritti, nullptr));
  ::CloseHandle(aggiunta);
  std::string letto;
  EXPECT_TRUE(resoconto.LeggiTutto(letto, 100));
  EXPECT_EQ(letto, "passo 1 0\r\n");

  tenuto.Rilascia();
  EXPECT_EQ(Apri(file, GENERIC_WRITE), 0u);
  EXPECT_TRUE(::DeleteFileW(Largo(file).c_str()));
}

TEST(FileNostriWin, AFileHeldToBeWrittenOrReadKeepsOthersFromWritingIt) {
  prova::CartellaProva cartella;
  const std::string nuovo = cartella.Sotto("pacchetto.zip");
  File::Nostro esito;
  {
    File::Tenuto file = File::Tenuto::Crea(nuovo, esito);
    ASSERT_TRUE(file) << esito.Errore;
    EXPECT_TRUE(file.Scrivi("abc"));
    EXPECT_EQ(Apri(nuovo, GENERIC_WRITE), Negata);
    EXPECT_EQ(Apri(nuovo, DELETE), Negata);
    EXPECT_FALSE(::DeleteFileW(Elenco::Esteso(nuovo).c_str()));
    EXPECT_FALSE(::MoveFileExW(Elenco::Esteso(nuovo).c_str(), Elenco::Esteso(cartella.Sotto("altro.zip")).c_str(), 0));
    EXPECT_EQ(Apri(nuovo, GENERIC_READ), 0u);
  }
  // An existing file: held only when nobody has it open for writing, and then nobody can.
  {
    const HANDLE scrittore = ::CreateFileW(Elenco::Esteso(nuovo).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(scrittore, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(File::Tenuto::Apri(nuovo, esito));
    EXPECT_EQ(esito.Come, File::Esito::Fallito);
    ::CloseHandle(scrittore);
  }
  {
    const File::Tenuto tenuto = File::Tenuto::Apri(nuovo, esito);
    ASSERT_TRUE(tenuto) << esito.Errore;
    EXPECT_EQ(tenuto.Lunghezza(), 3);
    EXPECT_EQ(Apri(nuovo, GENERIC_WRITE), Negata);
    EXPECT_FALSE(::DeleteFileW(Elenco::Esteso(nuovo).c_str()));
  }
  EXPECT_EQ(Apri(nuovo, GENERIC_WRITE), 0u);
}

TEST(FileNostriWin, AFolderWithAFileAnotherProgramHoldsKeepsTheEntryToGoLast) {
  prova::CartellaProva d;
  const std::string albero = d.Cartella("albero");
  d.File("albero\\segno", "");
  d.File("albero\\a.txt", "a");
  const std::string tenuto = d.File("albero\\sotto\\tenuto.txt", "t");
  {
    // As an antivirus or an indexer may hold a file: no sharing of its deletion.
    const HANDLE altro = ::CreateFileW(Elenco::Esteso(tenuto).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(altro, INVALID_HANDLE_VALUE);
    EXPECT_EQ(File::CancellaAlberoNostro(albero, "segno").Come, File::Esito::Fallito);
    EXPECT_TRUE(prova::Esiste(d.Sotto("albero\\segno")));
    EXPECT_FALSE(prova::Esiste(d.Sotto("albero\\a.txt")));
    ::CloseHandle(altro);
  }
  EXPECT_TRUE(File::CancellaAlberoNostro(albero, "segno"));
  EXPECT_FALSE(prova::Esiste(albero));
}

TEST(FileNostriWin, ALinkWhereOurFileOrFolderShouldBeIsRefused) {
  prova::CartellaProva t;
  const std::string bersaglio = t.File("bersaglio.txt", "non toccare");
  const std::string collegamento = t.Sotto("collegato.txt");
  // Wine 8 answers yes and makes nothing.
  const BOOL fatto = ::CreateSymbolicLinkW(Largo(collegamento).c_str(), Largo(bersaglio).c_str(), 0);
  const DWORD attributi = ::GetFileAttributesW(Largo(collegamento).c_str());
  if (!fatto || attributi == INVALID_FILE_ATTRIBUTES || !(attributi & FILE_ATTRIBUTE_REPARSE_POINT)) {
    GTEST_SKIP() << "no symbolic link can be made here";
  }
  File::Nostro esito;
  EXPECT_FALSE(File::Tenuto::CreaCon(collegamento, "calc", esito));
  EXPECT_EQ(esito.Come, File::Esito::Collegamento);
  EXPECT_FALSE(File::Tenuto::Resoconto(collegamento, esito));
  EXPECT_FALSE(File::Tenuto::Apri(collegamento, esito));
  EXPECT_FALSE(File::CartellaTenuta::Crea(collegamento, esito));
  EXPECT_EQ(prova::LeggiTutto(bersaglio), "non toccare");
}

}  // namespace
}  // namespace torvin
