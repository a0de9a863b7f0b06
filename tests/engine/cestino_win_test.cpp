// The Windows mover under wine. Wine's shell sends recycled files to the desktop trash and keeps
// no "$Recycle.Bin", so the snapshot of "$I" records and their restore are tried on a tree laid
// out by the test, and the move through the desktop trash, where each item's entry is found.

#include "engine/cestino.h"
#include "engine/cestino_sistema.h"
#include "engine/cestino_desktop.h"
#include "engine/base/percorsi.h"
#include "engine/base/risorse_win.h"
#include "engine/base/unicode_win.h"
#include "engine/base/wine_win.h"

#include "supporto/cartella_prova.h"
#include "supporto/cestino_prova.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace torvin {
namespace {

using namespace std::string_literals;

// The current user's Recycle Bin folder on drive C:, with entries that a test removes at the end.
class CestinoSuC : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto sid = Cestino::Sistema::Sid();
    ASSERT_TRUE(sid);
    cartella = "C:\\$Recycle.Bin\\" + *sid;
    std::filesystem::create_directories(prova::Fs(cartella));
    std::random_device caso;
    suffisso = std::to_string(caso() % 1000000);
  }
  void TearDown() override {
    std::error_code ec;
    for (const auto& p : creati) std::filesystem::remove_all(prova::Fs(p), ec);
  }
  std::string Entrata(const std::string& nome, const std::string& dati) {
    const std::string p = cartella + "\\" + nome;
    prova::ScriviTutto(p, dati);
    creati.push_back(p);
    return p;
  }

  prova::CartellaProva scratch;
  std::string cartella;
  std::string suffisso;
  std::vector<std::string> creati;
};

TEST_F(CestinoSuC, DriveCIsAmongTheDrives) {
  const auto dischi = Cestino::Dischi();
  EXPECT_NE(std::find(dischi.begin(), dischi.end(), "C:\\"), dischi.end());
}

TEST_F(CestinoSuC, TheSnapshotReadsVersionOneAndTwoRecordsOfTheUser) {
  const std::string uno = Entrata("$IU" + suffisso + ".txt", prova::Scheda(1, u"C:\\dati\\uno.txt"));
  const std::string due = Entrata("$ID" + suffisso + ".txt", prova::Scheda(2, u"C:\\dati\\perché.txt"));
  const std::string rotto = Entrata("$IX" + suffisso + ".txt", "breve");
  std::filesystem::create_directories(prova::Fs(cartella + "\\$IC" + suffisso));
  creati.push_back(cartella + "\\$IC" + suffisso);
  const std::string altrui = "C:\\$Recycle.Bin\\S-1-5-21-9-9-9-9\\$IA" + suffisso + ".txt";
  prova::ScriviTutto(altrui, prova::Scheda(2, u"C:\\altrui.txt"));
  creati.push_back("C:\\$Recycle.Bin\\S-1-5-21-9-9-9-9");

  const Cestino::Istantanea foto = Cestino::Fotografia();
  ASSERT_EQ(foto.count(uno), 1u);
  EXPECT_EQ(foto.at(uno).Origine, "C:\\dati\\uno.txt");
  EXPECT_EQ(foto.at(uno).PercorsoR, cartella + "\\$RU" + suffisso + ".txt");
  // Keys ignore letter case, as Windows paths do.
  ASSERT_EQ(foto.count(MinuscoloInvariante(due)), 1u);
  EXPECT_EQ(foto.at(due).Origine, "C:\\dati\\perché.txt");
  EXPECT_EQ(foto.count(rotto), 0u);
  EXPECT_EQ(foto.count(cartella + "\\$IC" + suffisso), 0u);
  EXPECT_EQ(foto.count(altrui), 0u);
}

