// A self-test killed right after an area changed the machine, or between two steps of one (a
// child process killed at that moment), and the next start putting everything back; a run refused
// while another one lives; a record's entries that cannot be acted on reported once and dropped.

#include "engine/base/ambiente.h"
#include "engine/base/file.h"
#include "engine/base/json.h"
#include "engine/base/percorsi.h"
#include "engine/base/sostituibile.h"
#include "engine/cestino.h"
#include "engine/lingua.h"
#include "engine/registro.h"
#include "selfcheck/aree.h"
#include "selfcheck/collaudo.h"
#include "selfcheck/ripristino.h"
#include "supporto/cestino_prova.h"
#include "supporto/inamovibile_posix.h"
#include "supporto/registro_finto.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace torvin {
namespace {

using namespace prova;

const std::string Cabinet = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\CabinetState";

// Kills its own process the moment the named change has been made.
class SostaMortale final : public Collaudo::Sosta {
 public:
  explicit SostaMortale(std::string cosa) : cosa_(std::move(cosa)) {}
  void DopoIlCambio(const std::string& cosa) const override {
    if (cosa == cosa_) std::raise(SIGKILL);
  }

 private:
  std::string cosa_;
};

// Public: the table of cases below reaches the machine through it.
class CollaudoUcciso : public ::testing::Test {
 public:
  CollaudoUcciso() {
    Lingua::DimenticaCorrente();
    ambiente.finto.cartelle[CartellaNota::DatiLocali] = scratch.Cartella("Local");
    ambiente.finto.cartelle[CartellaNota::Temp] = scratch.Cartella("temp");
    // On the stand-in's drive, so that the Recycle Bin area recycles for real.
    ambiente.finto.cartelle[CartellaNota::Profilo] = registro.macchina.Cartella("Users/ann");
    ambiente.finto.cartelle[CartellaNota::Sistema] = "C:\\Windows\\System32";
    ambiente.finto.locale = "it-IT";
    File::CreaCartelle(Registro::CartellaDati());
  }
  ~CollaudoUcciso() override { Lingua::DimenticaCorrente(); }

  std::string Rapporto() const { return scratch.Sotto("collaudo.txt"); }
  std::string Canale() const { return Percorsi::Unisci(Registro::CartellaDati(), "aggiornamenti-url.txt"); }
  std::string Npm() const { return registro.macchina.Sotto("Users/ann/.npm"); }

  // Everything a run can leave besides what a test put there: run folders in the temporary
  // folder, the area folders in the profile, entries in the Recycle Bin and the desktop trash, the
  // record and its swap file.
  std::string Resti() const {
    std::string resti;
    for (const std::string& nome : File::NomiInCartella(scratch.Sotto("temp"))) resti += "temp/" + nome + " ";
    for (const std::string& nome : File::NomiInCartella(registro.macchina.Sotto("Users/ann"))) resti += "~/" + nome + " ";
    resti += "cestino " + std::to_string(Cestino::Fotografia().size() + Cestino::FotografiaDesktop().size());
    for (const std::string& f : {Collaudo::FileDiRipristino(), Collaudo::FileDiRipristino() + ".nuovo"}) {
      if (Esiste(f)) resti += " " + std::string(Percorsi::Nome(f));
    }
    return resti;
  }

  // The area runs in a child process that dies at the moment; the parent sees what it left.
  // "cestino-rimesso" is a restore's own moment: the entry back, its record not yet removed.
  void UccisoDopo(const std::string& cosa, const std::function<void()>& area) {
    EXPECT_EXIT(
        {
          const SostaMortale sosta(cosa);
          const Collaudo::SostaSostituita sostituita(sosta);
          Cestino::Osservatore restauro;
          if (cosa == "cestino-rimesso") restauro.Rimesso = [](const std::string&) { std::raise(SIGKILL); };
          const Sostituzione<Cestino::Osservatore> osservato(restauro);
          Collaudo::EseguiAree(Rapporto(), {{"area", [&](const std::string&) { area(); }}});
          std::exit(0);
        },
        ::testing::KilledBySignal(SIGKILL), "");
  }

