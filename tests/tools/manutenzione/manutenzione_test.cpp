// The maintenance actions over stand-in runners and shell: the list and its texts, what each
// action runs and says, Explorer's cache and restart, the disk health lines, and the restore-point
// script's report on sample shadow-copy lists.

#include "tools/manutenzione/manutenzione.h"

#include "engine/lingua.h"
#include "supporto/ambiente_finto.h"
#include "supporto/cartella_prova.h"
#include "supporto/elevazione_finta.h"
#include "tools/esecuzione/esecuzione.h"
#include "tools/esecuzione/servizi.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>

namespace torvin {
namespace {

using namespace Manutenzione;

// The runners' platform: elevated batches "run" by writing their report, hidden processes answer
// what the test says; every call is kept.
class SistemaFinto final : public Esecuzione::Sistema {
 public:
  std::string segno;              // what the commands write to the report themselves
  std::vector<int> codici;        // their exit codes, 0 for those not given
  bool finito = true;             // the batch reaches its last line
  // Returned by each elevated run; a batch whose Avviato is false writes no report.
  Esecuzione::EsitoElevato avvio{true, true, 0, {}};
  // Called at each hidden run, so a test can make it throw to stand for a program that cannot be
  // started.
  std::function<Esecuzione::EsitoProcesso()> nascosto = [] { return Esecuzione::EsitoProcesso{"", "", 0, false}; };
  mutable std::vector<std::string> chiamate;  // "programma argomenti"
  // The last elevated run's batch text and its azione.ps1 script, read while the run's files still
  // exist.
  mutable std::string batch, script;

  Esecuzione::EsitoElevato Elevato(const std::string& programma, const std::string& parametri,
                                   std::uint32_t) const override {
    chiamate.push_back(programma + " " + parametri);
    // The batch path sits after the first doubled quote and before the last two characters of the
    // parameters; parameters ending in ""X"" give X.
    const auto inizio = parametri.find("\"\"") + 2;
    const std::string file = parametri.substr(inizio, parametri.size() - inizio - 2);
    const auto cartella = prova::Fs(file).parent_path();
    batch = prova::LeggiTutto(file).value_or("?");
    // The script is looked for beside the batch; empty when the action wrote none.
    script = prova::LeggiTutto(prova::Testo(cartella / "azione.ps1")).value_or("");
    // A batch that reaches its end gets the report built from its lines, exit codes and segno; an
    // unfinished one gets segno alone.
    if (avvio.Avviato) prova::ScriviTutto(prova::ResocontoAccanto(file), finito ? prova::ResocontoDelBatch(batch, codici, segno) : segno);
    return avvio;
  }
  Esecuzione::EsitoProcesso Nascosto(const std::string& programma, const std::string& argomenti,
                                     std::uint32_t) const override {
    chiamate.push_back(programma + " " + argomenti);
    return nascosto();
  }

  // The batch's command lines, as prova::ComandiDelBatch splits them out of the kept text.
  std::vector<std::string> Comandi() const { return prova::ComandiDelBatch(batch); }
};

class ShellFinta final : public Piattaforma {
 public:
  // Returned by Apri: nullopt lets the program start, a text is the shell's refusal.
  std::optional<std::string> rifiuto;
  mutable std::vector<std::string> eventi;  // "apri X", "pausa N"
  std::function<void()> durantePausa = [] {};

  std::optional<std::string> Apri(const std::string& programma) const override {
    eventi.push_back("apri " + programma);
    return rifiuto;
  }
  void Pausa(std::uint32_t ms) const override {
    eventi.push_back("pausa " + std::to_string(ms));
    // Runs at the moment of the pause, so a test can look at the files while Explorer is stopped.
    durantePausa();
  }
};

// The service manager, as the test says each service stands after the batch.
class ServiziFinti final : public Esecuzione::Servizi {
 public:
  std::map<std::string, Esecuzione::StatoServizio> stati;
  mutable std::vector<std::string> chiesti;
  Esecuzione::StatoServizio Stato(const std::string& nome) const override {
    chiesti.push_back(nome);
    const auto s = stati.find(nome);
    // A service the test did not list is reported as Ignoto.
    return s == stati.end() ? Esecuzione::StatoServizio::Ignoto : s->second;
  }
};

class Azioni : public ::testing::Test {
 protected:
  // The replacements are declared after the fakes they point to, so the fakes are built first and
  // outlive them.
  Azioni() : runner(sistema), shell(finta), manager(servizi) {
    // Forgetting the current language makes the texts come from the default, which the Italian
    // expectations below rely on.
    Lingua::DimenticaCorrente();
    ambiente.finto.cartelle[CartellaNota::Temp] = t.Cartella("temp");
    ambiente.finto.cartelle[CartellaNota::Sistema] = "C:\\Windows\\System32";
    ambiente.finto.cartelle[CartellaNota::Windows] = "C:\\Windows";
    ambiente.finto.cartelle[CartellaNota::Profilo] = "C:\\Users\\prova";
    ambiente.finto.cartelle[CartellaNota::DatiLocali] = t.Cartella("Local");
  }
  // Forgotten again so a language set by a test, such as "en" in the list test, does not reach the
  // next one.
  ~Azioni() override { Lingua::DimenticaCorrente(); }

