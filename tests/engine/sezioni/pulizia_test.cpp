/*
 * Tests Pulizia::Scansiona over an in-memory tree of Windows paths. The fixture fills the
 * environment with fixed known folders, a fixed clock and a UTC offset that drops an hour at
 * FineEstate. It clears the settings cache so the default ages hold, and routes the section's
 * listing through AlberoFinto and its developer check through a substring test. Each test adds
 * files with sizes, write times and attributes, scans, and compares one of the five findings by
 * index (0 temp, 1 caches, 2 installers, 3 error reports, 4 system space) as path and size pairs.
 * Progress texts gathered in passi show which steps were announced.
 */
#include "engine/sezioni/pulizia.h"

#include "engine/camminata.h"

#include "engine/base/tempo_file.h"
#include "engine/impostazioni.h"
#include "engine/lingua.h"
#include "supporto/albero_finto.h"
#include "supporto/ambiente_finto.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

constexpr std::int64_t Giorno = 86400;
constexpr std::int64_t KiB = 1024;
// Three days after daylight saving time ended in Rome (2023-10-29 01:00 UTC): a week ago was
// summer time (+2 h), now is winter time (+1 h).
constexpr std::int64_t FineEstate = 1698541200;
// Ora lies after FineEstate, so now is read with offset 3600, while seven days earlier lies before
// it and is read with offset 7200.
constexpr std::int64_t Ora = FineEstate + 3 * Giorno;

// Converts Unix seconds to the 100 ns count from 1601 that the tree stores: scale by 10,000,000,
// then add Dal1601Al1970; for example 1 s becomes 10,000,000 plus the offset.
std::uint64_t FileTime(std::int64_t unixSecondi) {
  return static_cast<std::uint64_t>(unixSecondi * 10'000'000 + Dal1601Al1970);
}

const std::string Temp = "C:\\Users\\u\\AppData\\Local\\Temp";
const std::string Roaming = "C:\\Users\\u\\AppData\\Roaming";
const std::string Locali = "C:\\Users\\u\\AppData\\Local";

class Pulizia : public ::testing::Test {
 protected:
  Pulizia() {
    auto& f = ambiente.finto;
    f.cartelle[CartellaNota::Profilo] = "C:\\Users\\u";
    f.cartelle[CartellaNota::DatiLocali] = Locali;
    f.cartelle[CartellaNota::DatiRoaming] = Roaming;
    f.cartelle[CartellaNota::Temp] = Temp;
    f.cartelle[CartellaNota::Windows] = "C:\\Windows";
    f.oraMs = Ora * 1000;
    // Offset in seconds for a UTC instant: 7200 before FineEstate and 3600 from it on.
    f.scostamento = [](std::int64_t s) -> std::int64_t { return s < FineEstate ? 7200 : 3600; };
    // The settings file cannot be found under these paths: the defaults hold (7 and 60 days).
    Impostazioni::DimenticaCache();
    // The scan lists only what albero holds; a test that swaps trees must reassign Elenco, as the
    // system-space test does.
    sorgenti.Elenco = albero.Funzione();
    sorgenti.Sviluppo = [](const std::string& p) { return p.find("\\Code\\") != std::string::npos; };
  }
  // Cleared again on teardown so that settings read here do not carry into other tests.
  ~Pulizia() override { Impostazioni::DimenticaCache(); }

  std::vector<RitrovamentoPtr> Scansiona() {
    // Each progress text the scan announces is appended to passi, in order.
    return torvin::Pulizia::Scansiona([&](const std::string& t) { passi.push_back(t); }, Annullamento{}, sorgenti);
  }
  // Flattens the entries to path and size pairs so that order and sizes are checked in one
  // comparison.
  static std::vector<std::pair<std::string, std::int64_t>> Voci(const Ritrovamento& r) {
    std::vector<std::pair<std::string, std::int64_t>> voci;
    for (const Voce& v : r.Voci) voci.emplace_back(v.Percorso, v.Peso);
    return voci;
  }

  prova::AmbienteDiProva ambiente;
  prova::AlberoFinto albero;
  torvin::Pulizia::Sorgenti sorgenti;
  std::vector<std::string> passi;
};