  CartellaProva scratch;
  RegistroFinto registro;
  AmbienteDiProva ambiente;
};

// What each case looks at, as a text that differs whenever anything differs.
struct Caso {
  const char* nome;
  const char* cosa;
  std::function<void()> area;
  std::function<void(CollaudoUcciso&)> prima;
  std::function<std::string(CollaudoUcciso&)> stato;
};

std::string FileOAssente(const std::string& percorso) { return File::Leggi(percorso).value_or("<assente>"); }

TEST_F(CollaudoUcciso, TheNextStartPutsBackWhatEachAreaLeftWhenKilled) {
  const auto dato = [](CollaudoUcciso& t, const std::string& chiave, const std::string& nome) {
    return TestoJson(t.registro.Dato("HKCU", chiave, nome));
  };
  const Caso casi[] = {
      {"override file that was not there", "canale", [] { Collaudo::CanaleFinto(0); }, [](CollaudoUcciso&) {},
       [](CollaudoUcciso& t) { return FileOAssente(t.Canale()); }},
      {"override file of the user's", "canale", [] { Collaudo::CanaleFinto(0); },
       [](CollaudoUcciso& t) { File::Scrivi(t.Canale(), "https://mirror.example/version.json\r\n"); },
       [](CollaudoUcciso& t) { return FileOAssente(t.Canale()); }},
      {"no language chosen (area 26)", "lingua", [] { Collaudo::Lingua(); }, [](CollaudoUcciso&) {},
       [](CollaudoUcciso&) { return FileOAssente(Lingua::PercorsoFile()); }},
      {"a chosen language (area 26)", "lingua", [] { Collaudo::Lingua(); },
       [](CollaudoUcciso&) { File::Scrivi(Lingua::PercorsoFile(), "\xEF\xBB\xBFit \r\n"); },
       [](CollaudoUcciso&) { return FileOAssente(Lingua::PercorsoFile()); }},
      {"no npm cache", "npm", [] { Collaudo::Sviluppo(); }, [](CollaudoUcciso&) {},
       [](CollaudoUcciso& t) { return std::string(Esiste(t.Npm()) ? "npm" : "-"); }},
      {"an npm cache of the user's", "npm", [] { Collaudo::Sviluppo(); },
       [](CollaudoUcciso& t) { t.registro.macchina.File("Users/ann/.npm/_cacache/index-v5/00", "indice"); },
       [](CollaudoUcciso& t) {
         return std::to_string(File::NomiInCartella(t.Npm() + "/_cacache").size()) +
                FileOAssente(t.Npm() + "/_cacache/index-v5/00");
       }},
      {"the startup entry", "avvio", [] { Collaudo::Avvio(); }, [](CollaudoUcciso&) {},
       [&](CollaudoUcciso& t) {
         return dato(t, ChiaveRun, "TorvinCollaudoAvvio") + dato(t, ApprovatoRun, "TorvinCollaudoAvvio");
       }},
      {"a tweak never set", "regolazione", [] { Collaudo::Regolazioni(); }, [](CollaudoUcciso&) {},
       [&](CollaudoUcciso& t) { return dato(t, Cabinet, "FullPath"); }},
      {"a tweak set on", "regolazione", [] { Collaudo::Regolazioni(); },
       [](CollaudoUcciso& t) { t.registro.Valore("HKCU", Cabinet, "FullPath", 4, "01000000"); },
       [&](CollaudoUcciso& t) { return dato(t, Cabinet, "FullPath"); }},
  };
  for (const Caso& k : casi) {
    SCOPED_TRACE(k.nome);
    k.prima(*this);
    const std::string prima = k.stato(*this);
    UccisoDopo(k.cosa, k.area);
    EXPECT_NE(k.stato(*this), prima) << "the kill left nothing to put back";
    EXPECT_TRUE(File::EsisteFile(Collaudo::FileDiRipristino()));

    Collaudo::RimettiRimasti();
    EXPECT_EQ(k.stato(*this), prima);
    EXPECT_FALSE(File::EsisteFile(Collaudo::FileDiRipristino()));

    // Back to an untouched machine for the next case.
    File::Elimina(Canale());
    File::Elimina(Lingua::PercorsoFile());
    File::CancellaAlbero(Npm());
    std::remove(registro.macchina.Sotto("registro.json").c_str());
  }
}

TEST_F(CollaudoUcciso, ARunThatEndsNormallyLeavesNoRecordAndStoresTheTweakExplicitly) {
  Collaudo::EseguiAree(Rapporto(), {{"regolazioni", [](const std::string&) { Collaudo::Regolazioni(); }},
                                    {"aggiornamenti", [](const std::string&) { Collaudo::CanaleFinto(0); }}});
  EXPECT_EQ(File::NomiInCartella(Registro::CartellaDati()), std::vector<std::string>{}) << FileOAssente(Rapporto());
  EXPECT_EQ(registro.Dato("HKCU", Cabinet, "FullPath")["dati"], "00000000");
}

TEST_F(CollaudoUcciso, WhileARunLivesASecondIsRefusedAndAStartPutsNothingBack) {
  const std::string indirizzo = "http://127.0.0.1:8749/version.json";
  File::Scrivi(Canale(), indirizzo);
  File::Scrivi(Collaudo::FileDiRipristino(), R"({"voci":[{"cosa":"canale","prima":null}]})");
  {
    const Collaudo::Blocco vivo = Collaudo::Blocco::Prendi();
    ASSERT_TRUE(vivo);
    Collaudo::RimettiRimasti();
    EXPECT_EQ(File::Leggi(Canale()), indirizzo);

    bool eseguita = false;
    EXPECT_EQ(Collaudo::EseguiAree(Rapporto(), {{"area", [&](const std::string&) { eseguita = true; }}}), 1);
    EXPECT_FALSE(eseguita);
    EXPECT_EQ(File::Leggi(Rapporto()),
              "\xEF\xBB\xBF  NO   collaudo rifiutato\r\n"
              "un altro collaudo e' in corso su questo computer: questo non parte, aspetta che finisca quello\r\n"
              "\r\nRISULTATO: 0 passati, 1 falliti\r\n");
    EXPECT_EQ(File::Leggi(Canale()), indirizzo);
  }
  Collaudo::RimettiRimasti();
  EXPECT_FALSE(File::EsisteFile(Canale()));
  EXPECT_FALSE(File::EsisteFile(Collaudo::FileDiRipristino()));
}

// The moments between two steps of a change: a folder made and not yet marked, the test file in
// the Recycle Bin, the test file back and its Recycle Bin record not yet removed, a record written
// beside the old one and not yet swapped in. The next start, plain or a self-test, leaves nothing
// behind, and that self-test fails nothing and says what it took that no run would have told.
TEST_F(CollaudoUcciso, KilledBetweenTwoStepsTheNextStartLeavesNothing) {
  const std::string sola = "       (scheda del Cestino rimasta senza il suo file da un collaudo interrotto, tolta: ";
  const struct {
    const char* nome;
    const char* momento;
    std::function<void()> area;
    bool desktop;  // wine's Recycle Bin
    std::string detto = {};  // in the report of the self-test after
  } casi[] = {
      {"run folder not yet marked", "prova-vuota", [] {}, false},
      {"record not yet swapped in", "nuovo", [] {}, false},
      {"npm folder not yet marked", "npm-vuota", [] { Collaudo::Sviluppo(); }, false},
      {"npm cache folder made aside, not yet marked", "npm-posa", [] { Collaudo::Sviluppo(); }, false},
      {"npm cache folder moved aside, not yet removed", "da-togliere", [] { Collaudo::Sviluppo(); }, false},
      {"Recycle Bin folder not yet marked", "cestino-vuota", [] { Collaudo::Cestino(); }, false},
      {"test file in the Recycle Bin", "cestino", [] { Collaudo::Cestino(); }, false},
      {"test file in the desktop trash", "cestino", [] { Collaudo::Cestino(); }, true},
      {"test file back, its record not yet removed", "cestino-rimesso", [] { Collaudo::Cestino(); }, false, sola},
      {"test file back, its desktop trash record not yet removed", "cestino-rimesso", [] { Collaudo::Cestino(); }, true, sola},
  };
  const std::string prima = Resti();
  for (const auto& k : casi) {
    for (const bool collaudo : {false, true}) {
      SCOPED_TRACE(std::string(k.nome) + (collaudo ? ", then a self-test" : ", then a plain start"));
      std::optional<CestinoDesktopDiProva> desktop;
      if (k.desktop) desktop.emplace(scratch.Sotto("dati"));
      UccisoDopo(k.momento, k.area);
      EXPECT_NE(Resti(), prima) << "the kill left nothing to clear";
      if (collaudo) {
        Collaudo::EseguiAree(Rapporto(), {{"area", [&](const std::string&) { k.area(); }}});
        const std::string rapporto = FileOAssente(Rapporto());
        EXPECT_EQ(rapporto.find("  NO   "), std::string::npos) << rapporto;
        EXPECT_NE(rapporto.find(k.detto), std::string::npos) << rapporto;
      } else {
        Collaudo::RimettiRimasti();
      }
      EXPECT_EQ(Resti(), prima);
    }
  }
}

// A record is a file anyone can write: an entry alone never removes the user's own folders of
// the names the area makes, even empty ones; only the area's, which carry its mark.
TEST_F(CollaudoUcciso, AForgedNpmEntryLeavesTheUsersOwnFoldersAlone) {
  const std::string aParte = registro.macchina.Sotto("Users/ann/torvin-collaudo-0badc0de");
  const struct {
    const char* record;
    bool cache;  // the user has an empty "_cacache" too
  } casi[] = {
      {R"({"voci":[{"cosa":"npm","npm":false,"cache":false}]})", true},
      {R"({"voci":[{"cosa":"npm","npm":false,"cache":false}]})", false},
      {R"({"voci":[{"cosa":"npm","npm":false,"cache":false,"posa":"torvin-collaudo-0badc0de"}]})", true},
  };
  for (const auto& k : casi) {
    SCOPED_TRACE(std::string(k.record) + (k.cache ? " with _cacache" : ""));
    ASSERT_TRUE(File::CreaCartelle(k.cache ? Npm() + "/_cacache" : Npm()));
    // A folder of the user's at the name the entry gives for its folder aside.
    registro.macchina.File("Users/ann/torvin-collaudo-0badc0de/mio.txt", "mio");
    File::Scrivi(Collaudo::FileDiRipristino(), k.record);
    Collaudo::RimettiRimasti();
    EXPECT_TRUE(File::EsisteCartella(Npm()));
    EXPECT_EQ(File::EsisteCartella(Npm() + "/_cacache"), k.cache);
    EXPECT_EQ(File::Leggi(aParte + "/mio.txt"), "mio");
    EXPECT_FALSE(File::EsisteFile(Collaudo::FileDiRipristino()));
    File::CancellaAlbero(Npm());
    File::CancellaAlbero(aParte);
  }
}

// The keys a round makes where none was (the startup round's on/off record, the tweak's key) go
// with the last value it takes away, at the end of a run and by the playback after a kill; a key
// that was there before, or that holds something of the user's by then, stays. The tweak's key
// keeps the tweak's former value at a run's end, stored, and so stays with it.
TEST_F(CollaudoUcciso, KeysARoundMadeGoWithItsValuesAndOthersStay) {
  const std::string explorer = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer";
  const std::string approvato = explorer + "\\StartupApproved";
  const std::string disinstalla = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  const auto run = [](CollaudoUcciso& t) { t.registro.Valore("HKCU", ChiaveRun, "Altro", 1, "C:\\altro.exe"); };
  const auto niente = [](CollaudoUcciso&) {};
  bool scritto = false;  // the user's value below
  const struct {
    const char* nome;
    const char* cosa;  // the moment of the kill; none: the run goes to its end
    std::function<void()> area;
    std::function<void(CollaudoUcciso&)> prima;
    std::function<void(CollaudoUcciso&)> frattanto;  // between the kill and the next start
    const char* chiavi;  // afterwards: Run, Explorer, StartupApproved, StartupApproved\Run, CabinetState
  } casi[] = {
      {"startup round to its end", nullptr, [] { Collaudo::Avvio(); }, run, niente, "10000"},
      {"startup round where no Run key is", nullptr, [] { Collaudo::Avvio(); }, niente, niente, "00000"},
      {"startup round killed", "avvio", [] { Collaudo::Avvio(); }, run, niente, "10000"},
      {"startup round with the user's own on/off record", nullptr, [] { Collaudo::Avvio(); },
       [&](CollaudoUcciso& t) {
         run(t);
         t.registro.Valore("HKCU", ApprovatoRun, "Altro", 3, "02");
       },
       niente, "11110"},
      {"startup round killed, the user writing in a key it made", "avvio", [] { Collaudo::Avvio(); }, run,
       [&](CollaudoUcciso& t) {
         t.registro.Valore("HKCU", approvato, "Mio", 1, "mio");
         scritto = true;
       },
       "11100"},
      {"tweak never set, killed", "regolazione", [] { Collaudo::Regolazioni(); }, run, niente, "10000"},
      {"tweak never set, to its end", nullptr, [] { Collaudo::Regolazioni(); }, run, niente, "11001"},
  };
  for (const auto& k : casi) {
    SCOPED_TRACE(k.nome);
    std::remove(registro.macchina.Sotto("registro.json").c_str());
    scritto = false;
    k.prima(*this);
    // An empty key of the user's, which no record may name.
    registro.ChiaveVuota("HKCU", disinstalla + "\\Vuota");
    if (k.cosa) {
      UccisoDopo(k.cosa, k.area);
      k.frattanto(*this);
      Collaudo::RimettiRimasti();
    } else {
      Collaudo::EseguiAree(Rapporto(), {{"area", [&](const std::string&) { k.area(); }}});
    }
    std::string chiavi;
    for (const std::string& c : {ChiaveRun, explorer, approvato, ApprovatoRun, Cabinet}) chiavi += registro.Chiave("HKCU", c) ? "1" : "0";
    EXPECT_EQ(chiavi, k.chiavi);
    EXPECT_EQ(registro.Dato("HKCU", ChiaveRun, "TorvinCollaudoAvvio"), nullptr);
    EXPECT_EQ(registro.Dato("HKCU", ApprovatoRun, "TorvinCollaudoAvvio"), nullptr);
    EXPECT_TRUE(registro.Chiave("HKCU", disinstalla + "\\Vuota"));
    EXPECT_EQ(registro.Dato("HKCU", approvato, "Mio") != nullptr, scritto);
    EXPECT_FALSE(File::EsisteFile(Collaudo::FileDiRipristino()));
  }
}

// A Recycle Bin record of the area's own move whose item has left goes at the next start, and the
// self-test says so; one the area did not note, one that names another file and one whose item is
// still there stay.
TEST_F(CollaudoUcciso, OnlyTheAreasOwnRecordsWithoutTheirItemGo) {
  CestinoUtenteDiProva cestino;
  const std::string profilo = Ambiente::Attuale().Cartella(CartellaNota::Profilo);
  const std::string prova = Percorsi::Unisci(Percorsi::Unisci(profilo, "torvin-collaudo-cestino"), "da-cestinare.txt");
  const std::string nostra = cestino.Entrata("nostra", prova);
  const std::string altra = cestino.Entrata("altra", Percorsi::Unisci(profilo, "da-cestinare.txt"));
  const std::string nonNotata = cestino.Entrata("non-notata", prova);
  const std::string presente = cestino.Entrata("presente", prova, "mio");
  for (const std::string& r : {nostra, altra, nonNotata}) std::filesystem::remove(r);

  File::Scrivi(Collaudo::FileDiRipristino(), TestoJson(Json{{"voci", {Json{{"cosa", "cestino"}, {"nel_cestino", {nostra, altra}}}}}}));
  Collaudo::EseguiAree(Rapporto(), {});
  const std::string rapporto = FileOAssente(Rapporto());
  EXPECT_EQ(rapporto.find("  NO   "), std::string::npos) << rapporto;
  EXPECT_NE(rapporto.find("       (scheda del Cestino rimasta senza il suo file da un collaudo interrotto, tolta: " +
                          CestinoUtenteDiProva::I(nostra) + ")\r\n"),
            std::string::npos)
      << rapporto;
  EXPECT_FALSE(Esiste(CestinoUtenteDiProva::I(nostra)));
  EXPECT_TRUE(Esiste(CestinoUtenteDiProva::I(altra)));
  EXPECT_TRUE(Esiste(CestinoUtenteDiProva::I(nonNotata)));
  EXPECT_FALSE(File::EsisteFile(Collaudo::FileDiRipristino()));

  File::Scrivi(Collaudo::FileDiRipristino(), TestoJson(Json{{"voci", {Json{{"cosa", "cestino"}, {"nel_cestino", {presente}}}}}}));
  Collaudo::RimettiRimasti();
  EXPECT_EQ(File::Leggi(presente), "mio");
  EXPECT_TRUE(Esiste(CestinoUtenteDiProva::I(presente)));
  EXPECT_FALSE(File::EsisteFile(Collaudo::FileDiRipristino()));
}

// Copies of one entry are put back once, as the first says: it holds the state from before any
// run. A record that names more things than a run records is set aside, and the self-test says so.
TEST_F(CollaudoUcciso, EntriesNamingOneThingArePutBackOnceAndTooManyThingsAreSetAside) {
  Json voci = Json::array();
  voci.push_back(Json{{"cosa", "canale"}, {"prima", nullptr}});
  for (int i = 0; i < 999; ++i) voci.push_back(Json{{"cosa", "canale"}, {"prima", "aHR0cDovL2FsdHJvLmV4YW1wbGUv"}});
  EXPECT_EQ(Collaudo::Unite(voci.get<std::vector<Json>>()).size(), 1u);
  File::Scrivi(Canale(), "https://mirror.example/version.json");
  File::Scrivi(Collaudo::FileDiRipristino(), TestoJson(Json{{"voci", voci}}));
  Collaudo::RimettiRimasti();
  EXPECT_FALSE(File::EsisteFile(Canale())) << "the first entry says there was no override";
  EXPECT_FALSE(File::EsisteFile(Collaudo::FileDiRipristino()));

  // One that cannot be put back yet (the firewall, without administrator rights) stays as one.
  const Json firewall{{"cosa", "firewall"}};
  File::Scrivi(Collaudo::FileDiRipristino(), TestoJson(Json{{"voci", std::vector<Json>(1000, firewall)}}));
  Collaudo::RimettiRimasti();
  EXPECT_EQ(File::Leggi(Collaudo::FileDiRipristino()), TestoJson(Json{{"voci", Json::array({firewall})}}));
  File::Elimina(Collaudo::FileDiRipristino());
  Collaudo::RimettiRimastiSottoBlocco();

  // Run folders are things of their own, one per name; the kinds one each.
  const std::vector<Json> misti = {
      Json{{"cosa", "prova"}, {"nome", "torvin-collaudo-00000001"}}, Json{{"cosa", "lingua"}, {"prima", nullptr}},
      Json{{"cosa", "prova"}, {"nome", "torvin-collaudo-00000002"}}, Json{{"cosa", "prova"}, {"nome", "torvin-collaudo-00000001"}},
      Json{{"cosa", "lingua"}, {"prima", "aXQ="}}, Json(7), Json(7), Json("canale")};
  const std::vector<Json> uniti = Collaudo::Unite(misti);
  EXPECT_EQ(TestoJson(Json(uniti)), TestoJson(Json{misti[0], misti[1], misti[2], misti[5], misti[7]}));

  // One run folder of ours among more than a run records: nothing is played back.
  const std::string nostra = scratch.Sotto("temp/torvin-collaudo-00000000");
  ASSERT_TRUE(Collaudo::CreaCartellaNostra(nostra, ""));
  Collaudo::LasciaCartella(nostra);
  Json troppe = Json::array();
  for (std::size_t i = 0; i <= Collaudo::VociMassime; ++i) {
    char nome[32];
    std::snprintf(nome, sizeof nome, "torvin-collaudo-%08zx", i);
    troppe.push_back(Json{{"cosa", "prova"}, {"nome", nome}});
  }
  const std::string record = TestoJson(Json{{"voci", troppe}});
  // Set aside whole beside it, as one too large is: what is there, and nothing more.
  const auto aParte = [] {
    std::vector<std::string> nomi;
    for (const std::string& n : File::NomiInCartella(Registro::CartellaDati())) {
      if (n.starts_with("collaudo-ripristino.json.troppo-grande-")) nomi.push_back(Percorsi::Unisci(Registro::CartellaDati(), n));
    }
    return nomi;
  };
  File::Scrivi(Collaudo::FileDiRipristino(), record);
  Collaudo::RimettiRimasti();
  EXPECT_TRUE(File::EsisteCartella(nostra));
  EXPECT_FALSE(File::EsisteFile(Collaudo::FileDiRipristino()));
  ASSERT_EQ(aParte().size(), 1u);
  EXPECT_EQ(File::Leggi(aParte()[0]), record);
  File::Elimina(aParte()[0]);
  // A self-test says so, once.
  File::Scrivi(Collaudo::FileDiRipristino(), record);
  Collaudo::EseguiAree(Rapporto(), {});
  const std::string rapporto = FileOAssente(Rapporto());
  EXPECT_NE(rapporto.find("  NO   collaudo: voce di ripristino scartata\r\n"), std::string::npos) << rapporto;
  EXPECT_NE(rapporto.find("nomina 65 cose, piu' delle 64 che un collaudo registra"), std::string::npos) << rapporto;
  for (const std::string& f : aParte()) File::Elimina(f);
}

// A file another program holds open in the run folder as the run ends (natively: one that cannot
// be removed): the folder keeps its mark and its entry, the report says so, and a later start
// removes it once it can.
TEST_F(CollaudoUcciso, ARunFolderThatCannotBeRemovedYetStaysRecordedAndGoesLater) {
  std::unique_ptr<Inamovibile> fermo;
  std::string cartella;
  Collaudo::EseguiAree(Rapporto(), {{"area", [&](const std::string& c) {
                                       cartella = c;
                                       Collaudo::ScriviDiProva(c + "/tenuto.txt", "t");
                                       fermo = std::make_unique<Inamovibile>(c + "/tenuto.txt");
                                     }}});
  if (!*fermo) GTEST_SKIP() << fermo->Perche();
  const std::string rapporto = FileOAssente(Rapporto());
  EXPECT_EQ(rapporto.find("  NO   "), std::string::npos) << rapporto;
  EXPECT_NE(rapporto.find("       (cartella di prova non ancora tolta, la toglie un prossimo avvio: "), std::string::npos)
      << rapporto;
  EXPECT_TRUE(Esiste(cartella + "/.torvin-collaudo"));
  EXPECT_NE(FileOAssente(Collaudo::FileDiRipristino()).find(std::string(Percorsi::Nome(cartella))), std::string::npos);

  Collaudo::RimettiRimasti();  // still held: it stays, and so does its entry
  EXPECT_TRUE(Esiste(cartella + "/.torvin-collaudo"));
  EXPECT_TRUE(File::EsisteFile(Collaudo::FileDiRipristino()));
  // A self-test meanwhile says what it could not put back yet, and fails nothing.
  Collaudo::EseguiAree(Rapporto(), {});
  const std::string secondo = FileOAssente(Rapporto());
  EXPECT_EQ(secondo.find("  NO   "), std::string::npos) << secondo;
  EXPECT_NE(secondo.find("da rimettere a posto a un prossimo avvio: "), std::string::npos) << secondo;

  fermo.reset();
  Collaudo::RimettiRimasti();
  EXPECT_FALSE(Esiste(cartella));
  EXPECT_FALSE(File::EsisteFile(Collaudo::FileDiRipristino()));
}

// What a record names is outside input: an entry the program cannot act on is reported by the
// next self-test and dropped, never kept and written back for good; one that cannot be put back
// yet (the firewall, without administrator rights) stays for a later start.
TEST_F(CollaudoUcciso, AnEntryThatCannotBeActedOnIsReportedOnceAndDropped) {
  const std::string suo = "https://mirror.example/version.json";
  const struct {
    const char* record;
    const char* riportato;  // in the report of the self-test that finds it
    bool resta;             // kept for a later start
  } casi[] = {
      {"non e' json", "il file di ripristino non si legge", false},
      {R"({"voci":{"cosa":"canale","prima":null}})", "il file di ripristino non si legge", false},
      {R"({"voci":[{"cosa":"canale"}]})", R"({"cosa":"canale"}: manca "prima")", false},
      {R"({"voci":[{"cosa":"canale","prima":"non-e-base64!"}]})", "non e' null ne' base64", false},
      {R"({"voci":[{"cosa":"lingua","prima":12}]})", "non e' null ne' base64", false},
      {R"({"voci":[{"cosa":"npm","npm":"no","cache":false}]})", R"("npm" non e' vero o falso)", false},
      {R"({"voci":[{"cosa":"regolazione","prima":{"tipo":"4","dati":"AQAAAA=="}}]})", "non e' un tipo", false},
      {R"({"voci":[{"cosa":"prova","nome":"../Users"}]})", "non e' quello di una cartella del collaudo", false},
      {R"({"voci":[{"cosa":"avvio","chiavi_nuove":["SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"]}]})",
       "nomina una chiave che il collaudo non scrive", false},
      {R"({"voci":[{"cosa":"regolazione","prima":null,"chiavi_nuove":"SOFTWARE"}]})", "non e' un elenco di chiavi del collaudo", false},
      {R"({"voci":[{"cosa":"cestino","nel_cestino":["a","b","c"]}]})", "non e' un elenco di al piu' due percorsi", false},
      {R"({"voci":[{"cosa":"sconosciuta"}, 7, "canale"]})", R"({"cosa":"sconosciuta"}: "cosa" sconosciuta)", false},
      {R"({"voci":[{"cosa":"firewall"}]})", nullptr, true},
  };
  for (const auto& k : casi) {
    SCOPED_TRACE(k.record);
    File::Scrivi(Canale(), suo);
    registro.macchina.File("Users/ann/.npm/_cacache/index-v5/00", "indice");
    registro.Valore("HKCU", Cabinet, "FullPath", 4, "01000000");
    File::Scrivi(Collaudo::FileDiRipristino(), k.record);
    Collaudo::EseguiAree(Rapporto(), {});
    const std::string rapporto = FileOAssente(Rapporto());
    const std::string riga = "  NO   collaudo: voce di ripristino scartata\r\n";
    if (k.riportato) {
      EXPECT_NE(rapporto.find(riga), std::string::npos) << rapporto;
      EXPECT_NE(rapporto.find(k.riportato), std::string::npos) << rapporto;
    }
    EXPECT_EQ(File::Leggi(Canale()), suo);
    EXPECT_TRUE(Esiste(Npm() + "/_cacache/index-v5/00"));
    EXPECT_EQ(registro.Dato("HKCU", Cabinet, "FullPath")["dati"], "01000000");
    EXPECT_EQ(File::EsisteFile(Collaudo::FileDiRipristino()), k.resta);
    // Once: the next self-test finds nothing more to report.
    Collaudo::EseguiAree(Rapporto(), {});
    EXPECT_EQ(FileOAssente(Rapporto()).find(riga), std::string::npos);
    std::remove(registro.macchina.Sotto("registro.json").c_str());
  }
  // The entries kept for a later start would otherwise follow this process into other tests.
  File::Elimina(Collaudo::FileDiRipristino());
  Collaudo::RimettiRimastiSottoBlocco();
}

TEST_F(CollaudoUcciso, ATweakStoredAsExpandableTextComesBackWithItsTypeAndTextAfterAKill) {
  // It reads as on through its variable; the record must keep the variable, not what it stood for.
  ::setenv("TORVIN_UNO", "1", 1);
  registro.Valore("HKCU", Cabinet, "FullPath", 2, "%TORVIN_UNO%");
  const std::string prima = TestoJson(registro.Dato("HKCU", Cabinet, "FullPath"));
  UccisoDopo("regolazione", [] { Collaudo::Regolazioni(); });
  EXPECT_EQ(registro.Dato("HKCU", Cabinet, "FullPath")["tipo"], 4);
  Collaudo::RimettiRimasti();
  EXPECT_EQ(TestoJson(registro.Dato("HKCU", Cabinet, "FullPath")), prima);
  EXPECT_FALSE(File::EsisteFile(Collaudo::FileDiRipristino()));
  ::unsetenv("TORVIN_UNO");
}

TEST_F(CollaudoUcciso, ATweakRecordPutsBackItsExactTypeAndBytesAndAnEarlierOneAsItSays) {
  const struct {
    const char* record;
    Json dato;  // FullPath afterwards
  } casi[] = {
      // "%X%" as UTF-16LE with its NUL.
      {R"({"voci":[{"cosa":"regolazione","prima":{"tipo":2,"esatti":"JQBYACUAAAA="}}]})",
       Json{{"nome", "FullPath"}, {"tipo", 2}, {"dati", "%X%"}}},
      {R"({"voci":[{"cosa":"regolazione","prima":{"tipo":4,"esatti":"AQAAAA=="}}]})",
       Json{{"nome", "FullPath"}, {"tipo", 4}, {"dati", "01000000"}}},
      // Written before the exact bytes were kept: a text as UTF-8.
      {R"({"voci":[{"cosa":"regolazione","prima":{"tipo":1,"dati":"MQ=="}}]})",
       Json{{"nome", "FullPath"}, {"tipo", 1}, {"dati", "1"}}},
      {R"({"voci":[{"cosa":"regolazione","prima":null}]})", nullptr},
  };
  for (const auto& k : casi) {
    SCOPED_TRACE(k.record);
    registro.Valore("HKCU", Cabinet, "FullPath", 4, "00000000");
    File::Scrivi(Collaudo::FileDiRipristino(), k.record);
    Collaudo::RimettiRimasti();
    EXPECT_EQ(TestoJson(registro.Dato("HKCU", Cabinet, "FullPath")), TestoJson(k.dato));
    EXPECT_FALSE(File::EsisteFile(Collaudo::FileDiRipristino()));
    std::remove(registro.macchina.Sotto("registro.json").c_str());
  }
  // Bytes that are not base64 are never written.
  registro.Valore("HKCU", Cabinet, "FullPath", 4, "00000000");
  File::Scrivi(Collaudo::FileDiRipristino(), R"({"voci":[{"cosa":"regolazione","prima":{"tipo":2,"esatti":"non!"}}]})");
  Collaudo::RimettiRimasti();
  EXPECT_EQ(registro.Dato("HKCU", Cabinet, "FullPath")["dati"], "00000000");
  File::Elimina(Collaudo::FileDiRipristino());
  Collaudo::RimettiRimastiSottoBlocco();
}

}  // namespace
}  // namespace torvin
