/*
 * Tests the JSON state document the coordinator builds for the page, using scanners given as
 * lambdas keyed by section id. Each test starts a scan, waits for the worker to finish, and then
 * reads StatoJson, which takes a function listing the pages. The document is cached and is rebuilt
 * only after Cambiato or CambiatoLingua moves its version. The checks fix the key order and value
 * formats of sections, findings, items and groups, the 300-item limit, the shortening of profile
 * paths to ~, the headline total that counts each file once, and the queued state while a scan
 * runs.
 */
#include "engine/lingua.h"
#include "engine/motore.h"
#include "supporto/cancello.h"
#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace torvin {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t MiB = 1048576;
constexpr std::int64_t GiB = 1073741824;

// Returns the keys in the order items() yields them, so the tests fix the document's key order as
// well as which keys exist.
std::vector<std::string> Chiavi(const Json& oggetto) {
  std::vector<std::string> chiavi;
  for (const auto& [k, v] : oggetto.items()) chiavi.push_back(k);
  return chiavi;
}

// Returns a reference into stato, which must outlive it; throws when no section has the id, so a
// missing section fails the test.
const Json& Sezione(const Json& stato, const std::string& id) {
  for (const auto& s : stato["sections"]) {
    if (s["id"] == id) return s;
  }
  throw std::runtime_error("no section " + id);
}

// Waits up to 2000 × 5 ms, about 10 seconds; the ASSERT only ends this helper, so callers go on
// after a timeout with the failure recorded.
void AttendiFine(const Motore& m) {
  for (int i = 0; i < 2000 && m.Occupato(); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_FALSE(m.Occupato());
}

// Builds a shared group with the given copies and the size of one copy.
GruppoPtr NuovoGruppo(std::vector<std::string> percorsi, std::int64_t peso) {
  auto g = std::make_shared<Gruppo>();
  g->Percorsi = std::move(percorsi);
  g->Peso = peso;
  return g;
}

class StatoTest : public ::testing::Test {
 protected:
  // The profile folder is what paths are shortened against, C:\Users\Ann becoming ~; the Italian
  // language gives the section names the tests expect.
  StatoTest() {
    dati.ambiente.finto.cartelle[CartellaNota::Profilo] = "C:\\Users\\Ann";
    Lingua::Imposta("it");
  }
  // Forgets the current language so the choice made here does not carry into other tests.
  ~StatoTest() override { Lingua::DimenticaCorrente(); }

  // Runs one scan of `sezione` with the given scanners and waits for its end.
  static void Scansiona(Motore& m, const std::string& sezione) {
    ASSERT_TRUE(m.AvviaScansione(sezione));
    AttendiFine(m);
  }

  prova::DatiDiProva dati;
  // The page list the document must carry unchanged under "pagine".
  const Json pagine = Json::parse(R"([{"id":"mappa","nome":"Mappa Disco","gruppo":"Spazio da liberare"}])");
  const std::function<Json()> lePagine = [this] { return pagine; };
};

TEST_F(StatoTest, BeforeAnyScan) {
  // With no scanners at all, the document is built from the section list alone.
  Motore m(Motore::Scanners{});
  const Json stato = m.StatoJson(lePagine);
  EXPECT_EQ(Chiavi(stato), (std::vector<std::string>{"sections", "busy", "ver", "pagine", "sistema", "lingua", "lingue",
                                                     "total_unique", "total_unique_h"}));
  EXPECT_EQ(stato["total_unique"], 0);
  EXPECT_EQ(stato["total_unique_h"], "0 B");
  EXPECT_EQ(stato["busy"], false);
  EXPECT_EQ(stato["ver"], 1);
  EXPECT_EQ(stato["pagine"], pagine);
  EXPECT_EQ(stato["sistema"], "windows");
  EXPECT_EQ(stato["lingua"], "it");
  EXPECT_EQ(TestoJson(stato["lingue"]), R"([{"codice":"it","nome":"Italiano"},{"codice":"en","nome":"English"}])");

  // There are seven sections, in ElencoSezioni order, each with the same thirteen keys; only avvio
  // adds its count.
  ASSERT_EQ(stato["sections"].size(), 7u);
  std::size_t i = 0;
  for (const auto& meta : Motore::ElencoSezioni()) {
    const Json& s = stato["sections"][i++];
    std::vector<std::string> attese = {"id",     "name",       "desc",      "scanning", "scanned", "queued",
                                       "status", "denied",     "denied_top", "last_scan", "total",  "total_h",
                                       "findings"};
    if (meta.Id == "avvio") attese.push_back("avvio_n");
    EXPECT_EQ(Chiavi(s), attese) << meta.Id;
    EXPECT_EQ(s["id"], meta.Id);
    EXPECT_EQ(s["name"], meta.Nome);
    EXPECT_EQ(s["desc"], meta.Desc);
  }
  // The whole of one section, as the page reads it.
  EXPECT_EQ(TestoJson(Sezione(stato, "avvio")),
            R"({"id":"avvio","name":"App di avvio","desc":")" + Lingua::Testo("sez.avvio.d") +
                R"(","scanning":false,"scanned":false,"queued":false,"status":"","denied":0,"denied_top":[],)"
                R"("last_scan":0,"total":0,"total_h":"0 B","findings":[],"avvio_n":0})");
}

