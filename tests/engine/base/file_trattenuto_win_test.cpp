// The hold on the real platform (under wine): while it lasts another program can read the file
// but neither write, delete nor rename it, nor take its folder away; the report can be written
// to and is read back through the hold; a link where ours should be is refused.

#include "engine/base/file_trattenuto.h"

#include "engine/base/unicode_win.h"
#include "supporto/cartella_prova.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace torvin {
namespace {

// Opens the file as another program would; the Win32 error, or 0 when it opened.
DWORD Apri(const std::string& file, DWORD accesso) {
  HANDLE h = ::CreateFileW(Largo(file).c_str(), accesso, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return ::GetLastError();
  ::CloseHandle(h);
  return 0;
}

TEST(FileTrattenutoWin, WhileHeldOthersReadButNeitherWriteNorDeleteNorRename) {
  prova::CartellaProva t;
  const std::string cartella = t.Sotto("lavoro");
  File::Trattenuto tenuta;
  ASSERT_EQ(File::Trattenuto::Cartella(cartella, tenuta), std::nullopt);
  const std::string file = t.Sotto("lavoro\\comandi.bat");
  File::Trattenuto tenuto;
  ASSERT_EQ(File::Trattenuto::Scrivi(file, "@echo off\r\necho ok\r\n", tenuto), std::nullopt);

  EXPECT_EQ(Apri(file, GENERIC_READ), 0u);
  EXPECT_EQ(Apri(file, GENERIC_WRITE), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(Apri(file, FILE_APPEND_DATA), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(Apri(file, DELETE), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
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
  File::Trattenuto resoconto;
  ASSERT_EQ(File::Trattenuto::Resoconto(segno, resoconto), std::nullopt);
  EXPECT_EQ(Apri(segno, FILE_APPEND_DATA), 0u);
  EXPECT_EQ(Apri(segno, DELETE), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(::MoveFileExW(Largo(copia).c_str(), Largo(segno).c_str(), MOVEFILE_REPLACE_EXISTING));
  HANDLE aggiunta = ::CreateFileW(Largo(segno).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(aggiunta, INVALID_HANDLE_VALUE);
  DWORD scritti = 0;
  EXPECT_TRUE(::WriteFile(aggiunta, "passo 1 0\r\n", 11, &scritti, nullptr));
  ::CloseHandle(aggiunta);
  EXPECT_EQ(resoconto.Leggi(100), "passo 1 0\r\n");

  tenuto.Rilascia();
  EXPECT_EQ(Apri(file, GENERIC_WRITE), 0u);
  EXPECT_TRUE(::DeleteFileW(Largo(file).c_str()));
}

TEST(FileTrattenutoWin, ALinkWhereOurFileOrFolderShouldBeIsRefused) {
  prova::CartellaProva t;
  const std::string bersaglio = t.File("bersaglio.txt", "non toccare");
  const std::string collegamento = t.Sotto("collegato.txt");
  // Wine 8 answers yes and makes nothing.
  const BOOL fatto = ::CreateSymbolicLinkW(Largo(collegamento).c_str(), Largo(bersaglio).c_str(), 0);
  const DWORD attributi = ::GetFileAttributesW(Largo(collegamento).c_str());
  if (!fatto || attributi == INVALID_FILE_ATTRIBUTES || !(attributi & FILE_ATTRIBUTE_REPARSE_POINT)) {
    GTEST_SKIP() << "no symbolic link can be made here";
  }
  File::Trattenuto tenuto;
  EXPECT_NE(File::Trattenuto::Scrivi(collegamento, "calc", tenuto), std::nullopt);
  EXPECT_NE(File::Trattenuto::Resoconto(collegamento, tenuto), std::nullopt);
  EXPECT_NE(File::Trattenuto::Cartella(collegamento, tenuto), std::nullopt);
  EXPECT_FALSE(tenuto.Tiene());
  EXPECT_EQ(prova::LeggiTutto(bersaglio), "non toccare");
}

}  // namespace
}  // namespace torvin