  // Creates a file in the Explorer folder under the fake local data folder and returns its path.
  std::string Cache(const std::string& nome, std::string_view dati = "x") {
    return t.File("Local/Microsoft/Windows/Explorer/" + nome, dati);
  }

  prova::CartellaProva t;
  prova::AmbienteDiProva ambiente;
  SistemaFinto sistema;
  ShellFinta finta;
  Esecuzione::SistemaSostituito runner;
  PiattaformaSostituita shell;
  ServiziFinti servizi;
  Esecuzione::ServiziSostituiti manager;
};

Json Ok(const std::string& out) { return Json{{"ok", true}, {"out", out}}; }
Json Err(const std::string& err) { return Json{{"err", err}}; }
// A reply without the code and values beside its "err": these cases are about what it says.
Json SoloTesto(Json risposta) {
  risposta.erase("codice");
  risposta.erase("valori");
  return risposta;
}

TEST_F(Azioni, TheListHoldsTheTenActionsInOrderWithTheirTextsAndMarks) {
  struct Riga {
    const char* id;
    bool admin, avviso;
    const char *it, *en;
  };
  const Riga tabella[] = {
      {"dns", true, false, "Svuota la cache DNS", "Flush the DNS cache"},
      {"explorer", false, false, "Riavvia Esplora file", "Restart File Explorer"},
      {"icone", false, false, "Ricostruisci la cache delle icone", "Rebuild the icon cache"},
      {"miniature", false, false, "Rigenera le miniature", "Rebuild thumbnails"},
      {"ricerca", true, true, "Ricostruisci l'indice della ricerca", "Rebuild the search index"},
      {"font", true, true, "Ricostruisci la cache dei caratteri", "Rebuild the font cache"},
      {"store", false, false, "Svuota la cache del Microsoft Store", "Clear the Microsoft Store cache"},
      {"disco", true, false, "Controlla il disco (sola lettura)", "Check the disk (read only)"},
      {"salute", false, false, "Stato di salute del disco", "Disk health status"},
      {"ripristino", true, true, "Libera lo spazio dei punti di ripristino", "Free up restore point space"},
  };
  // The same table is checked in both languages; only the name column changes with it, the note
  // and warning come from Lingua.
  for (const char* lingua : {"it", "en"}) {
    ASSERT_TRUE(Lingua::Imposta(lingua));
    const std::vector<Attivita> elenco = AttivitaElenco();
    const Json json = Elenco();
    ASSERT_EQ(elenco.size(), std::size(tabella));
    ASSERT_EQ(json.size(), std::size(tabella));
    for (std::size_t i = 0; i < elenco.size(); ++i) {
      const Riga& r = tabella[i];
      const std::string chiave = std::string("man.") + r.id;
      // The note is the "man.<id>.d" text; the warning is the "man.<id>.a" text only for actions
      // marked with one, otherwise empty.
      const Attivita atteso{r.id, lingua == std::string("it") ? r.it : r.en, Lingua::Testo(chiave + ".d"), r.admin,
                            r.avviso ? Lingua::Testo(chiave + ".a") : ""};
      EXPECT_EQ(elenco[i], atteso) << lingua;
      EXPECT_FALSE(atteso.Nota.empty());
      if (r.avviso) {
        EXPECT_FALSE(atteso.Avviso.empty()) << r.id;
      }
      // Keys in order; "avviso" only where there is one.
      Json voce = {{"id", r.id}, {"nome", atteso.Nome}, {"nota", atteso.Nota}, {"admin", r.admin}};
      if (r.avviso) voce["avviso"] = atteso.Avviso;
      EXPECT_EQ(TestoJson(json[i]), TestoJson(voce));
      // Every action that asks for approval says so in its description, in either language.
      EXPECT_EQ(atteso.Nota.find(Lingua::Testo("man.admin")) != std::string::npos, r.admin) << r.id << " " << lingua;
    }
  }
}

TEST_F(Azioni, AnIdThatNamesNoActionIsRefusedAndRunsNothing) {
  // Ids are matched exactly: another letter case or a space before or after is refused like an
  // unknown id.
  for (const char* id : {"questa-non-esiste", "DNS", "", " dns", "dns "}) {
    EXPECT_EQ(SoloTesto(Esegui(id)), Err("attività sconosciuta")) << id;
  }
  EXPECT_TRUE(sistema.chiamate.empty());
  EXPECT_TRUE(finta.eventi.empty());
}

TEST_F(Azioni, EachElevatedActionRunsItsCommandsAndSaysItsResult) {
  struct Caso {
    const char* id;
    std::vector<std::string> comandi;
    std::string out;
  };
  // The outputs are in Italian, the default language after DimenticaCorrente.
  const Caso casi[] = {
      {"dns", {"\"C:\\Windows\\System32\\ipconfig.exe\" /flushdns"}, "La cache DNS è stata svuotata."},
      {"ricerca",
       {"\"C:\\Windows\\System32\\reg.exe\" add \"HKLM\\SOFTWARE\\Microsoft\\Windows Search\" /v "
        "SetupCompletedSuccessfully /t REG_DWORD /d 0 /f",
        "\"C:\\Windows\\System32\\net.exe\" stop WSearch", "\"C:\\Windows\\System32\\net.exe\" start WSearch"},
       Lingua::Testo("man.esito.ricerca")},
      {"font",
       {"\"C:\\Windows\\System32\\net.exe\" stop FontCache",
        "del /f /s /q \"C:\\Windows\\ServiceProfiles\\LocalService\\AppData\\Local\\FontCache\\*FontCache*.dat\"",
        "del /f /q \"C:\\Windows\\System32\\FNTCACHE.DAT\"", "\"C:\\Windows\\System32\\net.exe\" start FontCache"},
       Lingua::Testo("man.esito.font")},
      {"disco", {"\"C:\\Windows\\System32\\chkdsk.exe\" C: /scan"},
       "Il disco C: è stato controllato. Nessuna modifica apportata: la verifica è di sola lettura. Eventuali errori "
       "vengono riportati da Windows nel Visualizzatore eventi."},
  };
  for (const Caso& c : casi) {
    sistema.chiamate.clear();
    // No codes are set, so every batch line ends with 0 and the action succeeds.
    EXPECT_EQ(Esegui(c.id), Ok(c.out)) << c.id;
    EXPECT_EQ(sistema.Comandi(), c.comandi) << c.id;
    ASSERT_EQ(sistema.chiamate.size(), 1u) << c.id;
    // Each of these actions runs as a single elevated cmd.exe named by its System32 path, with no
    // script beside it.
    EXPECT_TRUE(sistema.chiamate[0].starts_with("C:\\Windows\\System32\\cmd.exe ")) << sistema.chiamate[0];
    EXPECT_EQ(sistema.script, "") << c.id;
  }
}

TEST_F(Azioni, ACommandsDocumentedSuccessCodesPassAndAnyOtherCodeIsNamed) {
  // The error names a command by its bare program name and arguments, without the quoted System32
  // path of the batch line.
  const std::string dns = "il comando ipconfig /flushdns non è riuscito (codice di uscita ";
  const std::string avvio = "il comando net start FontCache non è riuscito (codice di uscita ";
  const std::string disco = "il comando chkdsk C: /scan non è riuscito (codice di uscita ";
  // Codes go to the batch lines in order; no service state is set, so a net start is judged by its
  // code alone.
  const struct {
    const char* id;
    std::vector<int> codici;
    std::optional<std::string> errore;
  } casi[] = {
      {"dns", {1}, dns + "1)"},
      // A font cache service that was not running: nothing to stop, the rest goes on.
      {"font", {2, 0, 0, 0}, std::nullopt},
      // No cache file to delete.
      {"font", {0, 1, 1, 0}, std::nullopt},
      {"font", {2, 0, 0, 2}, avvio + "2)"},
      {"ricerca", {0, 2, 0}, std::nullopt},
      {"ricerca", {0, 0, 1}, "il comando net start WSearch non è riuscito (codice di uscita 1)"},
      {"ricerca", {5, 0, 0}, "il comando reg add \"HKLM\\SOFTWARE\\Microsoft\\Windows Search\" /v SetupCompletedSuccessfully "
                             "/t REG_DWORD /d 0 /f non è riuscito (codice di uscita 5)"},
      {"disco", {1}, std::nullopt},
      {"disco", {2}, std::nullopt},
      {"disco", {3}, disco + "3)"},
  };
  for (const auto& c : casi) {
    sistema.codici = c.codici;
    const Json r = Esegui(c.id);
    if (c.errore) {
      EXPECT_EQ(SoloTesto(r), Err(*c.errore)) << c.id;
    } else {
      EXPECT_EQ(r["ok"], true) << c.id << r;
    }
  }
}

// net start answers 2 also when the service already runs (the system may start it again itself
// between the stop and the start): the service's state after the batch says whether it is back.
TEST_F(Azioni, AServiceStartIsJudgedByWhetherTheServiceRunsAfterTheBatch) {
  using Esecuzione::StatoServizio;
  const std::string font = "il comando net start FontCache non è riuscito (codice di uscita ";
  const struct {
    const char* id;
    const char* servizio;
    StatoServizio stato;
    int codice;  // of net start
    std::optional<std::string> errore;
  } casi[] = {
      {"font", "FontCache", StatoServizio::InEsecuzione, 2, std::nullopt},
      {"font", "FontCache", StatoServizio::InEsecuzione, 0, std::nullopt},
      {"font", "FontCache", StatoServizio::Fermo, 2, font + "2)"},
      {"font", "FontCache", StatoServizio::Fermo, 0, font + "0)"},
      // A state that cannot be read leaves the judgement to the exit code.
      {"font", "FontCache", StatoServizio::Ignoto, 2, font + "2)"},
      {"font", "FontCache", StatoServizio::Ignoto, 0, std::nullopt},
      {"ricerca", "WSearch", StatoServizio::InEsecuzione, 2, std::nullopt},
      {"ricerca", "WSearch", StatoServizio::Fermo, 2, "il comando net start WSearch non è riuscito (codice di uscita 2)"},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(std::string(c.id) + " " + std::to_string(static_cast<int>(c.stato)) + " " + std::to_string(c.codice));
    servizi.stati = {{c.servizio, c.stato}};
    servizi.chiesti.clear();
    // The chosen code goes to the net start line, the last one: the font batch has four lines, the
    // search one three.
    sistema.codici = std::string(c.id) == "font" ? std::vector<int>{0, 0, 0, c.codice} : std::vector<int>{0, 0, c.codice};
    const Json r = Esegui(c.id);
    if (c.errore) {
      EXPECT_EQ(SoloTesto(r), Err(*c.errore));
    } else {
      EXPECT_EQ(r["ok"], true) << r;
    }
    // Only the service the batch started is asked about, and only after the batch.
    EXPECT_EQ(servizi.chiesti, std::vector<std::string>{c.servizio});
  }
  // A batch that did not reach its end is not judged by the service.
  servizi.stati = {{"FontCache", StatoServizio::InEsecuzione}};
  sistema.finito = false;
  EXPECT_EQ(SoloTesto(Esegui("font")), Err("i comandi non sono stati completati"));
}

// A profile on a drive letter gives that drive; a network share, a POSIX path or an empty profile
// fall back to C:.
TEST_F(Azioni, TheDiskCheckTakesTheProfilesDriveOrCWhenItHasNone) {
  const std::pair<const char*, const char*> casi[] = {
      {"D:\\Utenti\\prova", "D:"}, {"\\\\server\\home\\prova", "C:"}, {"/home/prova", "C:"}, {"", "C:"}};
  for (const auto& [profilo, unita] : casi) {
    ambiente.finto.cartelle[CartellaNota::Profilo] = profilo;
    EXPECT_EQ(Unita(profilo), unita);
    EXPECT_EQ(Esegui("disco")["out"], Lingua::Formatta("man.esito.disco", {unita})) << profilo;
    EXPECT_EQ(sistema.Comandi(),
              std::vector<std::string>{std::string("\"C:\\Windows\\System32\\chkdsk.exe\" ") + unita + " /scan"});
  }
}

TEST_F(Azioni, ARefusedOrUnfinishedBatchIsTheActionsError) {
  // A run that did not start gives the cancelled-by-user text rather than the runner's own
  // message.
  sistema.avvio = {false, false, 1223, "annullata"};
  EXPECT_EQ(SoloTesto(Esegui("dns")), Err(Lingua::Testo("man.err.annullato")));
  sistema.avvio = {true, true, 0, {}};
  sistema.finito = false;
  EXPECT_EQ(SoloTesto(Esegui("font")), Err("i comandi non sono stati completati"));
}

TEST_F(Azioni, RestorePointsRunTheScriptAndReportWhatItDid) {
  // Each "copia|volume|id|outcome" line is one shadow copy; "fine" marks the script's end. The
  // text starts with a byte-order mark and uses CRLF, both of which the report parser must accept:
  // here one copy kept and one removed.
  sistema.segno = "\xEF\xBB\xBF" "copia|\\\\?\\Volume{c}\\|{1}|tenuta\r\ncopia|\\\\?\\Volume{c}\\|{2}|tolta\r\nfine\r\n";
  EXPECT_EQ(Esegui("ripristino"), Ok("Punti di ripristino:\ntolti 1 su 2: è rimasto il più recente."));
  const std::vector<std::string> comandi = sistema.Comandi();
  ASSERT_EQ(comandi.size(), 1u);
  EXPECT_TRUE(comandi[0].starts_with("\"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe\" -NoProfile "
                                     "-ExecutionPolicy Bypass -File \""))
      << comandi[0];
  // The temp folder's separator depends on the platform, so either ending is accepted.
  EXPECT_TRUE(comandi[0].ends_with("\\azione.ps1\"") || comandi[0].ends_with("/azione.ps1\"")) << comandi[0];
  // Written with a byte-order mark, the marker in place as a PowerShell literal.
  ASSERT_TRUE(sistema.script.starts_with("\xEF\xBB\xBF")) << sistema.script;
  // The marker placeholder must be replaced; the report file name appears as a single-quoted
  // literal.
  EXPECT_EQ(sistema.script.find("@@SEGNO@@"), std::string::npos);
  EXPECT_NE(sistema.script.find("fatto.txt'"), std::string::npos);
  EXPECT_NE(sistema.script.find("Group-Object -Property VolumeName"), std::string::npos);
  // Before any cmdlet is looked up, only PowerShell's own modules are left to find it in.
  EXPECT_TRUE(sistema.script.starts_with("\xEF\xBB\xBF$env:PSModulePath = [IO.Path]::Combine($PSHOME, 'Modules')\r\n"));

  // A script that did not get to its end said nothing: not a success.
  sistema.segno = "";
  // With an empty segno the report has no "fine" line, so the outcome is unknown and treated as
  // not completed.
  EXPECT_EQ(SoloTesto(Esegui("ripristino")), Err("i comandi non sono stati completati"));
  // One that could not read the shadow copies ends with 1: the command is named.
  sistema.codici = {1};
  const Json fallito = Esegui("ripristino");
  EXPECT_TRUE(fallito["err"].get<std::string>().starts_with("il comando powershell -NoProfile -ExecutionPolicy Bypass -File \""))
      << fallito;
  // As with the other commands, the error names powershell without its path.
  EXPECT_TRUE(fallito["err"].get<std::string>().ends_with("azione.ps1\" non è riuscito (codice di uscita 1)")) << fallito;
}

TEST_F(Azioni, EveryProgramAnActionStartsIsNamedByItsFullPath) {
  const std::string sistema32 = "C:\\Windows\\System32\\";
  for (const Attivita& a : AttivitaElenco()) {
    sistema.chiamate.clear();
    sistema.batch.clear();
    finta.eventi.clear();
    // The reply is ignored here: only what the action starts is checked.
    Esegui(a.Id);
    // The elevated cmd.exe and the hidden processes.
    for (const std::string& chiamata : sistema.chiamate) EXPECT_TRUE(chiamata.starts_with(sistema32)) << a.Id << ": " << chiamata;
    // Each batch line: a program of System32 between quotes, or cmd.exe's own "del".
    if (!sistema.batch.empty()) {
      for (const std::string& riga : sistema.Comandi()) {
        EXPECT_TRUE(riga.starts_with("\"" + sistema32) || riga.starts_with("del ")) << a.Id << ": " << riga;
      }
    }
    // What goes to the shell.
    for (const std::string& evento : finta.eventi) {
      if (evento.starts_with("apri ")) {
        EXPECT_TRUE(evento == "apri C:\\Windows\\explorer.exe" || evento.starts_with("apri " + sistema32)) << a.Id << ": " << evento;
      }
    }
  }
  // The restore-point script, the last action's, calls vssadmin by its path too.
  EXPECT_NE(sistema.script.find("{ & 'C:\\Windows\\System32\\vssadmin.exe' delete shadows "), std::string::npos) << sistema.script;
}

TEST_F(Azioni, WithoutTheSystemFolderNoBatchIsWrittenWithABareName) {
  // Without the system folder each batch action refuses before writing anything; the restore-point
  // action names "powershell", the others their .exe.
  ambiente.finto.cartelle.erase(CartellaNota::Sistema);
  const std::pair<const char*, const char*> casi[] = {
      {"dns", "ipconfig.exe"}, {"ricerca", "reg.exe"}, {"font", "net.exe"}, {"disco", "chkdsk.exe"}, {"ripristino", "powershell"}};
  for (const auto& [id, programma] : casi) {
    EXPECT_EQ(SoloTesto(Esegui(id)), Err(std::string("cartella di sistema sconosciuta: non avvio ") + programma)) << id;
  }
  EXPECT_TRUE(sistema.chiamate.empty());
}

TEST(MessaggioRipristino, CountsPerVolumeAndNamesTheDeletionsThatFailed) {
  // Volume names as the restore-point script writes them, one per line with the copy id and its
  // outcome.
  const std::string c = "\\\\?\\Volume{c}\\", d = "\\\\?\\Volume{d}\\";
  const auto copia = [](const std::string& volume, const char* id, const char* esito) {
    return "copia|" + volume + "|" + id + "|" + esito + "\n";
  };
  struct Caso {
    const char* nome;
    std::string segno;
    std::optional<std::string> messaggio;
  };
  // "tenuta" is the newest copy kept, "tolta" a removed one, "rimasta" a deletion that failed;
  // without a "fine" line there is no message. Volumes differing only in letter case count as one,
  // and a line after "fine" is ignored.
  const Caso casi[] = {
      {"nessuna copia", "fine\n", "non ce n'era nessuno: non c'era niente da liberare."},
      {"un volume con un punto solo", copia(c, "{1}", "tenuta") + "fine", "ce n'era già uno solo: l'ho lasciato dov'è."},
      // D: holds the newest copy of all; C: still keeps its own newest.
      {"due volumi con un punto ciascuno", copia(d, "{9}", "tenuta") + copia(c, "{1}", "tenuta") + "fine",
       "ce n'era già uno solo per disco: li ho lasciati dove sono."},
      {"due volumi", copia(d, "{9}", "tenuta") + copia(c, "{3}", "tenuta") + copia(c, "{2}", "tolta") +
                         copia(c, "{1}", "tolta") + copia(d, "{8}", "tolta") + "fine",
       "tolti 3 su 5: è rimasto il più recente di ogni disco."},
      {"una cancellazione fallita", copia(c, "{3}", "tenuta") + copia(c, "{2}", "rimasta") + copia(c, "{1}", "tolta") + "fine",
       "tolti 1 su 3: è rimasto il più recente. 1 non si è potuto togliere."},
      {"tutte fallite", copia(c, "{3}", "tenuta") + copia(c, "{2}", "rimasta") + copia(c, "{1}", "rimasta") + "fine\r\nfatto",
       "tolti 0 su 3: è rimasto il più recente. 2 non si sono potuti togliere."},
      {"volumi che differiscono nelle maiuscole", copia("\\\\?\\VOLUME{c}\\", "{2}", "tenuta") + copia(c, "{1}", "tolta") + "fine",
       "tolti 1 su 2: è rimasto il più recente."},
      {"script interrotto", copia(c, "{2}", "tenuta") + copia(c, "{1}", "tolta"), std::nullopt},
      {"segno vuoto", "", std::nullopt},
  };
  for (const Caso& k : casi) EXPECT_EQ(MessaggioRipristino(k.segno), k.messaggio) << k.nome;
}

TEST_F(Azioni, TheCacheActionsStopExplorerDeleteMatchingFilesAndStartItAgain) {
  // iconcache*.db matches both files whatever their case, 100 + 28 = 128 bytes; the .txt file does
  // not match and the folder below is never deleted though its name does.
  Cache("iconcache_32.db", std::string(100, 'a'));
  Cache("IconCache_idx.DB", std::string(28, 'b'));
  Cache("thumbcache_256.db", "c");
  Cache("iconcache.txt");
  t.Cartella("Local/Microsoft/Windows/Explorer/iconcache_cartella.db");
  // Explorer goes before any file does.
  bool cachePresenteAllaPausa = false;
  // True only if the file was still there when Explorer had been stopped and the pause began.
  finta.durantePausa = [&] { cachePresenteAllaPausa = prova::Esiste(t.Sotto("Local/Microsoft/Windows/Explorer/iconcache_32.db")); };

  EXPECT_EQ(Esegui("icone"), Ok("Rimossi 2 file di cache (128 B). Le icone vengono ridisegnate automaticamente."));
  EXPECT_TRUE(cachePresenteAllaPausa);
  finta.durantePausa = [] {};
  // Explorer is stopped with a hidden taskkill by its System32 path.
  EXPECT_EQ(sistema.chiamate, std::vector<std::string>{"C:\\Windows\\System32\\taskkill.exe /f /im explorer.exe"});
  // The 700 ms pause comes between stopping Explorer and opening it again.
  EXPECT_EQ(finta.eventi, (std::vector<std::string>{"pausa 700", "apri C:\\Windows\\explorer.exe"}));
  EXPECT_FALSE(prova::Esiste(t.Sotto("Local/Microsoft/Windows/Explorer/iconcache_32.db")));
  EXPECT_TRUE(prova::Esiste(t.Sotto("Local/Microsoft/Windows/Explorer/iconcache.txt")));
  EXPECT_TRUE(prova::Esiste(t.Sotto("Local/Microsoft/Windows/Explorer/iconcache_cartella.db")));

  EXPECT_EQ(Esegui("miniature"),
            Ok("Rimossi 1 file di cache (1 B). Le anteprime vengono ricostruite aprendo le cartelle."));
  // Nothing left to clear, or no Explorer folder at all: already empty.
  EXPECT_EQ(Esegui("icone"), Ok("Nessun elemento da rimuovere: la cache delle icone era già vuota."));
  // A local data folder with no Explorer folder in it also counts as an empty cache.
  ambiente.finto.cartelle[CartellaNota::DatiLocali] = t.Sotto("altrove");
  EXPECT_EQ(Esegui("miniature"), Ok("Nessun elemento da rimuovere: la cache delle miniature era già vuota."));
}

// A file listed and then removed by another program (Explorer coming back, a cleaner) before
// its turn was not deleted by this run: it is counted neither as deleted nor as left.
TEST_F(Azioni, ACacheFileGoneSinceTheListingIsNotCounted) {
  const std::string presente = Cache("iconcache_32.db", std::string(100, 'a'));
  // Name and size as listed; only the first file still exists when its turn comes.
  const std::vector<FileElencato> elenco = {{"iconcache_32.db", 100}, {"iconcache_48.db", 50}};
  const CacheSvuotata esito = EliminaElencati(t.Sotto("Local/Microsoft/Windows/Explorer"), elenco);
  EXPECT_EQ(esito.Conteggio, 1);
  EXPECT_EQ(esito.Byte, 100);
  EXPECT_EQ(esito.Rimasti, 0);
  EXPECT_FALSE(prova::Esiste(presente));
}

TEST_F(Azioni, AFailedStopOfExplorerIsPassedOverButAFailedStartIsReported) {
  // A taskkill that cannot be started does not stop the restart.
  sistema.nascosto = []() -> Esecuzione::EsitoProcesso { throw std::runtime_error("taskkill assente"); };
  EXPECT_EQ(Esegui("explorer"), Ok("Esplora file è stato riavviato."));

  // A refused start is reported with the shell's reason and how to start Explorer by hand.
  finta.rifiuto = "non riesco ad avviare C:\\Windows\\explorer.exe: file non trovato";
  EXPECT_EQ(SoloTesto(Esegui("explorer")),
            Err("Esplora file non è ripartito (non riesco ad avviare C:\\Windows\\explorer.exe: file non trovato): "
                "avviarlo da Gestione attività con File > Esegui nuova attività, scrivendo explorer."));
  // What the cache action did is still said after the error.
  Cache("iconcache_16.db", "abc");
  // The failed restart comes first and the count of removed files follows after a newline.
  const Json icone = Esegui("icone");
  ASSERT_TRUE(icone.contains("err"));
  EXPECT_TRUE(icone["err"].get<std::string>().ends_with("\nRimossi 1 file di cache (3 B). Le icone vengono ridisegnate automaticamente."))
      << icone;
}

TEST_F(Azioni, TheStoreCacheStartsWsresetWithoutWaitingAndAShellRefusalIsTheError) {
  // wsreset is only opened through the shell: no pause, no waiting for it to end.
  EXPECT_EQ(Esegui("store"), Ok(Lingua::Testo("man.esito.store")));
  EXPECT_EQ(finta.eventi, std::vector<std::string>{"apri C:\\Windows\\System32\\wsreset.exe"});
  finta.rifiuto = "accesso negato";
  EXPECT_EQ(SoloTesto(Esegui("store")), Err("accesso negato"));
}

TEST_F(Azioni, DiskHealthAsksPowerShellAndTurnsItsLinesIntoSentences) {
  // Each line is name|health|media|bytes; 1000204886016 bytes / 2^30 = 931.5 GiB. The media is
  // added after " — " only when the name does not already hold it.
  sistema.nascosto = [] {
    return Esecuzione::EsitoProcesso{"Samsung SSD 980|Healthy|SSD|1000204886016\r\nST1000|Warning|HDD|1000204886016\r\n",
                                     "", 0, false};
  };
  EXPECT_EQ(Esegui("salute"), Ok("Samsung SSD 980, 931.5 GiB: integro\nST1000 — HDD, 931.5 GiB: attenzione: il disco segnala un problema"));
  ASSERT_EQ(sistema.chiamate.size(), 1u);
  const std::string& c = sistema.chiamate[0];
  EXPECT_TRUE(c.starts_with("C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe -NoProfile -ExecutionPolicy Bypass -Command \""))
      << c;
  EXPECT_NE(c.find("Get-PhysicalDisk"), std::string::npos);
  EXPECT_NE(c.find("Win32_DiskDrive"), std::string::npos);

  // Nothing usable, a time-out, or PowerShell missing.
  sistema.nascosto = [] { return Esecuzione::EsitoProcesso{"Get-PhysicalDisk : non riconosciuto\r\n", "", 1, false}; };
  EXPECT_EQ(SoloTesto(Esegui("salute")), Err(Lingua::Testo("man.err.dischi")));
  // A timed-out run is the disks error even with a usable line in its output.
  sistema.nascosto = [] { return Esecuzione::EsitoProcesso{"a|b|c|1", "", -1, true}; };
  EXPECT_EQ(SoloTesto(Esegui("salute")), Err(Lingua::Testo("man.err.dischi")));
  // A process that cannot be started gives its own message.
  sistema.nascosto = []() -> Esecuzione::EsitoProcesso { throw std::runtime_error("non riesco ad avviare powershell"); };
  EXPECT_EQ(SoloTesto(Esegui("salute")), Err("non riesco ad avviare powershell"));
}

TEST(RigheDischi, NameMediaSizeAndHealthOfEachDisk) {
  prova::DatiDiProva dati;  // an Italian system with no saved choice
  Lingua::DimenticaCorrente();
  struct Caso {
    const char* riga;
    std::vector<std::string> righe;
  };
  // Healthy, OK and 0 read as sound; Warning and 1 as a warning; Unhealthy and 2 as not sound;
  // empty as not reported; any other text is shown as it is. Sizes are trimmed and shown only when
  // positive, in binary units. Lines with an empty name or fewer than four fields are dropped,
  // extra fields ignored, blank lines skipped.
  const Caso casi[] = {
      {"Samsung SSD 980|Healthy|SSD|500107862016", {"Samsung SSD 980, 465.8 GiB: integro"}},
      {"WDC WD10|0|HDD| +1024 ", {"WDC WD10 — HDD, 1.0 KiB: integro"}},
      // The CIM fallback: no media field.
      {"VBOX HARDDISK|OK||53687091200", {"VBOX HARDDISK, 50.0 GiB: integro"}},
      {"Disco|Unhealthy|Unspecified|0", {"Disco — Unspecified: non integro: eseguire un backup"}},
      {"Disco|2|SSD|mille", {"Disco — SSD: non integro: eseguire un backup"}},
      {"Disco|1|ssd|-5", {"Disco — ssd: attenzione: il disco segnala un problema"}},
      {"Disco||SSD|10", {"Disco — SSD, 10 B: non riferito"}},
      {"Disco|Pred Fail|SSD|10", {"Disco — SSD, 10 B: Pred Fail"}},
      {"  Disco  | OK | |10|altro", {"Disco, 10 B: integro"}},
      {"|OK|SSD|10", {}},
      {"Disco|OK|SSD", {}},
      {"a|b|c|1\n\nb|OK||2", {"a — c, 1 B: b", "b, 2 B: integro"}},
  };
  for (const Caso& c : casi) EXPECT_EQ(RigheDischi(c.riga), c.righe) << c.riga;
}

TEST(CorrispondeJolly, WindowsWildcardsIgnoringCase) {
  // * matches any run of characters, empty included, ? exactly one; the whole name must match, in
  // any letter case, and an empty pattern matches no non-empty name.
  const std::tuple<const char*, const char*, bool> casi[] = {
      {"iconcache_32.db", "iconcache*.db", true},     {"IconCache.DB", "iconcache*.db", true},
      {"iconcache_32.db.bak", "iconcache*.db", false}, {"xiconcache.db", "iconcache*.db", false},
      {"thumbcache_idx.db", "thumbcache*.db", true},  {"a.db", "?.db", true},
      {"ab.db", "?.db", false},                      {"abc", "a*b*c", true},
      {"aXbYc", "a*b*c", true},                      {"acb", "a*b*c", false},
      {"", "*", true},                               {"x", "", false},
  };
  for (const auto& [nome, modello, atteso] : casi) EXPECT_EQ(CorrispondeJolly(nome, modello), atteso) << nome << " " << modello;
}

}  // namespace
}  // namespace torvin
