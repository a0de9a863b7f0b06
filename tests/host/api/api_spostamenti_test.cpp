// Every route that moves copies of identical files checks each copy against what the real
// duplicate scan saw, over real files in both builds: a copy that is now a folder or a link with
// the old time, or one dated at the very start of 1970 and written since, leaves its whole set
// where it is.

#include "supporto/pulizia_prova.h"

#include "engine/lingua.h"
#include "engine/sezioni/duplicati.h"
#include "supporto/byte_prova.h"
#include "supporto/date_prova.h"

#include <filesystem>

namespace torvin {
namespace {

namespace fs = std::filesystem;

class SpostamentiDiCopie : public prova::PuliziaTest {
 protected:
  SpostamentiDiCopie() {
    Motore::Scanners s;
    s["duplicati"] = [this](Motore::Lavoro& lavoro) {
      return std::vector<RitrovamentoPtr>{
          Scansione::Duplicati(lavoro.Cammino, {InProfilo("Documents")}, [](const std::string&) {}, lavoro.Flag)};
    };
    api = std::make_unique<Api>(std::make_unique<Motore>(s));
  }

  // Three copies above the scan's 5 MiB floor, found by the real scan.
  void TreCopie() {
    for (const char* nome : {"a.bin", "b.bin", "c.bin"}) copie.push_back(File(std::string("Documents/") + nome, contenuto));
  }
  std::vector<std::string> Insieme() {
    const RitrovamentoPtr r = api->Coordinatore().TrovaRitrovamento("duplicates");
    return r && r->Gruppi.size() == 1 ? r->Gruppi[0]->Percorsi : std::vector<std::string>{};
  }

  // Every route that would move copies of the set refuses, naming `cambiato` (the first copy):
  // among the changed where it is picked, as the copy to keep where it was to stay, and the other
  // picks as held with it; the other copies keep their bytes.
  void NienteSiMuove(const std::string& cambiato) {
    const std::string motivo = Lingua::Testo("rit.cambiato");
    const Json bc = {"~/Documents/b.bin", "~/Documents/c.bin"}, b1 = {"~/Documents/b.bin"};
    const std::string rifiuto = "409 " + TestoJson(Json{{"err", motivo}, {"cambiati", {cambiato}}, {"trattenuti", b1}});
    const auto trattenuto = [&](const Json& trattenuti, bool saltati) {
      Json corpo{{"err", Lingua::Testo("spost.tenuta_cambiata")}};
      if (saltati) corpo["saltati"] = Json::array();
      corpo["tenuta_cambiata"] = {cambiato};
      corpo["trattenuti"] = trattenuti;
      return "409 " + TestoJson(corpo);
    };
    EXPECT_EQ(Esito(Chiedi("/api/keep", R"({"group":0,"keep":0})")), trattenuto(bc, false));
    EXPECT_EQ(Esito(Chiedi("/api/keep", R"({"group":0,"keep":2})")), rifiuto);
    EXPECT_EQ(Esito(Chiedi("/api/dup_scarta", R"({"id":"duplicates","group":0,"paths":["~/Documents/b.bin"]})")), trattenuto(b1, false));
    EXPECT_EQ(Esito(Chiedi("/api/keep_all")), trattenuto(bc, false));
    EXPECT_EQ(Esito(Chiedi("/api/trash_sel", R"({"sel":[{"id":"duplicates","group":0}]})")), trattenuto(bc, true));
    EXPECT_EQ(Registro::Leggi(), Json::array());
    for (std::size_t i = 1; i < copie.size(); ++i) EXPECT_TRUE(prova::LeggiTutto(copie[i]) == contenuto) << copie[i];
    EXPECT_EQ(Insieme(), copie);
  }

  const std::string contenuto = prova::Byte((5u << 20) + 1, 11);
  std::vector<std::string> copie;
};

TEST_F(SpostamentiDiCopie, ACopyThatBecameAFolderWithItsOldTimeKeepsTheWholeSet) {
  TreCopie();
  Scansiona();
  ASSERT_EQ(Insieme(), copie);
  // The copy to keep is now a folder holding a document, dated as the copy was.
  const std::uint64_t vista = prova::ScritturaDi(copie[0]);
  fs::remove(prova::Fs(copie[0]));
  File("Documents/a.bin/documento.docx", "parole");
  ASSERT_TRUE(prova::Ridata(copie[0], vista));
  NienteSiMuove("~/Documents/a.bin");
}

// On Windows a link to a folder carries the folder attribute too (under wine, where no link can
// be made from a program, tests/host/copie_sostituite.py puts a Unix one there).
TEST_F(SpostamentiDiCopie, ACopyThatBecameALinkToAFolderWithItsOldTimeKeepsTheWholeSet) {
  TreCopie();
  File("altrove/documento.docx", "parole");
  Scansiona();
  ASSERT_EQ(Insieme(), copie);
  const std::uint64_t vista = prova::ScritturaDi(copie[0]);
  fs::remove(prova::Fs(copie[0]));
  std::error_code ec;
  fs::create_directory_symlink(prova::Fs(InProfilo("altrove")), prova::Fs(copie[0]), ec);
  if (ec || !prova::Esiste(copie[0])) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  if (!prova::Ridata(copie[0], vista)) GTEST_SKIP() << "a link's own time cannot be set here";
  NienteSiMuove("~/Documents/a.bin");
  EXPECT_EQ(prova::LeggiTutto(InProfilo("altrove/documento.docx")), "parole");
}

TEST_F(SpostamentiDiCopie, ACopyDatedAtTheStartOf1970IsJudgedByThatTimeLikeAnyOther) {
  TreCopie();
  ASSERT_TRUE(prova::Ridata(copie[0], Dal1601Al1970));
  Scansiona();
  ASSERT_EQ(Insieme(), copie);

  // Other bytes of the same length: the set's last real copies are b and c.
  prova::ScriviTutto(copie[0], prova::Byte(contenuto.size(), 12));
  NienteSiMuove("~/Documents/a.bin");

  // Its bytes back, and its time: as the scan saw it, so keeping it moves the others.
  prova::ScriviTutto(copie[0], contenuto);
  ASSERT_TRUE(prova::Ridata(copie[0], Dal1601Al1970));
  EXPECT_EQ(Esito(Chiedi("/api/keep", R"({"group":0,"keep":0})")), R"(200 {"ok":2,"failed":0})");
  EXPECT_TRUE(prova::Esiste(copie[0]));
  EXPECT_FALSE(prova::Esiste(copie[1]));
}

}  // namespace
}  // namespace torvin
