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

// Files are told apart by what they are: a short name or another letter case of one file is that
// file, and where the volume gives no identity its canonical long form says so; two files whose
// names differ only in case (a folder that tells case apart, as wine's on a Linux disk) are two
// copies of a set.
TEST_F(DuplicatiWin, FilesAreToldApartByIdentityNotBySpelling) {
  const std::string docs = t.Cartella("Documents");
  const std::string contenuto = prova::Byte((1 << 20) + 7, 13);
  const std::string lungo = t.File("Documents\\Copia con un nome lungo.bin", contenuto);
  std::wstring corto(MAX_PATH, L'\0');
  corto.resize(::GetShortPathNameW(Largo(lungo).c_str(), corto.data(), MAX_PATH));
  // Before a file of that very name exists, another case reaches the one there is.
  const std::string maiuscolo = t.Sotto("Documents\\COPIA CON UN NOME LUNGO.BIN");
  EXPECT_EQ(Elenco::FormaLunga(maiuscolo), lungo);
  EXPECT_EQ(Elenco::FormaLunga(docs + "\\.\\..\\Documents\\\\Copia con un nome lungo.bin"), lungo);
  std::vector<VoceFile> file(2);
  file[0].Percorso = lungo;
  file[1].Percorso = maiuscolo;
  if (!corto.empty() && Stretto(corto) != lungo) {
    EXPECT_EQ(Elenco::FormaLunga(Stretto(corto)), lungo);
    file.push_back({});
    file.back().Percorso = Stretto(corto);
  }
  for (const bool conIdentita : {true, false}) {
    Scansione::Riconoscimento riconosci;
    if (!conIdentita) riconosci.Identita = [](const std::string&) { return Elenco::Identita{}; };
    const auto tenuti = Scansione::SenzaCollegamenti(file, riconosci);
    ASSERT_EQ(tenuti.size(), 1u) << conIdentita;
    EXPECT_EQ(tenuti[0].Percorso, lungo);
  }
  EXPECT_TRUE(Cerca(docs).empty());

  // A name that differs only in case, made where the system keeps names as given.
  const std::string& altro = maiuscolo;
  {
    UnicoHandle h(::CreateFileW(Largo(altro).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_FLAG_POSIX_SEMANTICS, nullptr));
    if (!h) GTEST_SKIP() << "this system opens every name ignoring case";
    DWORD scritti = 0;
    ASSERT_TRUE(::WriteFile(h.get(), contenuto.data(), static_cast<DWORD>(contenuto.size()), &scritti, nullptr));
  }
  const auto gruppi = Cerca(docs);
  ASSERT_EQ(gruppi.size(), 1u);
  std::vector<std::string> percorsi = gruppi[0]->Percorsi;
  std::sort(percorsi.begin(), percorsi.end());
  EXPECT_EQ(percorsi, (std::vector<std::string>{altro, lungo}));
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