TEST_F(CestinoSuC, RestoringAnEntryRecreatesItsFolderAndRemovesItsRecord) {
  const std::string origine = scratch.Sotto("sparita\\a.txt");
  const std::string r = Entrata("$RR" + suffisso + ".txt", "dati");
  const std::string i = Entrata("$IR" + suffisso + ".txt", prova::Scheda(2, Utf16(origine)));
  ASSERT_EQ(Cestino::Fotografia().at(i).PercorsoR, r);

  EXPECT_EQ(Cestino::Ripristina(origine, r), std::nullopt);
  EXPECT_EQ(prova::LeggiTutto(origine), "dati");
  EXPECT_FALSE(prova::Esiste(r));
  EXPECT_FALSE(prova::Esiste(i));
  EXPECT_EQ(Cestino::Fotografia().count(i), 0u);
  EXPECT_EQ(Cestino::Ripristina(origine, r), "non è più nel Cestino (svuotato o già ripristinato)");
}

TEST_F(CestinoSuC, RestoringOverAnOccupiedPlaceLeavesBothFiles) {
  const std::string origine = scratch.File("a.txt", "nuovo");
  const std::string r = Entrata("$RO" + suffisso + ".txt", "vecchio");
  const std::string i = Entrata("$IO" + suffisso + ".txt", prova::Scheda(2, Utf16(origine)));
  EXPECT_EQ(Cestino::Ripristina(origine, r), "il posto di partenza è di nuovo occupato");
  EXPECT_EQ(prova::LeggiTutto(origine), "nuovo");
  EXPECT_EQ(prova::LeggiTutto(r), "vecchio");
  EXPECT_TRUE(prova::Esiste(i));
}

TEST(CestinoWine, MovesReportMovedFailedAndTheTrashEntryOfEachMovedItem) {
  if (!prova::DiscoDiProva::CestinoSicuro()) GTEST_SKIP() << "the desktop trash here is not a scratch one";
  const prova::Turno turno{prova::TurnoCestino};
  prova::CartellaProva c;
  const std::string libero = c.File("libero.txt", "libero");
  const std::string cartella = c.Cartella("cartella");
  c.File("cartella/dentro.txt", "dentro");
  const std::string sparito = c.Sotto("mai-esistito.txt");
  const std::string inUso = c.File("in-uso.txt");
  // Given in another letter case: the record names the file as it is on disk.
  std::string maiuscolo = c.File("minuscolo.txt", "m");
  maiuscolo.replace(maiuscolo.size() - 13, 13, "MINUSCOLO.TXT");

  Cestino::Esito esito;
  {
    prova::FileInUso tenuto(inUso);
    // The file in use goes last: the shell stops at the first item it cannot move.
    esito = Cestino::Sposta({libero, cartella, maiuscolo, sparito, inUso});
  }
  ASSERT_EQ(esito.Spostati.size(), 3u);
  EXPECT_EQ(esito.Spostati[0].Percorso, libero);
  EXPECT_EQ(esito.Spostati[1].Percorso, cartella);
  EXPECT_EQ(esito.Spostati[2].Percorso, maiuscolo);
  const std::string trash = prova::CestinoDesktopDiProva::Cartella();
  for (const auto& s : esito.Spostati) {
    ASSERT_TRUE(s.Cestino) << s.Percorso;
    EXPECT_TRUE(Percorsi::Dentro(*s.Cestino, Percorsi::Unisci(trash, "files"))) << *s.Cestino;
    EXPECT_TRUE(prova::Esiste(Cestino::Desktop::InfoDi(*s.Cestino).value_or("?"))) << *s.Cestino;
  }
  EXPECT_EQ(prova::LeggiTutto(*esito.Spostati[0].Cestino), "libero");
  EXPECT_EQ(prova::LeggiTutto(*esito.Spostati[1].Cestino + "\\dentro.txt"), "dentro");
  EXPECT_EQ(esito.Falliti, std::vector<std::string>{inUso});
  EXPECT_EQ(esito.Assenti, std::vector<std::string>{sparito});
  EXPECT_FALSE(prova::Esiste(libero));
  EXPECT_FALSE(prova::Esiste(cartella));
  EXPECT_TRUE(prova::Esiste(inUso));

  for (const auto& s : esito.Spostati) EXPECT_EQ(Cestino::Ripristina(s.Percorso, s.Cestino), std::nullopt) << s.Percorso;
  EXPECT_EQ(prova::LeggiTutto(libero), "libero");
  EXPECT_EQ(prova::LeggiTutto(c.Sotto("cartella\\dentro.txt")), "dentro");
  EXPECT_EQ(prova::LeggiTutto(c.Sotto("minuscolo.txt")), "m");
}

