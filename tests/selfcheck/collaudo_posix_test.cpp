// The self-test next to real links: one standing where a file or folder of the self-test should
// be is refused and reported, never followed nor deleted through; a data folder that is a link is
// refused while the process has administrator rights.

#include "selfcheck/collaudo.h"

#include "engine/base/diritti.h"
#include "engine/base/file.h"
#include "engine/lingua.h"
#include "engine/registro.h"
#include "selfcheck/aree.h"
#include "selfcheck/ripristino.h"
#include "supporto/ambiente_finto.h"
#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace torvin {
namespace {

namespace fs = std::filesystem;

// Reports whatever the test sets in `amministratore`; the fixture installs it, so each test picks
// the rights the code under test sees.
class DirittiFinti final : public Diritti {
 public:
  bool amministratore = false;
  bool Amministratore() const override { return amministratore; }
};

// Sets up the user's own file and folder that links will point to, with the self-test's folders
// under the scratch root.
class CollaudoCollegamenti : public ::testing::Test {
 protected:
  CollaudoCollegamenti() {
    Lingua::DimenticaCorrente();
    ambiente.finto.cartelle[CartellaNota::Temp] = radice.Cartella("temp");
    ambiente.finto.cartelle[CartellaNota::Profilo] = radice.Cartella("profilo");
    ambiente.finto.cartelle[CartellaNota::DatiLocali] = radice.Cartella("Local");
    // What the links point to: the user's own things, which must come out as they went in.
    radice.File("utente/file.txt", "non toccare");
    // The mark makes the target folder look like one of the self-test's own, so only the refusal
    // of the link itself keeps it from being swept.
    radice.File("utente/cartella/.torvin-collaudo", "");
    radice.File("utente/cartella/importante.txt", "non toccare");
  }
  ~CollaudoCollegamenti() override { Lingua::DimenticaCorrente(); }

  // Builds a snapshot of every path under utente with its contents, or "<cartella>" when it cannot
  // be read as a file. Equal snapshots before and after show nothing was changed through a link.
  std::string Utente() const {
    std::string stato;
    for (const auto& voce : fs::recursive_directory_iterator(radice.Sotto("utente"))) {
      stato += voce.path().string() + "=" + prova::LeggiTutto(voce.path().string()).value_or("<cartella>") + "\n";
    }
    return stato;
  }
  std::string Esegui(const std::function<void()>& area) {
    Collaudo::EseguiAree(rapporto, {{"area", [&](const std::string&) { area(); }}});
    return File::Leggi(rapporto).value_or("");
  }