TEST_F(StatoTest, FindingsItemsAndTheirLimit) {
  Motore::Scanners s;
  s["pulizia"] = [](Motore::Lavoro& l) {
    // Three denied paths: the two in one folder merge into one entry with n 2, listed first, and
    // paths under the profile are written with ~ and forward slashes.
    l.Cammino.Errore("C:\\Users\\Ann\\AppData\\Local\\Bloccata\\a");
    l.Cammino.Errore("C:\\Users\\Ann\\AppData\\Local\\Bloccata\\b");
    l.Cammino.Errore("D:\\x\\y");
    auto temp = std::make_shared<Ritrovamento>("temp-utente", "File temporanei", "delete", "nota");
    temp->Suggerimento = "suggerimento";
    // 301 items sized 1000 down to 700; the finding keeps count 301 but lists only the first 300,
    // in the order given.
    for (int i = 0; i < 301; ++i) {
      temp->Voci.push_back({"C:\\Users\\Ann\\AppData\\Local\\Temp\\f" + std::to_string(i), 1000 - i, 1689415200.25});
    }
    // A zero time and one beyond the year 9999 both come out as "-" rather than a date.
    temp->Voci[1].Modificato = 0;
    temp->Voci[2].Modificato = 253402300800.0 * 2;  // a stray file time past the year 9999
    auto rapporto = std::make_shared<Ritrovamento>("large-old", "File non utilizzati", "report", "");
    rapporto->Voci.push_back({"D:\\film.mkv", 5 * GiB, 1.5});
    return std::vector<RitrovamentoPtr>{temp, rapporto};
  };
  Motore m(s);
  Scansiona(m, "pulizia");
  const Json stato = m.StatoJson(lePagine);
  const Json& pulizia = Sezione(stato, "pulizia");
  EXPECT_EQ(pulizia["scanned"], true);
  EXPECT_EQ(pulizia["last_scan"], 1700000000.0);
  EXPECT_EQ(TestoJson(pulizia["denied_top"]),
            R"([{"cartella":"~/AppData/Local/Bloccata","n":2},{"cartella":"D:/x","n":1}])");
  EXPECT_EQ(pulizia["denied"], 3);
  // Only "delete" findings count towards the section.
  const std::int64_t totale = 301 * 1000 - 300 * 301 / 2;
  EXPECT_EQ(pulizia["total"], totale);
  EXPECT_EQ(pulizia["total_h"], "249.9 KiB");
  // The program and startup counts appear only on their own sections.
  EXPECT_FALSE(pulizia.contains("apps_n"));
  EXPECT_FALSE(pulizia.contains("avvio_n"));

  ASSERT_EQ(pulizia["findings"].size(), 2u);
  const Json& temp = pulizia["findings"][0];
  EXPECT_EQ(Chiavi(temp), (std::vector<std::string>{"id", "name", "mode", "note", "hint", "unmeasured", "total",
                                                     "total_h", "count", "kind", "items"}));
  EXPECT_EQ(temp["count"], 301);
  ASSERT_EQ(temp["items"].size(), 300u);
  EXPECT_EQ(temp["items"][299]["path"], "~/AppData/Local/Temp/f299");
  // A finding with no kind set writes null, not an empty string.
  EXPECT_TRUE(temp["kind"].is_null());
  EXPECT_EQ(TestoJson(temp["items"][0]),
            R"({"path":"~/AppData/Local/Temp/f0","size":1000,"size_h":"1000 B","when":"2023-07-15 10:00","mtime":1689415200.25})");
  EXPECT_EQ(temp["items"][1]["when"], "-");
  EXPECT_EQ(temp["items"][2]["when"], "-");
  const Json& rapporto = pulizia["findings"][1];
  std::string atteso =
      R"({"id":"large-old","name":"File non utilizzati","mode":"report","note":"","hint":"","unmeasured":false,)"
      R"("total":5368709120,"total_h":"5.0 GiB","count":1,"kind":null,"items":[)"
      R"({"path":"D:/film.mkv","size":5368709120,"size_h":"5.0 GiB","when":"1970-01-01 00:00","mtime":1.5}]})";
  EXPECT_EQ(TestoJson(rapporto), atteso);
  // The finding serialized on its own, found by id among the live results, matches its part of the
  // document.
  EXPECT_EQ(TestoJson(Motore::RitrovamentoJson(*m.TrovaRitrovamento("large-old"))), atteso);
  // A negative size passes through unchanged, and a zero time gives "-".
  EXPECT_EQ(TestoJson(Motore::VoceJson({"C:\\Users\\Ann\\x", -1, 0})),
            R"({"path":"~/x","size":-1,"size_h":"-1 B","when":"-","mtime":0})");
}

