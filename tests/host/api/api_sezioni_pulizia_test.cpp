// The general cleaning and privacy sections through the coordinator and the routes, over a
// prepared profile of real files in both builds (under wine through the real listing and shell):
// what each finds, a move of old temporary files and of the recent lists, and the undo where the
// Recycle Bin tells where an item went.

#include "supporto/pulizia_prova.h"

#include "engine/base/file.h"
#include "engine/lingua.h"
#include "selfcheck/collaudo.h"
#include "supporto/date_prova.h"

#include <filesystem>

namespace torvin {
namespace {

namespace fs = std::filesystem;

class SezioniPulizia : public prova::PuliziaTest {
 protected:
  SezioniPulizia() {
    auto& f = ambiente.finto;
    f.cartelle[CartellaNota::DatiRoaming] = scratch.Cartella("home/AppData/Roaming");
    f.cartelle[CartellaNota::Temp] = scratch.Cartella("home/AppData/Local/Temp");
    api = std::make_unique<Api>();  // the program's own scanners
  }
  // A file written `giorni` days ago.
  std::string Vecchio(std::string_view relativo, std::size_t byte, int giorni) {
    const std::string p = File(relativo, std::string(byte, 'v'));
    Invecchia(relativo, giorni);
    return p;
  }
  // Folders too (the self-test's helper opens them as Windows needs).
  void Invecchia(std::string_view relativo, int giorni) {
    const auto adesso = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    Collaudo::ImpostaUltimaScrittura(InProfilo(relativo), static_cast<double>(adesso.count() - 86400LL * giorni));
  }
  // The scan begins in the next whole millisecond: a file written in this one is older.
  void Scansiona(const char* sezione) {
    ambiente.finto.oraMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch()).count() + 1;
    ASSERT_EQ(api->Gestisci("/api/scan", Json{{"section", sezione}}).Stato, 200);
    for (int i = 0; i < 4000 && api->Coordinatore().Occupato(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(api->Coordinatore().Occupato());
  }
  Json Trovato(const std::string& id) {
    const Json stato = Chiedi("/api/state").Corpo;
    for (const Json& s : stato["sections"]) {
      for (const Json& r : s["findings"]) {
        if (r["id"] == id) return r;
      }
    }
    return Json();
  }
  static std::vector<std::string> Percorsi(const Json& lista) {
    std::vector<std::string> percorsi;
    for (const Json& x : lista) percorsi.push_back(x["path"].get<std::string>());
    return percorsi;
  }
};

TEST_F(SezioniPulizia, APreparedProfileIsFoundMovedAndWhereTheBinTellsRestored) {
  const std::string vecchio = Vecchio("AppData/Local/Temp/vecchio.log", 3000, 30);
  Vecchio("AppData/Local/Temp/cartella/dentro.bin", 2000, 30);
  Invecchia("AppData/Local/Temp/cartella", 30);
  Vecchio("AppData/Local/Temp/di-ieri.log", 4000, 1);
  const std::string chrome = "AppData/Local/Google/Chrome/User Data/";
  File(chrome + "Default/Cache/Cache_Data/f_000001", std::string(5000, 'c'));
  File(chrome + "Default/History", std::string(700, 'h'));
  File(chrome + "Default/Network/Cookies", std::string(300, 'k'));
  File(chrome + "Default/Login Data", std::string(100, 'p'));
  const std::string firefox = "AppData/Roaming/Mozilla/Firefox/Profiles/ab.default-release/";
  File(firefox + "startupCache/x.little", std::string(900, 's'));
  File(firefox + "places.sqlite", std::string(1200, 'f'));
  const std::string recente = File("AppData/Roaming/Microsoft/Windows/Recent/lettera.lnk", std::string(400, 'l'));

  Scansiona("pulizia");
  Scansiona("privacy");
  const Json temp = Trovato("temp-utente");
  EXPECT_EQ(Percorsi(Chiedi("/api/voci", R"({"id":"temp-utente"})").Corpo["items"]),
            (std::vector<std::string>{"~/AppData/Local/Temp/vecchio.log", "~/AppData/Local/Temp/cartella"}));
  EXPECT_EQ(temp["count"], 2);
  const Json cache = Trovato("browser-cache");
  ASSERT_EQ(cache["groups"].size(), 2u);
  EXPECT_EQ(cache["groups"][0]["name"], "Google Chrome");
  EXPECT_EQ(cache["groups"][0]["paths"], Json::array({"~/" + chrome + "Default/Cache"}));
  EXPECT_EQ(cache["groups"][1]["name"], "Firefox — ab.default-release");
  const Json tracce = Trovato("browser-privacy");
  ASSERT_EQ(tracce["groups"].size(), 2u);
  EXPECT_EQ(tracce["groups"][0]["name"], "Firefox — ab.default-release");
  EXPECT_EQ(tracce["groups"][1]["paths"], Json::array({"~/" + chrome + "Default/History", "~/" + chrome + "Default/Network/Cookies"}));
  EXPECT_EQ(Trovato("recent-items")["count"], 1);

  // Old temporary files and the recent lists go to the Recycle Bin.
  EXPECT_EQ(Esito(Chiedi("/api/trash", R"({"id":"temp-utente"})")), R"(200 {"ok":2,"failed":0})");
  EXPECT_EQ(Esito(Chiedi("/api/trash", R"({"id":"recent-items"})")), R"(200 {"ok":1,"failed":0})");
  EXPECT_FALSE(prova::Esiste(vecchio));
  EXPECT_FALSE(prova::Esiste(recente));
  EXPECT_TRUE(prova::Esiste(InProfilo("AppData/Local/Temp/di-ieri.log")));
  EXPECT_EQ(Trovato("temp-utente")["count"], 0);

  // Undo, where the journal knows each item's Recycle Bin entry (wine's shell does not say).
  const Json ops = Chiedi("/api/log").Corpo["ops"];
  ASSERT_EQ(ops.size(), 2u);
  for (const Json& op : ops) {
    const bool noto = std::all_of(op["items"].begin(), op["items"].end(), [](const Json& x) { return x["trash"].is_string(); });
    if (!noto) continue;
    EXPECT_EQ(api->Gestisci("/api/restore", Json{{"op", op["id"]}}).Stato, 200);
  }
  if (std::all_of(ops.begin(), ops.end(), [](const Json& op) { return op["items"][0]["trash"].is_string(); })) {
    EXPECT_EQ(prova::LeggiTutto(vecchio), std::string(3000, 'v'));
    EXPECT_EQ(prova::LeggiTutto(recente), std::string(400, 'l'));
  }
}

// An old temporary folder holding a file dated three days ahead (a clock that ran ahead, dates
// kept from an archive) is offered and moved: a date is compared like any other value.
TEST_F(SezioniPulizia, AnOldFolderHoldingAFileDatedAheadIsOfferedAndMoved) {
  const std::string temp = "AppData/Local/Temp/";
  Vecchio(temp + "archivio/dentro/estratto.bin", 3000, 30);
  Vecchio(temp + "archivio/dentro/futuro.bin", 500, -3);
  Invecchia(temp + "archivio/dentro", 30);
  Invecchia(temp + "archivio", 30);
  Scansiona("pulizia");
  ASSERT_EQ(Percorsi(Chiedi("/api/voci", R"({"id":"temp-utente"})").Corpo["items"]),
            std::vector<std::string>{"~/" + temp + "archivio"});

  EXPECT_EQ(Esito(Chiedi("/api/trash", R"({"id":"temp-utente"})")), R"(200 {"ok":1,"failed":0})");
  EXPECT_FALSE(prova::Esiste(InProfilo(temp + "archivio")));
}

// What lies below an item's own time: a temporary file that became a folder holding a document,
// a save two levels inside a listed folder, a file inside one rewritten longer, each with the old
// times put back. None of them goes; what is as the scan saw it does.
TEST_F(SezioniPulizia, ATemporaryItemChangedBelowItsOwnTimeStaysWhereItIs) {
  const std::string temp = "AppData/Local/Temp/";
  const std::string diventata = Vecchio(temp + "diventata.tmp", 3000, 30);
  Vecchio(temp + "cartella/sotto/dentro.bin", 2000, 30);
  Invecchia(temp + "cartella/sotto", 30);
  Invecchia(temp + "cartella", 30);
  const std::string rimessa = Vecchio(temp + "rimessa/dentro.bin", 2000, 30);
  Invecchia(temp + "rimessa", 30);
  const std::string intatto = Vecchio(temp + "intatto.log", 1000, 30);
  Scansiona("pulizia");
  ASSERT_EQ(Trovato("temp-utente")["count"], 4);

  const std::uint64_t quando = prova::ScritturaDi(diventata);
  fs::remove(prova::Fs(diventata));
  const std::string documento = File(temp + "diventata.tmp/documento.docx", "parole");
  ASSERT_TRUE(prova::Ridata(diventata, quando));
  const std::string sotto = InProfilo(temp + "cartella/sotto");
  const std::uint64_t sottoQuando = prova::ScritturaDi(sotto);
  const std::string nuovo = File(temp + "cartella/sotto/nuovo.txt", "salvato dopo");
  ASSERT_TRUE(prova::Ridata(sotto, sottoQuando));
  const std::uint64_t rimessaQuando = prova::ScritturaDi(rimessa);
  prova::ScriviTutto(rimessa, std::string(2500, 'r'));
  ASSERT_TRUE(prova::Ridata(rimessa, rimessaQuando));

  const Risposta risposta = Chiedi("/api/trash", R"({"id":"temp-utente"})");
  EXPECT_EQ(risposta.Stato, 200);
  EXPECT_EQ(risposta.Corpo["ok"], 1);
  std::vector<std::string> cambiati = risposta.Corpo["cambiati"];
  std::sort(cambiati.begin(), cambiati.end());
  EXPECT_EQ(cambiati, (std::vector<std::string>{"~/" + temp + "cartella", "~/" + temp + "diventata.tmp", "~/" + temp + "rimessa"}));
  EXPECT_FALSE(prova::Esiste(intatto));
  EXPECT_EQ(prova::LeggiTutto(documento), "parole");
  EXPECT_EQ(prova::LeggiTutto(nuovo), "salvato dopo");
  EXPECT_EQ(prova::LeggiTutto(rimessa), std::string(2500, 'r'));
  EXPECT_EQ(Trovato("temp-utente")["count"], 3);
  // One by one, they are refused the same way.
  EXPECT_EQ(Chiedi("/api/trash_sel", Json{{"sel", {{{"id", "temp-utente"}, {"path", "~/" + temp + "cartella"}}}}}.dump()).Stato, 400);
  EXPECT_TRUE(prova::Esiste(nuovo));
  EXPECT_EQ(Chiedi("/api/log").Corpo["ops"].size(), 1u);
}

// A browser's trace written since the scan, at the same length, stays: the groups of a kind are
// checked path by path like any item.
TEST_F(SezioniPulizia, ABrowserTraceWrittenSinceTheScanIsNotMoved) {
  const std::string chrome = "AppData/Local/Google/Chrome/User Data/Default/";
  const std::string storia = File(chrome + "History", std::string(700, 'h'));
  const std::string cookie = File(chrome + "Network/Cookies", std::string(300, 'k'));
  Scansiona("privacy");
  ASSERT_EQ(Trovato("browser-privacy")["groups"][0]["paths"].size(), 2u);
  prova::ScriviTutto(storia, std::string(700, 'H'));
  ASSERT_TRUE(prova::Ridata(storia, prova::ScritturaDi(storia) + 20'000'000));

  const std::string gruppo = R"({"id":"browser-privacy","group":0,"paths":["~/)" + chrome + R"(History"]})";
  EXPECT_EQ(Esito(Chiedi("/api/dup_scarta", gruppo)),
            "409 " + TestoJson(Json{{"err", Lingua::Testo("rit.cambiato")}, {"cambiati", {"~/" + chrome + "History"}}}));
  EXPECT_EQ(prova::LeggiTutto(storia), std::string(700, 'H'));
  // The other trace is as the scan saw it.
  const std::string altro = R"({"id":"browser-privacy","group":0,"paths":["~/)" + chrome + R"(Network/Cookies"]})";
  EXPECT_EQ(Esito(Chiedi("/api/dup_scarta", altro)), R"(200 {"ok":1,"failed":0})");
  EXPECT_FALSE(prova::Esiste(cookie));
}

TEST_F(SezioniPulizia, NothingBehindALinkedProfileOrCacheIsCountedOrOffered) {
  const std::string chrome = "AppData/Local/Google/Chrome/User Data/";
  File("altrove/profilo/History", std::string(5000, 'h'));
  File("altrove/cache/dati", std::string(9000, 'c'));
  File(chrome + "Default/History", std::string(700, 'h'));
  std::error_code ec;
  fs::create_directory_symlink(prova::Fs(InProfilo("altrove/profilo")), prova::Fs(InProfilo(chrome + "Profile 2")), ec);
  if (!ec) fs::create_directory_symlink(prova::Fs(InProfilo("altrove/cache")), prova::Fs(InProfilo(chrome + "Default/Cache")), ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();

  Scansiona("privacy");
  EXPECT_TRUE(Trovato("browser-cache").value("groups", Json::array()).empty());
  const Json tracce = Trovato("browser-privacy");
  ASSERT_EQ(tracce["groups"].size(), 1u);
  EXPECT_EQ(tracce["groups"][0]["name"], "Google Chrome");
  EXPECT_EQ(tracce["groups"][0]["paths"], Json::array({"~/" + chrome + "Default/History"}));
}

}  // namespace
}  // namespace torvin