TEST_F(Pulizia, FiveFindingsInTheirOrderEvenWhenNothingIsThere) {
  const auto r = Scansiona();
  ASSERT_EQ(r.size(), 5u);
  const std::vector<std::tuple<std::string, std::string, std::string, std::string>> attesi = {
      {"temp-utente", "delete", Lingua::Formatta("rit.temp-utente.d", {"7"}), Lingua::Testo("rit.temp-utente.s")},
      {"cache-app", "delete", Lingua::Formatta("rit.cache-app.d", {"7"}), Lingua::Testo("rit.cache-app.s")},
      {"installer-vecchi", "delete", Lingua::Formatta("rit.installer-vecchi.d", {"60"}),
       "solo quelli in cima a Download: dentro le cartelle estratte si rischia di lasciare un'installazione a metà"},
      {"rapporti-errore", "delete", Lingua::Testo("rit.rapporti-errore.d"), ""},
      {"spazio-sistema", "report", Lingua::Testo("rit.spazio-sistema.d"), Lingua::Testo("rit.spazio-sistema.s")},
  };
  for (std::size_t i = 0; i < attesi.size(); ++i) {
    const auto& [id, modo, nota, suggerimento] = attesi[i];
    SCOPED_TRACE(id);
    EXPECT_EQ(r[i]->Id, id);
    EXPECT_EQ(r[i]->Nome, Lingua::Testo("rit." + id));
    EXPECT_EQ(r[i]->Modo, modo);
    EXPECT_EQ(r[i]->Nota, nota);
    EXPECT_EQ(r[i]->Suggerimento, suggerimento);
    EXPECT_EQ(r[i]->Tipo, "");
    EXPECT_TRUE(r[i]->Voci.empty());
    EXPECT_TRUE(r[i]->Gruppi.empty());
  }
  // No root exists, so no cache search is announced.
  EXPECT_EQ(passi, (std::vector<std::string>{"guardo la cartella temporanea…", "cerco gli installer datati…"}));
}

TEST_F(Pulizia, TemporaryEntriesAreOldByLocalTimeAcrossADaylightChange) {
  // Old means written no later than now minus 7 days, both read as local wall-clock time: a week
  // ago was summer time, so the boundary lies one hour earlier in UTC than a plain 7 days.
  const std::int64_t soglia = Ora - 7 * Giorno - 3600;
  struct Caso {
    const char* nome;
    std::int64_t quando;
    std::int64_t peso;
    std::uint32_t attributi;
  };
  // Only sulla-soglia and vecchio should survive. The next two are newer than the boundary, the
  // empty file has no size, the recall, offline and reparse attributes exclude a file, and futuro
  // is dated after now.
  const Caso casi[] = {
      {"sulla-soglia.tmp", soglia, 300, 0x20},
      {"un-secondo-dopo.tmp", soglia + 1, 300, 0x20},
      {"sette-giorni-utc.tmp", Ora - 7 * Giorno, 300, 0x20},
      {"vecchio.tmp", Ora - 40 * Giorno, 200, 0x20},
      {"vuoto.tmp", Ora - 40 * Giorno, 0, 0x20},
      {"nella-nuvola.tmp", Ora - 40 * Giorno, 900, 0x20 | Elenco::AttributiRichiamo},
      {"offline.tmp", Ora - 40 * Giorno, 900, 0x20 | Elenco::AttributoOffline},
      {"collegamento.tmp", Ora - 40 * Giorno, 900, 0x20 | Elenco::AttributoReparse},
      {"futuro.tmp", Ora + Giorno, 900, 0x20},
  };
  for (const Caso& c : casi) albero.File(Temp + "\\" + c.nome, c.peso, FileTime(c.quando), c.attributi);
  // A file with write time 0 is left out.
  albero.File(Temp + "\\senza-data.tmp", 900, 0);
  // Folders count what is below them; an empty one, a linked one and a denied one count nothing.
  const std::uint64_t vecchia = FileTime(Ora - 30 * Giorno);
  // pieno totals 1000 + 500 = 1500 bytes across its subfolder, which puts it first, since entries
  // are expected largest first.
  albero.File(Temp + "\\pieno\\a", 1000).File(Temp + "\\pieno\\sotto\\b", 500).Scritta(Temp + "\\pieno", vecchia);
  albero.Cartella(Temp + "\\vuota").Scritta(Temp + "\\vuota", vecchia);
  // negata cannot be listed, so it counts nothing and is absent from the expected entries.
  albero.Negata(Temp + "\\negata").Scritta(Temp + "\\negata", vecchia);
  albero.Cartella(Temp + "\\giunzione", Elenco::AttributoReparse).File(Temp + "\\giunzione\\c", 5000);
  albero.Scritta(Temp + "\\giunzione", vecchia);
  const auto r = Scansiona();
  EXPECT_EQ(Voci(*r[0]), (std::vector<std::pair<std::string, std::int64_t>>{
                             {Temp + "\\pieno", 1500}, {Temp + "\\sulla-soglia.tmp", 300}, {Temp + "\\vecchio.tmp", 200}}));
  // Modificato carries the write time back as Unix seconds in a double, here exactly the boundary.
  EXPECT_DOUBLE_EQ(r[0]->Voci[1].Modificato.value(), static_cast<double>(soglia));
}