TEST_F(StatoTest, GroupsOfIdenticalFilesProgramsAndStartupEntries) {
  Motore::Scanners s;
  s["duplicati"] = [](Motore::Lavoro&) {
    auto r = std::make_shared<Ritrovamento>("duplicates", "File duplicati", "delete", "");
    r->Gruppi = {NuovoGruppo({"C:\\Users\\Ann\\a.iso", "C:\\Users\\Ann\\b.iso", "E:\\c.iso"}, MiB)};
    // The second copy has no time and shows "-"; each copy keeps its own date.
    r->Gruppi[0]->Viste = {{"C:\\Users\\Ann\\a.iso", MiB, 1689415200.25}, {"C:\\Users\\Ann\\b.iso", MiB},
                           {"E:\\c.iso", MiB, 1.5}};
    return std::vector<RitrovamentoPtr>{r};
  };
  s["applicazioni"] = [](Motore::Lavoro&) {
    auto r = std::make_shared<Ritrovamento>("apps", "Programmi installati", "report", "");
    r->Tipo = "apps";
    // Two programs that declare the same folder.
    for (const char* nome : {"Uno", "Due"}) {
      auto g = NuovoGruppo({"C:\\Program Files\\Comune"}, GiB);
      g->Nome = nome;
      g->Dettagli = "1.0 · Editore";
      g->Icona = "C:\\Program Files\\Comune\\uno.exe";
      g->Via = "disinstallatore";
      g->Pesi = {"1.0 GiB"};
      // The uninstall command and target are for the routes only and must not reach the page, as
      // the last check of this test shows.
      g->Disinstallazione = "uninst.exe /S";
      g->Bersaglio = "uninst.exe /S";
      r->Gruppi.push_back(g);
    }
    return std::vector<RitrovamentoPtr>{r};
  };
  s["avvio"] = [](Motore::Lavoro&) {
    auto utente = std::make_shared<Ritrovamento>("startup-user", "Avvio utente", "report", "");
    utente->Tipo = "avvio";
    utente->Gruppi = {NuovoGruppo({"C:\\a.exe"}, 0), NuovoGruppo({"C:\\b.exe"}, 0)};
    // Only the first user entry is switched off and carries a key and a value name.
    utente->Gruppi[0]->Spento = true;
    utente->Gruppi[0]->ChiaveAvvio = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    utente->Gruppi[0]->NomeValore = "A";
    auto sistema = std::make_shared<Ritrovamento>("startup-system", "Avvio sistema", "report", "");
    sistema->Tipo = "avvio-sys";
    sistema->Gruppi = {NuovoGruppo({"C:\\c.exe"}, 0)};
    sistema->Gruppi[0]->Admin = true;
    return std::vector<RitrovamentoPtr>{utente, sistema};
  };
  Motore m(s);
  Scansiona(m, "all");
  const Json stato = m.StatoJson(lePagine);

  const Json& dup = Sezione(stato, "duplicati")["findings"][0];
  EXPECT_EQ(Chiavi(dup), (std::vector<std::string>{"id", "name", "mode", "note", "hint", "unmeasured", "total",
                                                    "total_h", "count", "kind", "items", "groups"}));
  EXPECT_EQ(TestoJson(dup["groups"]),
            R"([{"size":1048576,"size_h":"1.0 MiB","waste":2097152,"waste_h":"2.0 MiB",)"
            R"("paths":["~/a.iso","~/b.iso","E:/c.iso"],"whens":["2023-07-15 10:00","-","1970-01-01 00:00"]}])");
  // The total is size × (copies − 1) = 1 MiB × 2, and count is the two spare copies.
  EXPECT_EQ(dup["total"], 2 * MiB);
  EXPECT_EQ(dup["count"], 2);

  const Json& app = Sezione(stato, "applicazioni");
  EXPECT_EQ(app["apps_n"], 2);
  EXPECT_EQ(app["apps_h"], "2.0 GiB");  // the shared folder once per program
  EXPECT_EQ(app["findings"][0]["total_h"], "1.0 GiB");
  EXPECT_EQ(app["total"], 0);  // a report finding
  EXPECT_EQ(Chiavi(app).back(), "apps_h");
  // The icon path keeps its backslashes, while paths are written with forward slashes.
  EXPECT_EQ(TestoJson(app["findings"][0]["groups"][0]),
            R"({"name":"Uno","bundle":"1.0 · Editore","size":1073741824,"size_h":"1.0 GiB","n":1,)"
            R"("icon_src":"C:\\Program Files\\Comune\\uno.exe","url":"","via":"disinstallatore","spento":false,)"
            R"("admin":false,"pesi":["1.0 GiB"],"deboli":[],"paths":["C:/Program Files/Comune"],)"
            R"("installato":0,"silenziosa":false})");

  const Json& avvio = Sezione(stato, "avvio");
  // Counts the groups of both startup findings: two user entries and one system entry.
  EXPECT_EQ(avvio["avvio_n"], 3);
  EXPECT_FALSE(avvio.contains("apps_n"));
  EXPECT_EQ(avvio["findings"][0]["kind"], "avvio");
  EXPECT_EQ(avvio["findings"][0]["groups"][0]["spento"], true);
  EXPECT_EQ(avvio["findings"][1]["groups"][0]["admin"], true);
  // A startup entry's key and value name, for the page to send back with its place; only where
  // the group has them.
  const Json& voce = avvio["findings"][0]["groups"][0];
  EXPECT_EQ(Chiavi(voce).back(), "nome_valore");
  EXPECT_EQ(voce["chiave"], "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
  EXPECT_EQ(voce["nome_valore"], "A");
  EXPECT_FALSE(avvio["findings"][1]["groups"][0].contains("chiave"));
  // What only the routes use never reaches the page.
  EXPECT_EQ(TestoJson(stato).find("uninst.exe"), std::string::npos);
}

// An old installer that is also the spare copy of a set counts once in the headline, while each
// section keeps its own total; so do one file under two spellings and a copy inside a counted folder.
TEST_F(StatoTest, TheDistinctTotalCountsEachFileOnce) {
  // One identity given to two items marks them as the same file under two names.
  const Elenco::Identita iso{7, {0x1234, 0}};
  Motore::Scanners s;
  s["pulizia"] = [&](Motore::Lavoro&) {
    auto installer = std::make_shared<Ritrovamento>("installer-vecchi", "Installer", "delete", "");
    installer->Voci = {{"C:\\Users\\Ann\\Downloads\\setup.exe", 40 * MiB, 1.0},
                       {"C:\\Users\\Ann\\Downloads\\vecchio.iso", 100 * MiB, 1.0, Genere::File, iso}};
    auto temp = std::make_shared<Ritrovamento>("temp-utente", "Temporanei", "delete", "");
    temp->Voci = {{"C:\\Users\\Ann\\AppData\\Local\\Temp\\pacchetto\\", 10 * MiB, 1.0, Genere::Cartella},
                  // The same file as the image, reached by its short name.
                  {"C:\\Users\\Ann\\DOWNLO~1\\VECCHI~1.ISO", 100 * MiB, 1.0, Genere::File, iso},
                  // A name that sorts between the folder and what is inside it.
                  {"C:\\Users\\Ann\\AppData\\Local\\Temp\\pacchetto 2", 1 * MiB, 1.0}};
    return std::vector<RitrovamentoPtr>{installer, temp};
  };
  s["duplicati"] = [](Motore::Lavoro&) {
    auto r = std::make_shared<Ritrovamento>("duplicates", "Duplicati", "delete", "");
    // The lower-case copy with forward slashes is the same path as the installer's setup.exe, so
    // the headline counts it once.
    r->Gruppi = {NuovoGruppo({"C:\\Users\\Ann\\Documents\\setup.exe", "c:/users/ann/downloads/SETUP.EXE"}, 40 * MiB),
                 NuovoGruppo({"C:\\Users\\Ann\\a.jpg", "C:\\Users\\Ann\\AppData\\Local\\Temp\\pacchetto\\a.jpg"}, 2 * MiB),
                 NuovoGruppo({"C:\\Users\\Ann\\x.bin", "C:\\Users\\Ann\\y.bin", "C:\\Users\\Ann\\z.bin"}, 3 * MiB)};
    return std::vector<RitrovamentoPtr>{r};
  };
  s["grandi"] = [](Motore::Lavoro&) {
    auto r = std::make_shared<Ritrovamento>("large-files", "Grandi", "report", "");
    // Report findings do not enter the headline, so the 5 GiB film and the listed image add
    // nothing there.
    r->Voci = {{"C:\\Users\\Ann\\Downloads\\vecchio.iso", 100 * MiB, 1.0}, {"D:\\film.mkv", 5 * GiB, 1.0}};
    return std::vector<RitrovamentoPtr>{r};
  };
  Motore m(s);
  Scansiona(m, "all");
  const Json stato = m.StatoJson(lePagine);
  // The section adds every item: 40 + 100 + 10 + 100 + 1 = 251 MiB, with the image counted under
  // both its names.
  EXPECT_EQ(Sezione(stato, "pulizia")["total"], 251 * MiB);
  // The section counts spare copies: 40 + 2 + 3 × 2 = 48 MiB.
  EXPECT_EQ(Sezione(stato, "duplicati")["total"], 48 * MiB);
  // setup.exe 40 (the set keeps its other copy), the image 100, the folder 10 with the copy inside
  // it, the name beside it 1, and the three-copy set's two spare copies 6.
  EXPECT_EQ(stato["total_unique"], 157 * MiB);
  EXPECT_EQ(stato["total_unique_h"], "157.0 MiB");
  const std::vector<std::string> chiavi = Chiavi(stato);
  // The distinct total and its text come last, after the language list.
  EXPECT_EQ(std::vector<std::string>(chiavi.end() - 3, chiavi.end()),
            (std::vector<std::string>{"lingue", "total_unique", "total_unique_h"}));

  // A move takes an item out: the next document counts what is left.
  const RitrovamentoPtr temp = m.TrovaRitrovamento("temp-utente");
  {
    // The live finding is changed under the coordinator's lock, and Cambiato then lets the next
    // document recount: 157 - 1 = 156 MiB.
    std::lock_guard<std::mutex> tieni(m.Blocco());
    temp->TogliVoci({"C:\\Users\\Ann\\AppData\\Local\\Temp\\pacchetto 2"});
  }
  m.Cambiato();
  EXPECT_EQ(m.StatoJson(lePagine)["total_unique"], 156 * MiB);
}

TEST_F(StatoTest, RebuiltOnlyWhenTheVersionMoved) {
  int chiamate = 0;
  Motore::Scanners s;
  s["grandi"] = [&](Motore::Lavoro&) {
    ++chiamate;
    auto r = std::make_shared<Ritrovamento>("large-files", "File di grandi dimensioni", "report", "");
    r->Voci.push_back({"D:\\a", 10, 0});
    return std::vector<RitrovamentoPtr>{r};
  };
  Motore m(s);
  Scansiona(m, "grandi");
  Json primo = m.StatoJson(lePagine);
  const int ver = primo["ver"].get<int>();
  // Between changes the cached document answers: a change to the live finding does not show,
  // nor does another page list, which is not even built, and a caller's edits to its copy stay its own.
  m.TrovaRitrovamento("large-files")->Voci.clear();
  primo["busy"] = true;
  int elenchiCostruiti = 0;
  const auto altrePagine = [&] {
    ++elenchiCostruiti;
    return Json::array();
  };
  const Json secondo = m.StatoJson(altrePagine);
  EXPECT_EQ(elenchiCostruiti, 0);
  EXPECT_EQ(secondo["ver"], ver);
  EXPECT_EQ(secondo["pagine"], pagine);
  EXPECT_EQ(Sezione(secondo, "grandi")["findings"][0]["count"], 1);
  EXPECT_EQ(secondo["busy"], false);

  // Cambiato moves the version by one, and the next call rebuilds from the live finding and the
  // new page list.
  m.Cambiato();
  const Json terzo = m.StatoJson(altrePagine);
  EXPECT_EQ(elenchiCostruiti, 1);
  EXPECT_EQ(terzo["ver"], ver + 1);
  EXPECT_EQ(terzo["pagine"], Json::array());
  EXPECT_EQ(Sezione(terzo, "grandi")["findings"][0]["count"], 0);
  // Once rebuilt, the document is cached again, so a different pages function gets it back
  // unchanged.
  EXPECT_EQ(m.StatoJson(lePagine), terzo);
}

// Groups are written once and kept while unchanged; every kind of change to a live finding shows
// in the next document exactly as a finding written afresh.
TEST_F(StatoTest, KeptGroupPartsFollowEveryChangeOfTheFinding) {
  Motore::Scanners s;
  s["duplicati"] = [](Motore::Lavoro&) {
    auto r = std::make_shared<Ritrovamento>("duplicates", "File duplicati", "delete", "");
    r->Gruppi = {NuovoGruppo({"C:\\Users\\Ann\\a.iso", "E:\\a.iso", "E:\\b.iso"}, MiB),
                 NuovoGruppo({"C:\\Users\\Ann\\c.txt", "E:\\c.txt"}, 2 * MiB),
                 NuovoGruppo({"E:\\d.bin", "E:\\e.bin"}, 3 * MiB)};
    return std::vector<RitrovamentoPtr>{r};
  };
  s["applicazioni"] = [](Motore::Lavoro&) {
    auto r = std::make_shared<Ritrovamento>("apps", "Programmi installati", "report", "");
    r->Tipo = "apps";
    r->Gruppi = {NuovoGruppo({"C:\\Program Files\\Uno"}, GiB)};
    r->Gruppi[0]->Nome = "Uno";
    return std::vector<RitrovamentoPtr>{r};
  };
  Motore m(s);
  Scansiona(m, "all");
  // Shared pointers to the live findings, which the cases below change in place.
  const RitrovamentoPtr dup = m.TrovaRitrovamento("duplicates");
  const RitrovamentoPtr app = m.TrovaRitrovamento("apps");
  // The scan's worker wrote each group's part before publishing: the first document joins them.
  for (const RitrovamentoPtr& r : {dup, app}) {
    for (std::size_t i = 0; i < r->Gruppi.size(); ++i) {
      // NelloStato holds each group's text as the worker wrote it, and it must equal that group
      // serialized afresh.
      ASSERT_TRUE(r->Gruppi[i]->NelloStato) << r->Id;
      EXPECT_EQ(r->Gruppi[i]->NelloStato->Testo, TestoJson(Motore::RitrovamentoJson(*r)["groups"][i])) << r->Id;
    }
  }
  const auto parteNelloStato = [&](const std::string& sezione) {
    // The temporary document lives until the end of the full expression, so the reference from
    // Sezione stays valid while it is serialized.
    return TestoJson(Sezione(m.StatoJson(lePagine), sezione)["findings"][0]);
  };
  ASSERT_EQ(parteNelloStato("duplicati"), TestoJson(Motore::RitrovamentoJson(*dup)));

  // The cases run in order and build on each other: after "a set removed", index 0 is the former
  // second set, and the last two change how paths and times are written.
  const struct {
    const char* cambio;
    std::function<void()> fai;
  } casi[] = {
      {"a copy moved away", [&] { dup->Gruppi[0]->Percorsi.pop_back(); }},
      {"a copy's size", [&] { dup->Gruppi[1]->Peso = 5 * MiB; }},
      {"the copies' dates", [&] { dup->Gruppi[1]->Viste = {{"a", 1, 1.7e9}, {"b", 1, 1.7e9 + 86400}}; }},
      {"a set removed", [&] { m.RimuoviGruppo(dup, dup->Gruppi[0]); }},
      {"the same set given other paths", [&] { dup->Gruppi[0]->Percorsi = {"E:\\x", "E:\\y"}; }},
      {"a program's field", [&] { app->Gruppi[0]->Silenziosa = true; }},
      {"a program's name", [&] { app->Gruppi[0]->Nome = "Due"; }},
      {"another profile folder", [&] { dati.ambiente.finto.cartelle[CartellaNota::Profilo] = "E:\\"; }},
      {"another time zone", [&] { dati.ambiente.finto.scostamento = [](std::int64_t) { return std::int64_t{-5 * 3600}; }; }},
  };
  for (const auto& caso : casi) {
    caso.fai();
    // Each change is followed by Cambiato, and the document must then match the findings
    // serialized anew.
    m.Cambiato();
    EXPECT_EQ(parteNelloStato("duplicati"), TestoJson(Motore::RitrovamentoJson(*dup))) << caso.cambio;
    EXPECT_EQ(parteNelloStato("applicazioni"), TestoJson(Motore::RitrovamentoJson(*app))) << caso.cambio;
  }
  // The text the page receives is the document itself.
  EXPECT_EQ(*m.StatoTesto(lePagine), TestoJson(m.StatoJson(lePagine)));
}

TEST_F(StatoTest, LanguageChangeRenamesTheSectionsButNotTheFindings) {
  Motore::Scanners s;
  s["sviluppo"] = [](Motore::Lavoro&) {
    return std::vector<RitrovamentoPtr>{
        std::make_shared<Ritrovamento>("npm-cache", Lingua::Testo("cat.npm-cache"), "delete", "")};
  };
  Motore m(s);
  Scansiona(m, "sviluppo");
  // The finding's name was made in Italian at scan time.
  const auto nome = m.StatoJson(lePagine)["sections"][0]["findings"][0]["name"].get<std::string>();
  ASSERT_TRUE(Lingua::Imposta("en"));
  // CambiatoLingua after the language change rebuilds the document with English section names,
  // while findings keep the names they were made with.
  m.CambiatoLingua();
  const Json stato = m.StatoJson(lePagine);
  EXPECT_EQ(stato["lingua"], "en");
  EXPECT_EQ(stato["sections"][0]["name"], "Development");
  EXPECT_EQ(stato["sections"][0]["findings"][0]["name"], nome);
  // Each section with findings says the language they were made in; one never scanned says none.
  EXPECT_EQ(stato["sections"][0]["lingua"], "it");
  EXPECT_FALSE(stato["sections"][1].contains("lingua"));
  // A new scan makes the findings again, now in English.
  Scansiona(m, "sviluppo");
  EXPECT_EQ(m.StatoJson(lePagine)["sections"][0]["lingua"], "en");
}

TEST_F(StatoTest, QueuedSectionsWhileAScanRuns) {
  // The gate holds the scanner inside until it opens.
  prova::Cancello cancello;
  Motore::Scanners s;
  s["sviluppo"] = [&](Motore::Lavoro& l) {
    l.Avanzamento("Analisi: npm");
    cancello.Entra();
    return std::vector<RitrovamentoPtr>{};
  };
  Motore m(s);
  ASSERT_TRUE(m.AvviaScansione("all"));
  // Opens the gate when the test ends, so the worker finishes even if an assertion fails first.
  prova::ApriAllaFine sempre(cancello);
  // Waits until the scanner has reported its progress and is blocked, so the state below is read
  // mid-scan.
  ASSERT_TRUE(cancello.AttendiDentro());
  const Json stato = m.StatoJson(lePagine);
  EXPECT_EQ(stato["busy"], true);
  const Json& sviluppo = stato["sections"][0];
  EXPECT_EQ(sviluppo["scanning"], true);
  EXPECT_EQ(sviluppo["queued"], false);
  EXPECT_EQ(sviluppo["status"], "Analisi: npm");
  // The other six sections wait their turn under "all": queued, not scanning, with status "in
  // coda" and no findings yet.
  for (std::size_t i = 1; i < 7; ++i) {
    const Json& q = stato["sections"][i];
    EXPECT_EQ(q["queued"], true) << q["id"];
    EXPECT_EQ(q["scanning"], false) << q["id"];
    EXPECT_EQ(q["status"], "in coda") << q["id"];
    EXPECT_EQ(q["findings"], Json::array()) << q["id"];
  }
}

}  // namespace
}  // namespace torvin
