// What only Windows shows: files locked by another opener, hidden and system entries, paths
// longer than MAX_PATH.

#include "engine/camminata.h"
#include "engine/sezioni/duplicati.h"
#include "engine/base/risorse_win.h"
#include "engine/base/unicode_win.h"
#include "supporto/impostazioni_prova.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

namespace torvin {
namespace {

class DuplicatiWin : public prova::ConImpostazioni {
 protected:
  DuplicatiWin() { Imposta("dup_min_mb", 1); }

  std::vector<GruppoPtr> Cerca(const std::string& radice) {
    Camminata cammino;
    return Scansione::Duplicati(cammino, {radice}, [](const std::string&) {}, Annullamento{})->Gruppi;
  }
};

TEST_F(DuplicatiWin, ALockedFileIsLeftOut) {
  const std::string docs = t.Cartella("Documents");
  const std::string contenuto = prova::Byte((1 << 20) + 5, 3);
  t.File("Documents/uno.bin", contenuto);
  const std::string bloccato = t.File("Documents/bloccato.bin", contenuto);
  UnicoHandle blocco(::CreateFileW(Largo(bloccato).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(blocco);
  ASSERT_FALSE(Scansione::ImprontaParziale(bloccato).has_value());
  EXPECT_TRUE(Cerca(docs).empty());

  t.File("Documents/due.bin", contenuto);
  const auto gruppi = Cerca(docs);
  ASSERT_EQ(gruppi.size(), 1u);
  EXPECT_EQ(gruppi[0]->Percorsi, (std::vector<std::string>{t.Sotto("Documents/due.bin"), t.Sotto("Documents/uno.bin")}));
}

TEST(ElencoWin, ListsHiddenAndSystemEntriesAndPathsBeyondMaxPath) {
  prova::CartellaProva t;
  const std::string nascosto = t.File("nascosto.txt", "abc");
  ASSERT_TRUE(::SetFileAttributesW(Largo(nascosto).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  std::string profondo = t.Percorso();
  for (int i = 0; i < 12; ++i) {
    profondo += "\\" + std::string(30, static_cast<char>('a' + i));
    ASSERT_TRUE(::CreateDirectoryW((L"\\\\?\\" + Largo(profondo)).c_str(), nullptr));
  }
  ASSERT_GT(profondo.size(), 300u);
  const std::string lontano = profondo + "\\lontano.txt";
  {
    UnicoHandle h(::CreateFileW((L"\\\\?\\" + Largo(lontano)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(h);
    DWORD scritti = 0;
    ASSERT_TRUE(::WriteFile(h.get(), "12345", 5, &scritti, nullptr));
  }

  Camminata cammino;
  std::vector<std::string> visti;
  for (const VoceFile& f : cammino.File(t.Percorso(), {})) visti.push_back(f.Percorso);
  std::sort(visti.begin(), visti.end());
  EXPECT_EQ(visti, (std::vector<std::string>{lontano, nascosto}));
  EXPECT_EQ(Camminata::Dimensione(t.Percorso(), {}), 8);
  EXPECT_EQ(Scansione::Impronta(lontano), "5994471abb01112afcc18159f6cc74b4f511b99806da59b3caf5a9c173cacfc5");

  // std::filesystem cannot remove what lies beyond MAX_PATH without the prefix.
  for (int i = 0; i < 12; ++i) {
    if (i == 0) ::DeleteFileW((L"\\\\?\\" + Largo(lontano)).c_str());
    ::RemoveDirectoryW((L"\\\\?\\" + Largo(profondo)).c_str());
    profondo.resize(profondo.rfind('\\'));
  }
}

}  // namespace
}  // namespace torvin
