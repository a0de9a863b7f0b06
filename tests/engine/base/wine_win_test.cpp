/*
 * Checks under Wine that the engine detects it, that a Unix path turns into a Windows path naming
 * the same existing file and back again, and that an environment variable is read as UTF-8
 * whatever its length.
 */
#include "engine/base/wine_win.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace torvin {
namespace {

TEST(Wine, WineIsRecognisedAndPathsCrossBetweenItsTwoSides) {
  ASSERT_TRUE(SottoWine());
  const auto shell = PercorsoWindows("/bin/sh");
  ASSERT_TRUE(shell);
  EXPECT_NE(::GetFileAttributesW(shell->c_str()), INVALID_FILE_ATTRIBUTES);
  const auto ritorno = PercorsoLinux(*shell);
  ASSERT_TRUE(ritorno);
  EXPECT_NE(::GetFileAttributesW(PercorsoWindows(*ritorno).value_or(L"").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(Wine, AVariableOfTheEnvironmentIsReadWhateverItsLength) {
  EXPECT_EQ(VariabileAmbiente(L"TORVIN_NON_ESISTE"), "");
  const std::wstring lungo(5000, L'è');
  ASSERT_TRUE(::SetEnvironmentVariableW(L"TORVIN_PROVA_LUNGA", lungo.c_str()));
  std::string atteso;
  // Each è is two UTF-8 bytes, so 10000 bytes are expected back.
  for (int i = 0; i < 5000; ++i) atteso += "è";
  EXPECT_EQ(VariabileAmbiente(L"TORVIN_PROVA_LUNGA"), atteso);
  ::SetEnvironmentVariableW(L"TORVIN_PROVA_LUNGA", nullptr);
}

}  // namespace
}  // namespace torvin