TEST_F(Pulizia, ProgramCachesTwoLevelsDownOldAndLargeEnoughOutsideOtherFindings) {
  // Ten days old is past the 7-day default, so only the other rules decide below.
  const std::uint64_t vecchia = FileTime(Ora - 10 * Giorno);
  const auto cache = [&](const std::string& cartella, std::int64_t peso, std::uint64_t quando) {
    albero.File(cartella + "\\dati_0", peso).Scritta(cartella, quando);
  };
  cache(Roaming + "\\App\\Cache", 600 * KiB, vecchia);                          // one level down
  cache(Roaming + "\\App\\Profilo\\GPUCache", 700 * KiB, vecchia);              // two levels down
  cache(Roaming + "\\App\\a\\b\\Cache", 900 * KiB, vecchia);                    // three: too deep
  cache(Roaming + "\\Piccola\\Cache", 500 * KiB, vecchia);                       // below the floor
  cache(Roaming + "\\Recente\\Cache", 600 * KiB, FileTime(Ora - Giorno));       // used yesterday
  cache(Roaming + "\\Code\\Cache", 800 * KiB, vecchia);                          // a developer cache
  cache(Roaming + "\\Rimosso\\Cache", 800 * KiB, vecchia);                       // inside a leftover
  cache(Roaming + "\\microsoft\\Cache", 800 * KiB, vecchia);                     // never searched
  cache(Locali + "\\Packages\\X\\Cache", 800 * KiB, vecchia);                    // never searched
  cache(Locali + "\\Gioco\\ShaderCache", 1024 * KiB, vecchia);
  cache(Locali + "\\Gioco\\ShaderCache\\Cache", 600 * KiB, vecchia);              // nested: both listed
  cache(Locali + "\\Gioco\\Dati", 900 * KiB, vecchia);                            // not a cache name
  // A linked application folder and a linked cache folder lead elsewhere: never entered.
  albero.Cartella(Locali + "\\Spostata", Elenco::AttributoReparse);
  cache(Locali + "\\Spostata\\Cache", 800 * KiB, vecchia);
  albero.Cartella(Locali + "\\Altra\\Cache", Elenco::AttributoReparse);
  cache(Locali + "\\Altra\\Cache", 800 * KiB, vecchia);

  // The leftover given is lowercase with a trailing backslash, yet Rimosso\Cache is still
  // excluded, so the check ignores case and the trailing separator.
  sorgenti.Residui = [&](const Annullamento&) {
    passi.push_back("residui");
    return std::vector<std::string>{Roaming + "\\rimosso\\"};
  };
  const auto r = Scansiona();
  const std::string shader = Locali + "\\Gioco\\ShaderCache";
  // ShaderCache counts its nested Cache: 1024 + 600 = 1624 KiB. The nested folder is still listed
  // on its own.
  EXPECT_EQ(Voci(*r[1]), (std::vector<std::pair<std::string, std::int64_t>>{{shader, 1624 * KiB},
                                                                           {Roaming + "\\App\\Profilo\\GPUCache", 700 * KiB},
                                                                           {Roaming + "\\App\\Cache", 600 * KiB},
                                                                           {shader + "\\Cache", 600 * KiB}}));
  EXPECT_DOUBLE_EQ(r[1]->Voci[1].Modificato.value(), static_cast<double>(Ora - 10 * Giorno));
  // The nested cache counts once in the finding's total.
  EXPECT_EQ(r[1]->Totale(), (1624 + 700 + 600) * KiB);
  // The leftover set comes first, and each existing root is announced once.
  EXPECT_EQ(passi, (std::vector<std::string>{"guardo la cartella temporanea…", "residui", "cerco le cache dei programmi…",
                                             "cerco le cache dei programmi…", "cerco gli installer datati…"}));
}

