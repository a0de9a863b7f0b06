/*
 * Tests the Percorsi path helpers on drive, UNC and POSIX forms. Madre gives the parent, keeps a
 * root's separator, and returns empty at a root or for a bare name. NomeSenzaEstensione drops only
 * the last extension of the final component. SenzaSeparatoriFinali trims trailing separators but
 * leaves a root whole. Dentro holds only for a path strictly below a folder at a whole-component
 * boundary, compared without regard to case.
 */
#include "engine/base/percorsi.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

TEST(Percorsi, ParentKeepsTheDriveRootSeparator) {
  struct Caso {
    const char* percorso;
    const char* madre;
  };
  // "C:\a\b\" ignores its trailing separator and gives "C:\a". The UNC root "\\srv\share\" has no
  // parent, just like "C:\".
  const Caso casi[] = {
      {"C:\\a\\b", "C:\\a"}, {"C:\\a", "C:\\"},   {"C:\\", ""},         {"C:\\a\\b\\", "C:\\a"},
      {"\\\\srv\\share\\x", "\\\\srv\\share\\"}, {"\\\\srv\\share\\", ""}, {"/home/u", "/home"},
      {"/home", "/"},        {"nome", ""},
  };
  for (const auto& c : casi) EXPECT_EQ(Percorsi::Madre(c.percorso), c.madre) << c.percorso;
  EXPECT_EQ(Percorsi::Nome("C:\\a\\b.txt"), "b.txt");
  // Unisci adds no second separator after a root that already ends in one.
  EXPECT_EQ(Percorsi::Unisci("C:\\", "x"), "C:\\x");
  EXPECT_EQ(Percorsi::Unisci("C:\\a", "x"), "C:\\a\\x");
}

TEST(Percorsi, ANameWithoutItsExtension) {
  struct Caso {
    const char* percorso;
    const char* nome;
  };
  // Only the last dot of the final component counts: "a.b.exe" keeps "a.b", a leading dot as in
  // ".profile" is no extension, and the dot in the folder "a.d" is ignored.
  const Caso casi[] = {
      {"C:\\Windows\\notepad.exe", "notepad"}, {"svchost.exe", "svchost"}, {"a.b.exe", "a.b"},
      {"C:\\x\\System", "System"},           {".profile", ".profile"},  {"C:\\a.d\\nome", "nome"},
      {"", ""},
  };
  for (const auto& c : casi) EXPECT_EQ(Percorsi::NomeSenzaEstensione(c.percorso), c.nome) << c.percorso;
}

TEST(Percorsi, TrailingSeparatorsGoExceptARoots) {
  struct Caso {
    const char* percorso;
    const char* senza;
  };
  // Runs of separators go too, but "C:\\\\" collapses only to its root "C:\", never below it.
  const Caso casi[] = {
      {"C:\\a\\", "C:\\a"},
      {"C:\\a\\\\", "C:\\a"},
      {"C:\\", "C:\\"},
      {"C:\\\\", "C:\\"},
      {"/", "/"},
      {"/home/", "/home"},
      {"\\\\srv\\share\\", "\\\\srv\\share\\"},
      {"\\\\srv\\share\\a\\", "\\\\srv\\share\\a"},
      {"nome", "nome"},
  };
  for (const auto& c : casi) EXPECT_EQ(Percorsi::SenzaSeparatoriFinali(c.percorso), c.senza) << c.percorso;
}

TEST(Percorsi, InsideMeansBelowAWholeComponentIgnoringCase) {
  struct Caso {
    const char* percorso;
    const char* cartella;
    bool dentro;
  };
  // "Annabella" is not inside "Anna" because the match must end at a separator. A folder is not
  // inside itself, and an empty folder contains nothing.
  const Caso casi[] = {
      {"C:\\Users\\Anna\\a", "c:\\users\\anna", true},
      {"C:\\Users\\Anna", "C:\\Users\\Anna", false},
      {"C:\\Users\\Annabella", "C:\\Users\\Anna", false},
      {"D:\\x", "D:\\", true},
      {"D:\\", "D:\\", false},
      {"C:\\a", "", false},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(Percorsi::Dentro(c.percorso, c.cartella), c.dentro) << c.percorso << " in " << c.cartella;
  }
}

}  // namespace
}  // namespace torvin
