// The canonical form tells one folder reached by any spelling: a doubled separator, "." and "..",
// a link on the way; nothing there gives none.

#include "engine/base/canonico.h"

#include "engine/base/percorsi.h"
#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace torvin {
namespace {

TEST(Canonico, EverySpellingOfAFolderGivesItsOneForm) {
  prova::CartellaProva scratch;
  const std::string cartella = scratch.Cartella("Local/Temp");
  const std::string file = scratch.File("Local/Temp/F/big.iso", "x");
  const auto atteso = Elenco::Canonico(cartella);
  ASSERT_TRUE(atteso.has_value());
  const char sep = cartella.find('\\') != std::string::npos ? '\\' : '/';
  const std::string madre = Percorsi::Madre(cartella);
  std::vector<std::string> grafie{madre + sep + sep + "Temp", madre + sep + "." + sep + ".." + sep + "Local" + sep + "Temp",
                                  cartella + sep};
  std::error_code ec;
  std::filesystem::create_directory_symlink(prova::Fs(cartella), prova::Fs(madre + sep + "TempLink"), ec);
  if (!ec) grafie.push_back(madre + sep + "TempLink");
  for (const std::string& g : grafie) EXPECT_EQ(Elenco::Canonico(g), atteso) << g;
  EXPECT_EQ(Elenco::Canonico(Percorsi::Unisci(madre + sep + sep + "Temp", "F/big.iso")), Elenco::Canonico(file));
  EXPECT_EQ(Elenco::Canonico(madre + sep + "nessuna"), std::nullopt);
}

}  // namespace
}  // namespace torvin
