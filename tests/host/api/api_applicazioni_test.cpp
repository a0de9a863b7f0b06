// "/api/trash_group" and the uninstall watch, with stand-ins for the shell and for the question
// whether a program is still installed; the splitting of uninstall command lines over scratch
// folders that play System32 and the search path.

#include "supporto/pulizia_prova.h"
#include "supporto/programmi_finti.h"

#include "engine/base/file.h"
#include "engine/lingua.h"
#include "engine/sezioni/residui.h"
#include "selfcheck/collaudo.h"
#include "supporto/byte_prova.h"
#include "supporto/date_prova.h"

#include <atomic>
#include <filesystem>
#include <mutex>

namespace torvin {
namespace {

using namespace std::chrono_literals;
using prova::Copie;
using prova::Trovato;

// Makes a finding of kind `tipo` that holds `gruppi`; `modo` is passed straight to Trovato.
RitrovamentoPtr DiTipo(const std::string& id, const std::string& tipo, std::vector<GruppoPtr> gruppi,
                       const std::string& modo = "delete") {
  auto r = Trovato(id, modo);
  r->Tipo = tipo;
  r->Gruppi = std::move(gruppi);
  return r;
}

GruppoPtr DiProgramma(const std::string& nome, const std::string& via, const std::string& comando,
                    const std::string& famiglia = "") {
  // Each program group has one registry-style Uninstall path ending in the name, a size of 1000
  // and `nome`.
  auto g = Copie({"HKLM\\\xE2\x80\xA6\\Uninstall\\" + nome}, 1000, nome);
  g->Via = via;
  g->Disinstallazione = comando;
  // The watch target is the package family for store apps and the uninstall command otherwise, so
  // an empty command leaves nothing to watch.
  g->Bersaglio = via == "store" ? famiglia : comando;
  return g;
}

class TrashGroup : public prova::PuliziaTest {
 protected:
  // The journal's notes are worded in the language this test's environment gives, whatever an
  // earlier test worked out (a refusal of the file layer words itself, and so fixes the language).
  TrashGroup() {
    Lingua::DimenticaCorrente();
    Api::Disinstallazione d = Api::DisinstallazioneDelProgramma();
    d.Avvia = [this](const std::string& programma, const std::string& argomenti) {
      std::lock_guard<std::mutex> l(m);
      // When erroreAvvio is set the launch throws, and the endpoint answers 500 with that text.
      if (!erroreAvvio.empty()) throw std::runtime_error(erroreAvvio);
      avviati.emplace_back(programma, argomenti);
    };
    d.Apri = [this](const std::string& indirizzo) {
      std::lock_guard<std::mutex> l(m);
      aperti.push_back(indirizzo);
    };
    // A check every 10 ms keeps the watch tests short.
    d.Sorveglia.Intervallo = 10ms;
    // The watch's clock reads `ora`, so a test moves time by adding milliseconds. It is atomic
    // because the watch checks while the test body runs.
    d.Sorveglia.Ora = [this] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(ora.load())); };
    api->ImpostaDisinstallazione(d);
  }
  // The watches end before the stand-ins they call go.
  ~TrashGroup() override {
    // The base's `api` would otherwise outlive this class's own members, which are destroyed
    // first. It is reset here while the launch and clock callbacks can still reach them.
    api.reset();
    // Forgets the language again so the next test works it out afresh.
    Lingua::DimenticaCorrente();
  }