  prova::CartellaProva radice;
  prova::AmbienteDiProva ambiente;
  DirittiFinti diritti;
  // Declared after `diritti`, so it is built after the fake it installs and destroyed before it.
  DirittiSostituiti sostituiti{diritti};
  std::string rapporto = radice.Sotto("collaudo.txt");
};

TEST_F(CollaudoCollegamenti, ALinkWhereOneOfOursShouldBeIsReportedAndWhatItPointsToStays) {
  const std::string dati = radice.Sotto("Local/TorvinLustrex");
  const auto nulla = [] {};
  // Cases with an empty area are met before any area runs, or while the runner sweeps a leftover
  // run-folder name; the others are met inside the area that uses that path.
  const struct {
    const char* dove;
    bool cartella;  // the link points to the user's folder, else to the user's file
    std::function<void()> area;
    const char* riga;  // the report's line that names it
  } casi[] = {
      {"Local/TorvinLustrex/collaudo-in-corso", false, nulla, "  NO   collaudo rifiutato\r\n"},
      {"Local/TorvinLustrex/collaudo-ripristino.json", false, nulla, "  NO   collaudo rifiutato\r\n"},
      {"Local/TorvinLustrex/collaudo-ripristino.json.nuovo", false, nulla, "  NO   collaudo rifiutato\r\n"},
      {"Local/TorvinLustrex/lingua.txt", false, [] { Collaudo::Lingua(); }, "  NO   collaudo interrotto\r\n"},
      {"Local/TorvinLustrex/aggiornamenti-url.txt", false, [] { Collaudo::CanaleFinto(0); },
       "  NO   collaudo interrotto\r\n"},
      {"profilo/.npm", true, [] { Collaudo::Sviluppo(); }, "  NO   sviluppo: prova interrotta\r\n"},
      {"profilo/.npm/_cacache/torvin-collaudo", true, [] { Collaudo::Sviluppo(); },
       "  NO   collaudo: collegamento al posto di una cartella del collaudo\r\n"},
      {"profilo/torvin-collaudo-cestino", true, [] { Collaudo::Cestino(); },
       "  NO   collaudo: collegamento al posto di una cartella del collaudo\r\n"},
      {"temp/torvin-collaudo-0badc0de", true, nulla,
       "  NO   collaudo: collegamento al posto di una cartella del collaudo\r\n"},
  };
  const std::string prima = Utente();
  for (const auto& k : casi) {
    SCOPED_TRACE(k.dove);
    const std::string qui = radice.Sotto(k.dove);
    fs::create_directories(fs::path(qui).parent_path());
    // A file link or a folder link, chosen by `cartella`, placed where the self-test expects its
    // own entry.
    fs::create_symlink(radice.Sotto(k.cartella ? "utente/cartella" : "utente/file.txt"), qui);
    const std::string testo = Esegui(k.area);
    EXPECT_NE(testo.find(k.riga), std::string::npos) << testo;
    // Every refusal names the link's full path followed by ": c'è un collegamento".
    EXPECT_NE(testo.find(qui + ": c'è un collegamento"), std::string::npos) << testo;
    EXPECT_TRUE(fs::is_symlink(qui));
    EXPECT_EQ(Utente(), prima);
    // A plain start leaves it too.
    Collaudo::RimettiRimasti();
    EXPECT_TRUE(fs::is_symlink(qui));
    EXPECT_EQ(Utente(), prima);
    // Removes the link, not its target, plus `.npm` and the data folder, so the next case starts
    // from nothing.
    fs::remove(qui);
    fs::remove_all(radice.Sotto("profilo/.npm"));
    fs::remove_all(dati);
  }
}

// A data folder that is a link is refused before any area runs, but only while administrator
// rights are reported.
TEST_F(CollaudoCollegamenti, ADataFolderThatIsALinkIsRefusedOnlyToAnAdministrator) {
  const std::string dati = radice.Sotto("Local/TorvinLustrex");
  fs::create_directory_symlink(radice.Sotto("utente/cartella"), dati);
  diritti.amministratore = true;
  const std::string prima = Utente();
  bool eseguita = false;
  Collaudo::EseguiAree(rapporto, {{"area", [&](const std::string&) { eseguita = true; }}});
  const std::string testo = File::Leggi(rapporto).value_or("");
  // A starts-with check: the report must open with the refusal line for that path.
  EXPECT_EQ(testo.rfind("\xEF\xBB\xBF  NO   collaudo rifiutato\r\n" + dati + ": c'è un collegamento", 0), 0u) << testo;
  EXPECT_FALSE(eseguita);
  // Nothing else of the program's goes there either.
  EXPECT_FALSE(Lingua::Imposta("en") && File::EsisteFile(dati + "/lingua.txt"));
  EXPECT_FALSE(Registro::PreparaCartellaDati());
  EXPECT_EQ(Utente(), prima);

  // Without administrator rights the same link is accepted, the area runs, and the data folder can
  // be prepared.
  diritti.amministratore = false;
  EXPECT_EQ(Collaudo::EseguiAree(rapporto, {{"area", [&](const std::string&) { eseguita = true; }}}), 0);
  EXPECT_TRUE(eseguita);
  EXPECT_TRUE(Registro::PreparaCartellaDati());
}

TEST_F(CollaudoCollegamenti, ALinkInsideAMarkedFolderGoesAndItsTargetStays) {
  const std::string vecchia = radice.Sotto("temp/torvin-collaudo-0badc0de");
  // The folder is created and marked, so the sweep treats it as a leftover of a killed run.
  ASSERT_TRUE(Collaudo::CreaCartellaNostra(vecchia, ""));
  fs::create_directory_symlink(radice.Sotto("utente/cartella"), vecchia + "/collegamento");
  fs::create_symlink(radice.Sotto("utente/file.txt"), vecchia + "/file-collegato");
  const std::string prima = Utente();
  Collaudo::EseguiAree(rapporto, {});
  // `symlink_status` checks that nothing at all remains at that path, not even a link, while the
  // targets of the links inside are left unchanged.
  EXPECT_FALSE(fs::exists(fs::symlink_status(vecchia)));
  EXPECT_EQ(Utente(), prima);
}

}  // namespace
}  // namespace torvin