TEST_F(Pulizia, OldInstallersOnlyAtTheTopOfTheDownloadFolders) {
  // Ninety days is past the 60-day installer default.
  const std::uint64_t vecchio = FileTime(Ora - 90 * Giorno);
  const std::string giu = "C:\\Users\\u\\Downloads\\";
  // Only three entries are expected. A file inside a subfolder, .zip, a file below the size floor,
  // a recent one, one with recall attributes and one with no extension are all left out, while the
  // extension match ignores case and the Download folder is searched as well.
  albero.File(giu + "setup.EXE", 1024 * KiB, vecchio)
      .File(giu + "estratto\\setup.exe", 1024 * KiB, vecchio)
      .File(giu + "archivio.zip", 4096 * KiB, vecchio)
      .File(giu + "piccolo.msi", 500 * KiB, vecchio)
      .File(giu + "nuovo.iso", 4096 * KiB, FileTime(Ora - 10 * Giorno))
      .File(giu + "nella-nuvola.msix", 4096 * KiB, vecchio, 0x20 | Elenco::AttributiRichiamo)
      .File(giu + "app.AppxBundle", 2048 * KiB, vecchio)
      .File(giu + "senza-estensione", 2048 * KiB, vecchio)
      .File("C:\\Users\\u\\Download\\disco.img", 3072 * KiB, vecchio);
  const auto r = Scansiona();
  EXPECT_EQ(Voci(*r[2]), (std::vector<std::pair<std::string, std::int64_t>>{
                             {"C:\\Users\\u\\Download\\disco.img", 3072 * KiB},
                             {giu + "app.AppxBundle", 2048 * KiB},
                             {giu + "setup.EXE", 1024 * KiB}}));
}

TEST_F(Pulizia, ErrorReportsOfAnyAgeButNotFromTheFuture) {
  const std::string dump = "C:\\Users\\u\\AppData\\Local\\CrashDumps\\";
  const std::string wer = "C:\\Users\\u\\AppData\\Local\\Microsoft\\Windows\\WER\\";
  // domani.dmp, dated one day less 60 s ahead, is kept, while dopodomani.dmp, two days ahead, is
  // not.
  albero.File(dump + "app.exe.1234.dmp", 4000, FileTime(Ora - 60))
      .File(dump + "domani.dmp", 5000, FileTime(Ora + Giorno - 60))
      .File(dump + "dopodomani.dmp", 5000, FileTime(Ora + 2 * Giorno))
      .File(wer + "ReportArchive\\AppCrash_x\\Report.wer", 7000)
      .Scritta(wer + "ReportArchive", FileTime(Ora - 400 * Giorno));
  const auto r = Scansiona();
  EXPECT_EQ(Voci(*r[3]), (std::vector<std::pair<std::string, std::int64_t>>{
                             {wer + "ReportArchive", 7000}, {dump + "domani.dmp", 5000}, {dump + "app.exe.1234.dmp", 4000}}));
}

