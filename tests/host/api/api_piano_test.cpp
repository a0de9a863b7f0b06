// The routes that move, as a hostile or careless page and user would try them, over real files in
// both builds (under wine through the real listing, shell and desktop trash): what the replies
// say, and that no copy of a set's last content and nothing the scan did not list leaves its place.

#include "supporto/pulizia_prova.h"

#include "engine/lingua.h"
#include "engine/sezioni/duplicati.h"
#include "supporto/byte_prova.h"
#include "supporto/date_prova.h"

#include <filesystem>

namespace torvin {
namespace {

namespace fs = std::filesystem;

class ApiPiano : public prova::PuliziaTest {
 protected:
  ApiPiano() {
    Motore::Scanners s;
    s["pulizia"] = [this](Motore::Lavoro&) { return pulizia; };
    s["duplicati"] = [this](Motore::Lavoro& lavoro) {
      std::vector<std::string> cartelle;
      for (const auto& r : radici) cartelle.push_back(InProfilo(r));
      return std::vector<RitrovamentoPtr>{Scansione::Duplicati(lavoro.Cammino, cartelle, [](const std::string&) {}, lavoro.Flag)};
    };
    api = std::make_unique<Api>(std::make_unique<Motore>(s));
  }
  RitrovamentoPtr Finding(const std::string& id, const std::vector<std::string>& percorsi) {
    auto r = prova::Trovato(id);
    for (const auto& p : percorsi) r->Voci.push_back(Visto(p));
    return r;
  }
  std::string Mostrato(const std::string& p) const { return Formato::Tilde(p, profilo); }

