// The system's own messages, as the system holds them: one with an insert is shown without the
// placeholder, with the caller's value in it when there is one.

#include "engine/base/errori_win.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace torvin {
namespace {

// A message both Windows and wine write with "%1" in it.
constexpr DWORD ConInserto = ERROR_BAD_EXE_FORMAT;

TEST(MessaggioDiSistema, AMessageWithAnInsertTakesTheValueOrLeavesThePlaceholderOut) {
  const auto senza = TestoDiSistema(ConInserto);
  ASSERT_TRUE(senza.has_value());
  EXPECT_EQ(senza->find('%'), std::string::npos) << *senza;

  const std::string file = "C:\\cartella prova\\dati.torvin-sconosciuto";
  const std::string con = MessaggioDiSistema(ConInserto, {file});
  EXPECT_NE(con.find(file), std::string::npos) << con;
  EXPECT_EQ(con.find('%'), std::string::npos) << con;
  // What the insert left out, the value fills: the rest of the text is the same.
  EXPECT_EQ(con.size(), senza->size() + file.size() + 1) << con << " / " << *senza;
}

TEST(MessaggioDiSistema, ACodeWithoutTextIsNamedByItsNumber) {
  EXPECT_EQ(TestoDiSistema(0x2FFFFFFF), std::nullopt);
  EXPECT_EQ(MessaggioDiSistema(0x2FFFFFFF), "errore 0x2FFFFFFF");
  const auto testo = TestoDiSistema(ERROR_FILE_NOT_FOUND);
  ASSERT_TRUE(testo.has_value());
  EXPECT_NE(testo->back(), '\n');
}

TEST(ErroreWindows, KeepsTheCodeAndSaysWhatFailed) {
  const ErroreWindows e("apertura", ERROR_ACCESS_DENIED);
  EXPECT_EQ(e.Codice(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(std::string(e.what()), "apertura: " + MessaggioDiSistema(ERROR_ACCESS_DENIED));
}

}  // namespace
}  // namespace torvin