  // Waits until the condition holds (or 10 s pass).
  template <typename F>
  static bool Finche(F f) {
    // 2000 tries 5 ms apart make up the 10 s; the condition gets one last look after the loop.
    for (int i = 0; i < 2000; ++i) {
      if (f()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return f();
  }

  // Guards avviati, aperti and erroreAvvio, which the callbacks and the test body share.
  std::mutex m;
  std::vector<std::pair<std::string, std::string>> avviati;
  std::vector<std::string> aperti;
  std::string erroreAvvio;
  // Only differences from this starting time matter, because the watches measure elapsed time on
  // it.
  std::atomic<std::int64_t> ora{1'700'000'000'000};
  prova::SistemaDiProva sistema;
};

TEST_F(TrashGroup, ALeftoverGoesToTheRecycleBinAndLeavesTheFinding) {
  File("AppData/Roaming/Vecchio/dati.bin", std::string(100, 'x'));
  const std::string bloccato = File("AppData/Roaming/Bloccato.bin");
  const std::string madre = InProfilo("AppData/Roaming/Vecchio");
  auto vecchio = Copie({madre}, 6000000, "Vecchio");
  // Records what the scan saw of the folder, so the move finds it unchanged.
  vecchio->Viste = {Visto(madre)};
  auto altro = Copie({bloccato}, 7000000, "Bloccato");
  auto r = DiTipo("app-leftovers", "leftovers", {altro, vecchio});
  pulizia = {r};
  Scansiona();
  const int versione = api->Coordinatore().Versione();

  // Group 1 is Vecchio, since it comes after altro in the list given to DiTipo.
  EXPECT_EQ(Esito(Chiedi("/api/trash_group", R"({"id":"app-leftovers","group":1})")), R"(200 {"ok":1,"failed":0})");
  EXPECT_FALSE(prova::Esiste(madre));
  // The moved group leaves the finding, and the coordinator's version goes up so the change can be
  // seen.
  EXPECT_EQ(r->Gruppi, std::vector<GruppoPtr>{altro});
  EXPECT_GT(api->Coordinatore().Versione(), versione);
  const Json voci = Registro::Leggi();
  ASSERT_EQ(voci.size(), 1u);
  EXPECT_EQ(voci[0]["azione"], "Residui: Vecchio");
  // The total is the group's declared 6000000, not the 100 bytes actually on disk.
  EXPECT_EQ(voci[0]["tot"], 6000000);

  // A path that cannot be moved: the group stays with all its paths.
  {
    prova::FileInUso tenuto(bloccato);
    // Holding the file open makes its move fail, so failed counts 1 and nothing is journalled.
    EXPECT_EQ(Esito(Chiedi("/api/trash_group", R"({"id":"app-leftovers","group":0})")), R"(200 {"ok":0,"failed":1})");
  }
  EXPECT_EQ(r->Gruppi, std::vector<GruppoPtr>{altro});
  EXPECT_EQ(altro->Percorsi, std::vector<std::string>{bloccato});
  EXPECT_EQ(Registro::Leggi().size(), 1u);

  // A folder already gone is no failure: it is said gone, the group leaves the finding, nothing
  // is journalled.
  std::filesystem::remove(prova::Fs(bloccato));
  EXPECT_EQ(Esito(Chiedi("/api/trash_group", R"({"id":"app-leftovers","group":0})")),
            R"(200 {"ok":0,"failed":0,"spariti":["~/AppData/Roaming/Bloccato.bin"]})");
  EXPECT_TRUE(r->Gruppi.empty());
  EXPECT_EQ(Registro::Leggi().size(), 1u);
  // Leftovers are moved, never uninstalled, so no launch happened.
  EXPECT_TRUE(avviati.empty());
}

// Leftovers as the real scan finds them: one written to deep inside since the scan, one swapped
// for a file with the folder's time, each stay whole and nothing is journalled; one as the scan
// saw it goes.
TEST_F(TrashGroup, ALeftoverChangedSinceTheScanIsRefusedWhole) {
  const std::string roaming = scratch.Cartella("home/AppData/Roaming");
  const auto adesso = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  // Files and folders are dated 400 days back, counted in seconds since the epoch.
  const double anniFa = static_cast<double>(adesso.count()) - 400.0 * 86400;
  // Three sizes above the 5 MiB floor, so the groups come in this order.
  const char* nomi[] = {"Vecchio", "Scambiato", "Intatto"};
  for (int i = 0; i < 3; ++i) {
    const std::string dati = std::string("home/AppData/Roaming/") + nomi[i] + "/dati";
    // The sizes are 5242883, 5242882 and 5242881 bytes for i = 0, 1, 2. Each file is written
    // before its folders are dated, so the write cannot undo their old times.
    Collaudo::ImpostaUltimaScrittura(prova::Lunghezza(scratch, dati + "/grande.bin", (5u << 20) + 3 - i), anniFa);
    for (const std::string& c : {dati, Percorsi::Madre(dati)}) Collaudo::ImpostaUltimaScrittura(scratch.Sotto(c), anniFa);
  }
  Motore::Scanners s;
  s["applicazioni"] = [&](Motore::Lavoro& l) {
    // Only the real leftovers scanner runs, and only over the scratch Roaming folder.
    return std::vector<RitrovamentoPtr>{Residui::Scansiona({}, {roaming}, [](const std::string&) {}, l.Flag)};
  };
  api = std::make_unique<Api>(std::make_unique<Motore>(s));
  Scansiona();
  const RitrovamentoPtr r = api->Coordinatore().TrovaRitrovamento("app-leftovers");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->Gruppi.size(), 3u);

  // A new save two levels down; the folder it went into dated back.
  const std::string dati = InProfilo("AppData/Roaming/Vecchio/dati");
  const std::uint64_t quando = prova::ScritturaDi(dati);
  const std::string salvato = File("AppData/Roaming/Vecchio/dati/salvataggio.sav", "nuovo");
  // With dati's time put back, only a look below the top folder's own dates can find the new save.
  ASSERT_TRUE(prova::Ridata(dati, quando));
  // A file where the folder was, with the folder's time.
  const std::string scambiato = InProfilo("AppData/Roaming/Scambiato");
  const std::uint64_t suo = prova::ScritturaDi(scambiato);
  std::filesystem::remove_all(prova::Fs(scambiato));
  prova::ScriviTutto(scambiato, "un file");
  // The file takes the folder's old time, so only its being a file rather than a folder gives the
  // swap away.
  ASSERT_TRUE(prova::Ridata(scambiato, suo));

  const auto rifiuto = [](const char* nome) {
    return "409 " + TestoJson(Json{{"err", Lingua::Testo("rit.cambiato")},
                                   {"cambiati", {std::string("~/AppData/Roaming/") + nome}},
                                   {"motivo", Lingua::Testo("rit.cambiato.cartella")}});
  };
  // Each changed group gets a 409 that names it and gives the folder-change reason.
  EXPECT_EQ(Esito(Chiedi("/api/trash_group", R"({"id":"app-leftovers","group":0})")), rifiuto("Vecchio"));
  EXPECT_EQ(Esito(Chiedi("/api/trash_group", R"({"id":"app-leftovers","group":1})")), rifiuto("Scambiato"));
  // Both refusals leave everything in place: the save, the swapped file, an empty journal and all
  // three groups.
  EXPECT_EQ(prova::LeggiTutto(salvato), "nuovo");
  EXPECT_EQ(prova::LeggiTutto(scambiato), "un file");
  EXPECT_EQ(Registro::Leggi(), Json::array());
  EXPECT_EQ(r->Gruppi.size(), 3u);

  // The untouched group still goes, so a refusal holds for one group, not the whole finding.
  EXPECT_EQ(Esito(Chiedi("/api/trash_group", R"({"id":"app-leftovers","group":2})")), R"(200 {"ok":1,"failed":0})");
  EXPECT_FALSE(prova::Esiste(InProfilo("AppData/Roaming/Intatto")));
  EXPECT_EQ(Registro::Leggi().size(), 1u);
}

TEST_F(TrashGroup, GroupsThatAreNotThereOrAreStartupEntriesAreRefused) {
  const std::string eseguibile = File("Programs/App/app.exe");
  auto avvio = Copie({eseguibile}, 0, "App");
  pulizia = {DiTipo("startup", "avvio", {avvio}), DiTipo("startup-sys", "avvio-sys", {Copie({eseguibile}, 0, "App")}),
             DiTipo("app-leftovers", "leftovers", {Copie({eseguibile}, 0, "x")})};
  // Duplicates come from the scan's other list and are refused just like startup entries.
  duplicati = {DiTipo("duplicates", "", {Copie({eseguibile, eseguibile}, 1)})};
  Scansiona();
  // Each body fails in its own way: a startup or duplicate finding, an unknown or missing id, an
  // index past the only group, a negative index, a string, or no index at all.
  for (const char* corpo : {R"({"id":"startup","group":0})", R"({"id":"startup-sys","group":0})",
                            R"({"id":"duplicates","group":0})", R"({"id":"nessuno","group":0})", R"({"group":0})",
                            R"({"id":"app-leftovers","group":1})", R"({"id":"app-leftovers","group":-1})",
                            R"({"id":"app-leftovers","group":"0"})", R"({"id":"app-leftovers"})"}) {
    EXPECT_EQ(Esito(Chiedi("/api/trash_group", corpo)), R"(400 {"err":"gruppo inesistente"})") << corpo;
  }
  EXPECT_TRUE(prova::Esiste(eseguibile));
  EXPECT_EQ(Registro::Leggi(), Json::array());
}

TEST_F(TrashGroup, AProgramIsRemovedByItsOwnUninstallerAndWatched) {
  auto editor = DiProgramma("Editor", "disinstallatore", R"("C:\Program Files\Editor\uninstall.exe" /S)");
  auto note = DiProgramma("Note", "store", "", "Note_abc");
  auto vecchio = DiProgramma("Vecchio", "nessuno", "");
  auto r = DiTipo("apps", "apps", {editor, note, vecchio}, "report");
  pulizia = {r};
  Scansiona();
  // Both programs are still installed while this runs.
  sistema.finto.Metti(Programmi::Vista::Utente, "Editor", {{"UninstallString", prova::Sz(editor->Disinstallazione)}});
  sistema.finto.Pacchetti({prova::App("Note_abc", "Note")});

  EXPECT_EQ(Esito(Chiedi("/api/trash_group", R"({"id":"apps","group":0})")), R"(200 {"ok":1,"failed":0,"avviato":true})");
  // Asking twice launches the uninstaller twice, even though the group already has its watch.
  EXPECT_EQ(Esito(Chiedi("/api/trash_group", R"({"id":"apps","group":0})")), R"(200 {"ok":1,"failed":0,"avviato":true})");
  {
    std::lock_guard<std::mutex> l(m);
    // The quoted path loses its quotes and the rest of the line becomes the arguments.
    const std::pair<std::string, std::string> atteso{"C:\\Program Files\\Editor\\uninstall.exe", "/S"};
    EXPECT_EQ(avviati, (std::vector<std::pair<std::string, std::string>>{atteso, atteso}));
  }
  EXPECT_TRUE(api->Sorvegliato(editor));
  // The group stays until the watch sees the program gone.
  EXPECT_EQ(r->Gruppi.size(), 3u);

  EXPECT_EQ(Esito(Chiedi("/api/trash_group", R"({"id":"apps","group":1})")),
            R"(200 {"ok":1,"failed":0,"impostazioni":true})");
  // A store app has no command to run, so the apps page of Settings opens instead and the group is
  // watched by its family name.
  EXPECT_EQ(aperti, std::vector<std::string>{"ms-settings:appsfeatures"});
  EXPECT_TRUE(api->Sorvegliato(note));

  EXPECT_EQ(Esito(Chiedi("/api/trash_group", R"({"id":"apps","group":2})")),
            R"(409 {"err":"Vecchio non dichiara un programma di disinstallazione"})");

  // The journal lists the newest entry first: Note's, then the second of Editor's two launches.
  const Json voci = Registro::Leggi();
  ASSERT_EQ(voci.size(), 3u);
  EXPECT_EQ(voci[0]["azione"], "Impostazioni aperte per: Note");
  EXPECT_EQ(voci[0]["nota"], true);
  // Opening Settings removes nothing, so the entry is a note with a total of 0.
  EXPECT_EQ(voci[0]["tot"], 0);
  EXPECT_EQ(voci[0]["items"].size(), 1u);
  EXPECT_EQ(voci[0]["items"][0]["orig"], Lingua::Testo("apps.imp.d"));
  EXPECT_EQ(voci[1]["azione"], "Disinstallazione avviata: Editor");
  ASSERT_EQ(voci[1]["items"].size(), 2u);
  EXPECT_EQ(voci[1]["items"][0]["orig"], Lingua::Testo("apps.dis.d"));
  EXPECT_EQ(voci[1]["items"][1]["orig"], R"(Comando: "C:\Program Files\Editor\uninstall.exe" /S)");
  // The command line is journalled as a plain item that went to no recycle bin.
  EXPECT_EQ(voci[1]["items"][1]["trash"], nullptr);
}

TEST_F(TrashGroup, AFailedStartWritesNothingAndWatchesNothing) {
  auto editor = DiProgramma("Editor", "disinstallatore", R"("C:\E\u.exe")");
  pulizia = {DiTipo("apps", "apps", {editor}, "report")};
  Scansiona();
  erroreAvvio = "Impossibile trovare il file specificato.";
  // The exception's text becomes the 500's error, and no journal entry or watch follows.
  EXPECT_EQ(Esito(Chiedi("/api/trash_group", R"({"id":"apps","group":0})")),
            R"(500 {"err":"Impossibile trovare il file specificato."})");
  EXPECT_EQ(Registro::Leggi(), Json::array());
  EXPECT_FALSE(api->Sorvegliato(editor));
}

TEST_F(TrashGroup, TheWatchDropsTheGroupOnceTheProgramIsGone) {
  const std::string comando = R"("C:\E\u.exe" /x)";
  sistema.finto.Metti(Programmi::Vista::Utente, "Editor", {{"UninstallString", prova::Sz(comando)}});
  auto editor = DiProgramma("Editor", "disinstallatore", comando);
  auto altro = DiProgramma("Altro", "disinstallatore", "C:\\A\\u.exe");
  auto r = DiTipo("apps", "apps", {editor, altro}, "report");
  pulizia = {r};
  Scansiona();
  ASSERT_EQ(Chiedi("/api/trash_group", R"({"id":"apps","group":0})").Stato, 200);
  // Several checks run in these 50 ms, and each still sees Editor installed.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(r->Gruppi.size(), 2u);
  EXPECT_TRUE(api->Sorvegliato(editor));
  const int versione = api->Coordinatore().Versione();

  sistema.finto.Togli(Programmi::Vista::Utente, "Editor");
  EXPECT_TRUE(Finche([&] { return !api->Sorvegliato(editor); }));
  EXPECT_EQ(r->Gruppi, std::vector<GruppoPtr>{altro});
  // Dropping the group raises the version exactly once.
  EXPECT_EQ(api->Coordinatore().Versione(), versione + 1);
}

TEST_F(TrashGroup, AWatchEndsAfterHalfAnHourOrAFailedCheckAndTheGroupStays) {
  sistema.finto.Metti(Programmi::Vista::Utente, "Editor", {{"UninstallString", prova::Sz("C:\\E\\u.exe")}});
  auto editor = DiProgramma("Editor", "disinstallatore", "C:\\E\\u.exe");
  auto r = DiTipo("apps", "apps", {editor}, "report");
  pulizia = {r};
  Scansiona();
  ASSERT_EQ(Chiedi("/api/trash_group", R"({"id":"apps","group":0})").Stato, 200);
  // At 29 minutes the watch is still running.
  ora += std::chrono::duration_cast<std::chrono::milliseconds>(29min).count();
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(api->Sorvegliato(editor));
  // One more minute reaches the half hour, so the watch ends. The group stays because the program
  // was never seen gone.
  ora += std::chrono::duration_cast<std::chrono::milliseconds>(1min).count();
  EXPECT_TRUE(Finche([&] { return !api->Sorvegliato(editor); }));
  EXPECT_EQ(r->Gruppi.size(), 1u);

  // A new request starts a new watch; a check that fails ends it too.
  ASSERT_EQ(Chiedi("/api/trash_group", R"({"id":"apps","group":0})").Stato, 200);
  EXPECT_TRUE(api->Sorvegliato(editor));
  // New rules with a presence check that throws; installing them ends the running watch at once.
  Api::Disinstallazione d = Api::DisinstallazioneDelProgramma();
  d.Avvia = [](const std::string&, const std::string&) {};
  d.Sorveglia.Intervallo = 10ms;
  d.Sorveglia.Presente = [](const std::string&, const std::string&) -> bool { throw std::runtime_error("guasto"); };
  api->ImpostaDisinstallazione(d);
  EXPECT_FALSE(api->Sorvegliato(editor));
  // The request still gets 200 and starts a watch under the new rules, which ends on its first
  // failed check without dropping the group.
  ASSERT_EQ(Chiedi("/api/trash_group", R"({"id":"apps","group":0})").Stato, 200);
  EXPECT_TRUE(Finche([&] { return !api->Sorvegliato(editor); }));
  EXPECT_EQ(r->Gruppi.size(), 1u);
}

TEST(Sorveglianza, OneWatchPerGroupAndNothingToWatchWithoutATarget) {
  Motore motore(Motore::Scanners{});
  Sorveglianza::Regole regole = Sorveglianza::RegoleDelProgramma();
  regole.Presente = [](const std::string&, const std::string&) { return true; };
  // With an hour between checks, no check runs during this test.
  regole.Intervallo = std::chrono::hours(1);
  Sorveglianza sorveglianza(motore, regole);
  auto r = Trovato("apps", "report");
  auto g = DiProgramma("Editor", "disinstallatore", "C:\\E\\u.exe");
  EXPECT_TRUE(sorveglianza.Avvia(r, g));
  // A second Avvia for the same group is refused while the first watch runs.
  EXPECT_FALSE(sorveglianza.Avvia(r, g));
  // A program with no command has an empty target, so nothing is watched.
  EXPECT_FALSE(sorveglianza.Avvia(r, DiProgramma("Vecchio", "nessuno", "")));
  EXPECT_TRUE(sorveglianza.Sorvegliato(g));
  // Its owner's end ends the watch at once, an hour before its next check.
}

// ---- uninstall command lines ----

class Comandi : public ::testing::Test {
 protected:
  Comandi() {
    // The System and Windows folders point into scratch, and each holds one tool that only it can
    // supply.
    ambiente.finto.cartelle[CartellaNota::Sistema] = t.Cartella("sys");
    ambiente.finto.cartelle[CartellaNota::Windows] = t.Cartella("win");
    t.File("sys/MsiExec.exe");
    t.File("win/notepad.exe");
    t.File("strumenti/powershell.exe");
    t.File("Program Files/App Uno/unins000.exe");
    // PATH mixes an empty entry, a blank-only entry, a quoted entry for a folder with no tools,
    // and the strumenti folder. Resolution must skip the first three.
    ambiente.finto.variabili["PATH"] = ";  \"" + t.Sotto("vuota") + "\" ;" + t.Sotto("strumenti") + ";";
  }
  prova::CartellaProva t;
  prova::AmbienteDiProva ambiente;
};

TEST_F(Comandi, ACommandSplitsIntoAProgramAndItsArguments) {
  const std::string app = t.Sotto("Program Files/App Uno/unins000.exe");
  struct Caso {
    std::string comando;
    std::string programma;
    std::string argomenti;
  };
  // For app + " /SILENT  /NORESTART" the blanks inside "Program Files" and "App Uno" are passed
  // over, because the text before them is no file. The split falls after unins000.exe, and the
  // arguments keep their inner double blank, with only the outer blanks trimmed.
  const Caso casi[] = {
      {"MsiExec.exe /X{2B8A49BB-93AA-4BAC-A80A-7E9AE65CA40D}", t.Sotto("sys/MsiExec.exe"),
       "/X{2B8A49BB-93AA-4BAC-A80A-7E9AE65CA40D}"},
      {"notepad", t.Sotto("win/notepad.exe"), ""},
      {"  powershell   -NoProfile -File C:\\x.ps1 ", t.Sotto("strumenti/powershell.exe"), "-NoProfile -File C:\\x.ps1"},
      {"\"C:\\Program Files\\Editor\\uninstall.exe\"   /S ", "C:\\Program Files\\Editor\\uninstall.exe", "/S"},
      {"\"C:\\x y\\u.exe\"", "C:\\x y\\u.exe", ""},
      // A quoted bare name is looked up as an unquoted one; one found nowhere stays as written.
      {"\"MsiExec.exe\" /X{2B8A49BB-93AA-4BAC-A80A-7E9AE65CA40D}", t.Sotto("sys/MsiExec.exe"),
       "/X{2B8A49BB-93AA-4BAC-A80A-7E9AE65CA40D}"},
      {"  \"notepad\"", t.Sotto("win/notepad.exe"), ""},
      {"\"powershell\" -File x.ps1", t.Sotto("strumenti/powershell.exe"), "-File x.ps1"},
      {"\"nessuno.exe\" /x", "nessuno.exe", "/x"},
      // An unquoted path with blanks: the first blank where the text before it is a file.
      {app + " /SILENT  /NORESTART", app, "/SILENT  /NORESTART"},
      {app, app, ""},
      {"programma-che-non-esiste-torvin.exe /quiet", "programma-che-non-esiste-torvin.exe /quiet", ""},
      // Two quotation marks at the start, or only one: handled as unquoted.
      {"\"\"C:\\a.exe\" /x", "\"\"C:\\a.exe\" /x", ""},
      {"\"C:\\a b.exe /x", "\"C:\\a b.exe /x", ""},
      {"", "", ""},
  };
  for (const auto& c : casi) {
    // An unquoted command whose program is found nowhere stays whole as the program, with empty
    // arguments.
    const auto [programma, argomenti] = Api::DividiComando(c.comando);
    EXPECT_EQ(programma, c.programma) << c.comando;
    EXPECT_EQ(argomenti, c.argomenti) << c.comando;
  }
}

TEST_F(Comandi, ABareNameIsSoughtOnlyInTheSystemFoldersAndFullPathEntries) {
  // A bare name is tried both as written and with ".exe" added; here it is found through the PATH
  // entry.
  EXPECT_EQ(Api::RisolviProgramma("powershell"), t.Sotto("strumenti/powershell.exe"));
  EXPECT_EQ(Api::RisolviProgramma("powershell.exe"), t.Sotto("strumenti/powershell.exe"));
  // Names with a folder part, drive-relative names, and empty or unknown names are never resolved.
  for (const char* nome : {"", "strumenti\\powershell.exe", "strumenti/powershell.exe", "C:powershell", "nessuno"}) {
    EXPECT_EQ(Api::RisolviProgramma(nome), std::nullopt) << nome;
  }
  // An entry relative to the current folder never counts, though the file is there from it.
  std::error_code ec;
  const auto relativa = std::filesystem::relative(prova::Fs(t.Sotto("strumenti")), std::filesystem::current_path(), ec);
  // PATH becomes a single relative entry for the very folder that holds powershell.exe, or is
  // empty when no relative path can be made. Either way nothing is found.
  ambiente.finto.variabili["PATH"] = (!ec && !relativa.empty()) ? prova::Testo(relativa) : std::string();
  EXPECT_EQ(Api::RisolviProgramma("powershell"), std::nullopt);
  // When the lookup fails, the whole command stays as the program with no arguments.
  EXPECT_EQ(Api::DividiComando("powershell -File x.ps1").first, "powershell -File x.ps1");
}

}  // namespace
}  // namespace torvin