TEST_F(Pulizia, SystemSpaceIsReportedAndWhatCannotBeReadIsNamedInTheHint) {
  albero.File("C:\\Windows\\Temp\\a.log", 2048 * KiB);
  // Denied folders add no entry, but they are named in the hint.
  albero.Negata("C:\\Windows\\SoftwareDistribution\\Download");
  // Partly readable and above the floor all the same: listed with what could be read.
  albero.File("C:\\Windows\\SoftwareDistribution\\DeliveryOptimization\\Cache\\x", 600 * KiB)
      .Negata("C:\\Windows\\SoftwareDistribution\\DeliveryOptimization\\State");
  albero.Negata("C:\\Windows.old");
  auto r = Scansiona();
  const Ritrovamento& spazio = *r[4];
  EXPECT_EQ(spazio.Modo, "report");
  EXPECT_EQ(Voci(spazio), (std::vector<std::pair<std::string, std::int64_t>>{
                              {"C:\\Windows\\Temp", 2048 * KiB},
                              {"C:\\Windows\\SoftwareDistribution\\DeliveryOptimization", 600 * KiB}}));
  // System-space entries carry no time.
  EXPECT_EQ(spazio.Voci[0].Modificato, std::nullopt);  // the scan does not say when
  EXPECT_EQ(spazio.Suggerimento,
            "non si legge senza l'amministratore, quindi non è in elenco: aggiornamenti già installati, installazione "
            "precedente di Windows. «Pulizia disco» di Windows la vede");

  // Readable everywhere: small folders add nothing and the hint is the usual one.
  prova::AlberoFinto leggibile;
  // 100 bytes in each place is below the floor, so nothing is listed, and with nothing denied the
  // hint stays the default.
  leggibile.File("C:\\Windows\\Temp\\a.log", 100).File("C:\\Windows.old\\x", 100);
  sorgenti.Elenco = leggibile.Funzione();
  r = Scansiona();
  EXPECT_TRUE(r[4]->Voci.empty());
  EXPECT_EQ(r[4]->Suggerimento, Lingua::Testo("rit.spazio-sistema.s"));
}

// A temporary folder that cannot be walked whole is not offered (no move could take it), and the
// folder that kept it out counts among the section's unreadable ones, so that the user is told why
// space is missing from the list.
TEST_F(Pulizia, AFolderThatCannotBeWalkedWholeIsLeftOutAndCounted) {
  // Both folders are old and hold a file; only chiusa has an unreadable subfolder.
  const std::uint64_t vecchio = FileTime(Ora - 30 * Giorno);
  for (const char* nome : {"\\intera", "\\chiusa"}) {
    albero.Cartella(Temp + nome).Scritta(Temp + nome, vecchio).File(Temp + nome + "\\a.bin", 2 * KiB, vecchio);
  }
  albero.Negata(Temp + "\\chiusa\\privata");
  // The same listing is wrapped in a Camminata; passing it through sorgenti.Cammino makes the scan
  // record its read errors there.
  Camminata cammino(albero.Funzione());
  sorgenti.Cammino = &cammino;
  const auto r = Scansiona();
  EXPECT_EQ(Voci(*r[0]), (std::vector<std::pair<std::string, std::int64_t>>{{Temp + "\\intera", 2 * KiB}}));
  EXPECT_EQ(cammino.Errori(), 1);
  // Peggiori reports the path under the profile as ~ with forward slashes, alongside its error
  // count.
  EXPECT_EQ(cammino.Peggiori(5), (std::vector<std::pair<std::string, int>>{{"~/AppData/Local/Temp/chiusa", 1}}));
}

TEST_F(Pulizia, CancellationStopsTheSection) {
  albero.File(Temp + "\\a.tmp", 10, FileTime(Ora - 30 * Giorno));
  Annullamento flag;
  // The flag is cancelled before the call, so the scan throws ScansioneAnnullata even though there
  // is a file to find.
  flag.Annulla();
  EXPECT_THROW(torvin::Pulizia::Scansiona([](const std::string&) {}, flag, sorgenti), ScansioneAnnullata);
}

TEST(PuliziaTabelle, NamesAndExtensionsMatchIgnoringCase) {
  EXPECT_TRUE(torvin::Pulizia::NomeCache("code cache"));
  EXPECT_TRUE(torvin::Pulizia::NomeCache("SHADERCACHE"));
  // Cache names match whole names only, so "Caches" fails.
  EXPECT_FALSE(torvin::Pulizia::NomeCache("Caches"));
  EXPECT_TRUE(torvin::Pulizia::CartellaEsclusa("windowsapps"));
  EXPECT_FALSE(torvin::Pulizia::CartellaEsclusa("Microsoft Corporation"));
  EXPECT_TRUE(torvin::Pulizia::EstensioneInstaller(".MsixBundle"));
  EXPECT_FALSE(torvin::Pulizia::EstensioneInstaller(".zip"));
  // The installer extension needs its leading dot.
  EXPECT_FALSE(torvin::Pulizia::EstensioneInstaller("exe"));
}

}  // namespace
}  // namespace torvin