// Restores the variable as it was when the test began.
class VariabileDiProva {
 public:
  explicit VariabileDiProva(const wchar_t* nome) : nome_(nome), prima_(VariabileAmbiente(nome)) {}
  ~VariabileDiProva() { ::SetEnvironmentVariableW(nome_, prima_.empty() ? nullptr : Largo(prima_).c_str()); }
  VariabileDiProva(const VariabileDiProva&) = delete;
  VariabileDiProva& operator=(const VariabileDiProva&) = delete;

 private:
  const wchar_t* nome_;
  std::string prima_;
};

TEST(CestinoWine, TheTrashIsInXdgDataHomeElseInTheUnixHome) {
  VariabileDiProva xdg(L"XDG_DATA_HOME");
  VariabileDiProva casa(L"HOME");
  const auto windows = [](const std::string& unix) { return Stretto(PercorsoWindows(unix).value_or(L"?")); };

  ::SetEnvironmentVariableW(L"XDG_DATA_HOME", L"/tmp/dati torvin");
  EXPECT_EQ(Cestino::Sistema::CestinoDesktop(), windows("/tmp/dati torvin/Trash"));

  // Wine gives its programs the Unix home only as WINEHOMEDIR, in NT form.
  ::SetEnvironmentVariableW(L"XDG_DATA_HOME", nullptr);
  ::SetEnvironmentVariableW(L"HOME", nullptr);
  std::string nt = VariabileAmbiente(L"WINEHOMEDIR");
  ASSERT_EQ(nt.rfind("\\??\\", 0), 0u) << nt;
  const std::string casaUnix = PercorsoLinux(Largo(nt.substr(4))).value_or("?");
  EXPECT_EQ(Cestino::Sistema::CestinoDesktop(), windows(casaUnix + "/.local/share/Trash"));
  // A relative XDG_DATA_HOME does not count.
  ::SetEnvironmentVariableW(L"XDG_DATA_HOME", L"dati");
  EXPECT_EQ(Cestino::Sistema::CestinoDesktop(), windows(casaUnix + "/.local/share/Trash"));
  ::SetEnvironmentVariableW(L"HOME", L"/home/altra");
  EXPECT_EQ(Cestino::Sistema::CestinoDesktop(), windows("/home/altra/.local/share/Trash"));
}

TEST(CestinoWine, ANameThePlainPathCannotReachIsNeitherGoneNorHandedToTheShell) {
  if (!prova::DiscoDiProva::CestinoSicuro()) GTEST_SKIP() << "the desktop trash here is not a scratch one";
  const prova::Turno turno{prova::TurnoCestino};
  prova::CartellaProva c;
  // Through the plain path Windows trims the final dot and finds nothing: read as "gone", the
  // file would be reported moved while it stays.
  const std::string punto = c.Percorso() + "\\nome.";
  {
    UnicoHandle h(::CreateFileW((L"\\\\?\\" + Largo(punto)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(h);
  }
  ASSERT_EQ(::GetFileAttributesW(Largo(punto).c_str()), INVALID_FILE_ATTRIBUTES);

  const Cestino::Esito esito = Cestino::Sposta({punto});
  EXPECT_TRUE(esito.Spostati.empty());
  EXPECT_TRUE(esito.Assenti.empty());
  EXPECT_EQ(esito.Falliti, std::vector<std::string>{punto});
  EXPECT_NE(::GetFileAttributesW((L"\\\\?\\" + Largo(punto)).c_str()), INVALID_FILE_ATTRIBUTES);
  ::DeleteFileW((L"\\\\?\\" + Largo(punto)).c_str());
}

}  // namespace
}  // namespace torvin
