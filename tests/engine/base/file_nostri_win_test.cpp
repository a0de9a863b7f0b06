// A held folder stays where it is: nobody can rename or remove it until the hold ends.

#include "engine/base/file_nostri.h"

#include "engine/base/unicode_win.h"
#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace torvin {
namespace {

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

}  // namespace
}  // namespace torvin