  std::vector<std::string> radici;
  const std::string copia = prova::Byte((5u << 20) + 1, 31);
};

TEST_F(ApiPiano, TheLastCopyOfASetNeverLeavesThroughOneSelection) {
  const std::string scaricato = File("Downloads/setup-editor.exe", copia);
  const std::string video = File("Videos/setup-editor.exe", copia);
  const std::string altro = File("AppData/Local/Temp/altro.tmp", "tmp");
  radici = {"Downloads", "Videos"};
  pulizia = {Finding("installer-vecchi", {scaricato}), Finding("temp-utente", {altro})};
  Scansiona();

  const std::string insieme = R"({"id":"installer-vecchi","path":"~/Downloads/setup-editor.exe"},{"id":"duplicates","group":0})";
  EXPECT_EQ(Esito(Chiedi("/api/trash_sel", R"({"sel":[)" + insieme + "]}")),
            R"(409 {"err":"sarebbe l'ultima copia: non la cestino","saltati":[]})");
  EXPECT_EQ(Esito(Chiedi("/api/trash_sel", R"({"sel":[)" + insieme + R"(,{"id":"temp-utente"}]})")),
            R"(200 {"ok":1,"failed":0,"saltati":[],"ultima_copia":["~/Downloads/setup-editor.exe","~/Videos/setup-editor.exe"]})");
  EXPECT_EQ(prova::LeggiTutto(scaricato), copia);
  EXPECT_EQ(prova::LeggiTutto(video), copia);
  EXPECT_FALSE(prova::Esiste(altro));
  // The set and the installer are still offered.
  EXPECT_EQ(pulizia[0]->Voci.size(), 1u);
  EXPECT_EQ(api->Coordinatore().TrovaRitrovamento("duplicates")->Gruppi.size(), 1u);
}

TEST_F(ApiPiano, OnePathNamedThreeTimesIsMovedAndCountedOnce) {
  const std::string a = File("AppData/Local/Temp/a.tmp", "aaaa");
  pulizia = {Finding("temp-utente", {a})};
  Scansiona();
  const std::string voce = R"({"id":"temp-utente","path":"~/AppData/Local/Temp/a.tmp"})";
  EXPECT_EQ(Esito(Chiedi("/api/trash_sel", R"({"sel":[)" + voce + "," + voce + "," + voce + "]}")),
            R"(200 {"ok":1,"failed":0,"saltati":[]})");
  const Json ops = Chiedi("/api/log").Corpo["ops"];
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0]["tot"], 4);
  EXPECT_EQ(ops[0]["items"].size(), 1u);
}

// The journal is written before anything moves; a data folder that cannot hold it stops the move
// and the reply says why.
TEST_F(ApiPiano, AJournalThatCannotBeWrittenMovesNothingAndSaysWhy) {
  const std::string a = File("AppData/Local/Temp/a.tmp", "aaaa");
  pulizia = {Finding("temp-utente", {a})};
  Scansiona();
  prova::ScriviTutto(Registro::CartellaDati(), "un file al posto della cartella");

  const Risposta risposta = Chiedi("/api/trash", R"({"id":"temp-utente"})");
  EXPECT_EQ(risposta.Stato, 500);
  const std::string err = risposta.Corpo.value("err", "");
  EXPECT_TRUE(err.starts_with(Lingua::Formatta("spost.registro", {""}))) << err;
  EXPECT_EQ(prova::LeggiTutto(a), "aaaa");
  EXPECT_EQ(pulizia[0]->Voci.size(), 1u);
}

// Another file put at a copy's name with the copy's size and time (renamed onto it) is not the
// copy the scan found identical: its identity tells.
TEST_F(ApiPiano, AnotherFileOfTheSameSizeAndTimeAtACopysNameIsChanged) {
  const std::string a = File("Documents/a.bin", copia);
  const std::string b = File("Documents/b.bin", copia);
  radici = {"Documents"};
  Scansiona();
  const std::uint64_t quando = prova::ScritturaDi(b);
  const std::string intrusa = File("altrove/b.bin", prova::Byte(copia.size(), 32));
  ASSERT_TRUE(prova::Ridata(intrusa, quando));
  fs::rename(prova::Fs(intrusa), prova::Fs(b));
  ASSERT_EQ(prova::ScritturaDi(b), quando);

  EXPECT_EQ(Esito(Chiedi("/api/keep", R"({"group":0,"keep":0})")),
            "409 " + TestoJson(Json{{"err", Lingua::Testo("rit.cambiato")}, {"cambiati", {"~/Documents/b.bin"}}}));
  EXPECT_EQ(prova::LeggiTutto(a), copia);
  EXPECT_EQ(prova::LeggiTutto(b), prova::Byte(copia.size(), 32));
}

// A folder that changed says so, with the hint that a program may be using it; the reply counts
// what it cut.
TEST_F(ApiPiano, AChangedFolderSaysAProgramMayBeUsingItAndLongListsGiveTheirCounts) {
  std::vector<std::string> cartelle;
  for (int i = 0; i < 10; ++i) {
    File("AppData/Local/Temp/c" + std::to_string(i) + "/dentro.tmp", "dd");
    cartelle.push_back(InProfilo("AppData/Local/Temp/c" + std::to_string(i)));
  }
  const std::string resta = File("AppData/Local/Temp/resta.tmp", "r");
  cartelle.push_back(resta);
  pulizia = {Finding("temp-utente", cartelle)};
  Scansiona();
  for (int i = 0; i < 10; ++i) File("AppData/Local/Temp/c" + std::to_string(i) + "/nuovo.tmp", "n");

  const Risposta risposta = Chiedi("/api/trash", R"({"id":"temp-utente"})");
  EXPECT_EQ(risposta.Stato, 200);
  EXPECT_EQ(risposta.Corpo["ok"], 1);
  EXPECT_EQ(risposta.Corpo["cambiati"].size(), 8u);
  EXPECT_EQ(risposta.Corpo["cambiati_n"], 10);
  EXPECT_EQ(risposta.Corpo["motivo"], Lingua::Testo("rit.cambiato.cartella"));
  EXPECT_EQ(pulizia[0]->Voci.size(), 10u);

  // Gone since the scan: said so, and no longer listed.
  fs::remove_all(prova::Fs(cartelle[0]));
  EXPECT_EQ(Esito(Chiedi("/api/trash_sel", R"({"sel":[{"id":"temp-utente","path":"~/AppData/Local/Temp/c0"}]})")),
            R"(200 {"ok":0,"failed":0,"saltati":[],"spariti":["~/AppData/Local/Temp/c0"]})");
  EXPECT_EQ(pulizia[0]->Voci.size(), 9u);
}

}  // namespace
}  // namespace torvin
