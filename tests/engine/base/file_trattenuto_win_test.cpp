// The hold on the real platform (under wine): while it lasts another program can read the file
// but neither write, delete nor rename it.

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
  ASSERT_EQ(File::CreaCartellaNuova(cartella), std::nullopt);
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

  tenuto.Rilascia();
  EXPECT_EQ(Apri(file, GENERIC_WRITE), 0u);
  EXPECT_TRUE(::DeleteFileW(Largo(file).c_str()));
}

}  // namespace
}  // namespace torvin
