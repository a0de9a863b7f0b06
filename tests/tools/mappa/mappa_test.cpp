/*
 * Tests Mappa, which lists a folder inside the user profile at once and measures its subfolders in
 * the background. PercorsoConsentito guards the path. Cartella answers with file sizes right away,
 * and with size -1 and a "misurando" count for folders not yet measured. Later requests return the
 * kept reply once it is complete. AlberoFinto replaces the disk, records every folder it lists in
 * Lette, and calls the AllaLettura hook during a listing, so a test can block a worker at a gate
 * or make it throw. Svuota and the force flag drop kept replies. A shared pool of Misuratori
 * workers does the measuring.
 */
#include "tools/mappa/mappa.h"

#include "engine/base/percorsi.h"
#include "supporto/albero_finto.h"
#include "supporto/ambiente_finto.h"
#include "supporto/cancello.h"
#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace torvin {
namespace {

using namespace std::chrono_literals;

#ifdef _WIN32
// Profilo has no trailing separator, so Qui("") returns it unchanged and Qui("a/b") joins with
// exactly one Sep.
const std::string Profilo = "C:\\Users\\prova";
const char Sep = '\\';
#else
const std::string Profilo = "/utenti/prova";
const char Sep = '/';
#endif

// "a/b" inside the profile, with the platform's separator.
std::string Qui(std::string relativo) {
  // Lets every test write paths with '/': on Windows, Qui("Lavoro/vecchio") gives
  // C:\Users\prova\Lavoro\vecchio.
  for (char& c : relativo) c = c == '/' ? Sep : c;
  return relativo.empty() ? Profilo : Profilo + Sep + relativo;
}

// Asks again, as the page does, until the reply carries no "misurando" (at most 10 s).
Mappa::Esito FinoAllaFine(Mappa& mappa, const std::string& percorso) {
  // The deadline turns a measuring that never ends into a failed assertion on the last reply,
  // instead of a hung test.
  const auto fine = std::chrono::steady_clock::now() + 10s;
  for (;;) {
    Mappa::Esito esito = mappa.Cartella(percorso, false);
    // An error status has no "misurando" to wait for, so it is returned at once, like a complete
    // reply.
    if (esito.Stato != 200 || !esito.Risposta.contains("misurando") || std::chrono::steady_clock::now() > fine) return esito;
    std::this_thread::sleep_for(2ms);
  }
}

// "name size" of each item, in reply order.
std::vector<std::string> Voci(const Json& risposta) {
  std::vector<std::string> voci;
  for (const Json& v : risposta["items"]) {
    // A folder shows "/ " and -1 while unmeasured, e.g. "Lavoro/ -1", so one vector comparison
    // checks names, kinds, sizes and order.
    voci.push_back(v["nome"].get<std::string>() + (v["dir"].get<bool>() ? "/ " : " ") + std::to_string(v["size"].get<std::int64_t>()));
  }
  return voci;
}

// Each test points the profile at Profilo through its own AmbienteDiProva and starts from an empty
// fake tree.
class MappaDisco : public ::testing::Test {
 protected:
  MappaDisco() { ambiente.finto.cartelle[CartellaNota::Profilo] = Profilo; }

  prova::AmbienteDiProva ambiente;
  prova::AlberoFinto albero;
};

TEST_F(MappaDisco, TheGuardAdmitsTheProfileAndWhatLiesInsideIt) {
  struct Caso {
    std::string percorso;
    std::optional<std::string> consentito;
  };
  // Starts with the profile's text but is not inside it, so the guard must compare whole path
  // components, not a string prefix.
  const std::string sorella = Profilo + "altro";
  // The 21-byte case has a NUL after "Documenti" and is expected to be refused, so the ".." after
  // the NUL still counts.
  const Caso casi[] = {
      {"", Profilo},
      {"~", Profilo},
      {"~/", Profilo},
      {"~\\Documenti", Qui("Documenti")},
      {"~/Documenti/../Musica/./Rock", Qui("Musica/Rock")},
      {Profilo + Sep, Profilo},
      {Qui("Documenti") + Sep + Sep, Qui("Documenti")},
      {"~/..", std::nullopt},
      {"~/../prova2/x", std::nullopt},
      {"~/Documenti/../../..", std::nullopt},
      {sorella, std::nullopt},
      {"~altro", std::nullopt},
      {"Documenti", std::nullopt},  // relative: taken from the current folder
      {"\\\\server\\share\\prova", std::nullopt},
      {"//server/share/prova", std::nullopt},
      {"\\\\?\\UNC\\server\\share", std::nullopt},
      {std::string("~/Documenti\0/../../..", 21), std::nullopt},
#ifdef _WIN32
      {"c:\\USERS\\Prova\\Documenti", "c:\\USERS\\Prova\\Documenti"},
      {"C:\\Windows", std::nullopt},
#else
      {"/UTENTI/PROVA/Documenti", "/UTENTI/PROVA/Documenti"},
      {"/etc", std::nullopt},
#endif
  };
  for (const Caso& c : casi) {
    const std::optional<std::string> consentito = Mappa::PercorsoConsentito(c.percorso);
    ASSERT_EQ(consentito.has_value(), c.consentito.has_value()) << c.percorso;
    if (consentito) {
      // Compared ignoring case, as the case-changed absolute profile is admitted and returned in
      // the case it was given.
      EXPECT_TRUE(UgualeIC(*consentito, *c.consentito)) << c.percorso << " -> " << *consentito;
    }
  }

  Mappa mappa(albero.FunzioneDettagliata());
  const Mappa::Esito fuori = mappa.Cartella("~/..", false);
  EXPECT_EQ(fuori.Stato, 400);
  EXPECT_EQ(TestoJson(fuori.Risposta), R"({"err":"percorso fuori dalla cartella utente","codice":"mappa.fuori"})");
  // A path refused by the guard never reaches the listing function.
  EXPECT_TRUE(albero.Lette.empty());
}

TEST_F(MappaDisco, AProfileOnAnotherMachineIsNeverListed) {
  // A network profile makes every path fail with 400, even the profile itself, and nothing is
  // listed.
  ambiente.finto.cartelle[CartellaNota::Profilo] = "\\\\server\\profili\\prova";
  Mappa mappa(albero.FunzioneDettagliata());
  for (const char* percorso : {"~", "~/Documenti", "\\\\server\\profili\\prova"}) {
    EXPECT_EQ(mappa.Cartella(percorso, false).Stato, 400) << percorso;
  }
  EXPECT_TRUE(albero.Lette.empty());
}

TEST_F(MappaDisco, FilesAtOnceFoldersOnceMeasuredLargestFirst) {
  // Trace: the first reply lists grande 300 and piccolo 10 (tot 310). It leaves out dot names, the
  // junction, the reparse link and the offline file. bloccato.sys counts as the one unreadable
  // entry. Lavoro and Vuota are unmeasured (misurando 2). Once measured, Lavoro is 40+60=100, tot
  // becomes 410, and items are reordered by size.
  albero.File(Qui("piccolo.txt"), 10)
      .File(Qui("grande.iso"), 300)
      .File(Qui("Lavoro/a.doc"), 40)
      .File(Qui("Lavoro/vecchio/b.doc"), 60)
      .Cartella(Qui("Vuota"))
      .File(Qui(".git/pack"), 5000)
      .File(Qui(".cache/x"), 5000)
      .File(Qui(".nascosto"), 5000)
      .Cartella(Qui("Giunzione"), Elenco::AttributoCartella | Elenco::AttributoReparse)
      .File(Qui("Giunzione/dentro"), 5000)
      .File(Qui("collegamento"), 5000, 0, Elenco::AttributoReparse)
      .File(Qui("nella-nuvola.docx"), 5000, 0, 0x20 | Elenco::AttributoOffline)
      .NonLeggibile(Qui("bloccato.sys"))
      .NonLeggibile(Qui(".bloccato"));
  Mappa mappa(albero.FunzioneDettagliata());

  const Mappa::Esito prima = mappa.Cartella("~", false);
  ASSERT_EQ(prima.Stato, 200);
  EXPECT_EQ(Voci(prima.Risposta), (std::vector<std::string>{"grande.iso 300", "piccolo.txt 10", "Lavoro/ -1", "Vuota/ -1"}));
  // An unmeasured folder's readable size is an ellipsis.
  EXPECT_EQ(prima.Risposta["items"][2]["size_h"], "\u2026");
  EXPECT_EQ(prima.Risposta["path"], "~");
  EXPECT_EQ(prima.Risposta["tot"], 310);
  EXPECT_EQ(prima.Risposta["non_leggibili"], 1);
  EXPECT_EQ(prima.Risposta["misurando"], 2);

  // "" names the same folder as "~", so it reads the same kept measuring.
  const Mappa::Esito dopo = FinoAllaFine(mappa, "");
  ASSERT_EQ(dopo.Stato, 200);
  EXPECT_EQ(TestoJson(dopo.Risposta),
            R"({"path":"~","tot":410,"tot_h":"410 B","items":[)"
            R"({"nome":"grande.iso","dir":false,"size":300,"size_h":"300 B"},)"
            R"({"nome":"Lavoro","dir":true,"size":100,"size_h":"100 B"},)"
            R"({"nome":"piccolo.txt","dir":false,"size":10,"size_h":"10 B"},)"
            R"({"nome":"Vuota","dir":true,"size":0,"size_h":"0 B"}],"non_leggibili":1})");
  // Nothing below a dot folder, a junction or a link was ever listed.
  for (const auto& letta : albero.Lette) {
    EXPECT_EQ(letta.find("Giunzione"), std::string::npos) << letta;
    EXPECT_EQ(letta.find(".git"), std::string::npos) << letta;
  }
}

TEST_F(MappaDisco, ACompleteReplyIsKeptUntilForcedOrEmptied) {
  albero.File(Qui("Foto/a.jpg"), 1000).File(Qui("Foto/b.jpg"), 24);
  Mappa mappa(albero.FunzioneDettagliata());
  // Only files: complete at the first request.
  const Mappa::Esito prima = mappa.Cartella("~/Foto", false);
  EXPECT_FALSE(prima.Risposta.contains("misurando"));
  EXPECT_EQ(prima.Risposta["path"], "~/Foto");
  // 1000+24 = 1024 bytes is shown as "1.0 KiB".
  EXPECT_EQ(prima.Risposta["tot_h"], "1.0 KiB");

  albero.File(Qui("Foto/c.jpg"), 5);
  // Lower case and the absolute form find the same kept reply, which does not show c.jpg added
  // after it.
  Mappa::Esito tenuta = mappa.Cartella(Qui("foto"), false);
  EXPECT_EQ(tenuta.Risposta, prima.Risposta);
  // What a caller does with its copy never reaches the kept one.
  tenuta.Risposta["items"].clear();
  EXPECT_EQ(mappa.Cartella("~/Foto", false).Risposta, prima.Risposta);

  // Forcing lists again: 1000+24+5 = 1029. d.jpg shows only after Svuota: 1030.
  EXPECT_EQ(mappa.Cartella("~/Foto", true).Risposta["tot"], 1029);
  albero.File(Qui("Foto/d.jpg"), 1);
  EXPECT_EQ(mappa.Cartella("~/Foto", false).Risposta["tot"], 1029);
  mappa.Svuota();
  EXPECT_EQ(mappa.Cartella("~/Foto", false).Risposta["tot"], 1030);
}

TEST_F(MappaDisco, ARequestWhileMeasuringStartsNoSecondMeasuring) {
  albero.File(Qui("Grande/x"), 7).File(Qui("Grande/y/z"), 8).File(Qui("leggero"), 1);
  prova::Cancello cancello;
  albero.AllaLettura = [&](const std::string& cartella) {
    // Holds the worker inside the listing of Grande until the gate opens.
    if (cartella == Qui("Grande")) cancello.Entra();
  };
  Mappa mappa(albero.FunzioneDettagliata());
  prova::ApriAllaFine apri(cancello);

  // Only Grande is a subfolder. In the reply, leggero comes first and the unmeasured Grande comes
  // second.
  EXPECT_EQ(mappa.Cartella("~", false).Risposta["misurando"], 1);
  ASSERT_TRUE(cancello.AttendiDentro());
  const Mappa::Esito durante = mappa.Cartella("~", false);
  EXPECT_EQ(durante.Risposta["misurando"], 1);
  EXPECT_EQ(durante.Risposta["items"][1]["size"], -1);
  // Emptied while it measures: the measuring goes on and its sizes still arrive.
  mappa.Svuota();
  cancello.Apri();

  const Mappa::Esito dopo = FinoAllaFine(mappa, "~");
  EXPECT_EQ(Voci(dopo.Risposta), (std::vector<std::string>{"Grande/ 15", "leggero 1"}));
  // Grande was listed once: neither the second request nor Svuota started another measuring. 7+8
  // gives its size of 15.
  EXPECT_EQ(std::count(albero.Lette.begin(), albero.Lette.end(), Qui("Grande")), 1);
}

TEST_F(MappaDisco, EveryRequestSharesOnePoolAndEachFolderMeasuresAtMostFourAtOnce) {
  // 30 folders of 6 subfolders each, asked one after another as a page walking fast asks them.
  const int cartelle = 30, sotto = 6;
  for (int c = 0; c < cartelle; ++c) {
    // Builds C0..C29, each with subfolders S0..S5 that hold one 1-byte file f.
    for (int s = 0; s < sotto; ++s) albero.File(Qui(std::string("C").append(std::to_string(c)).append("/S").append(std::to_string(s)).append("/f")), 1);
  }
  std::mutex m;
  std::condition_variable cv;
  bool aperto = false;
  int dentro = 0, piuDentro = 0, piuInUna = 0;
  std::map<std::string, int> perCartella;
  // Each measurement waits at its first folder until the gate opens.
  albero.AllaLettura = [&](const std::string& cartella) {
    const std::string madre = Percorsi::Madre(cartella);
    // Only listings of Profilo/Cx/Sy are counted: their parent Cx has Profilo as its own parent.
    if (Percorsi::Madre(madre) != Profilo) return;
    std::unique_lock<std::mutex> l(m);
    // dentro counts workers blocked at once over all folders, perCartella counts them per Cx, and
    // the maxima record the peaks.
    piuDentro = std::max(piuDentro, ++dentro);
    piuInUna = std::max(piuInUna, ++perCartella[madre]);
    cv.notify_all();
    cv.wait(l, [&] { return aperto; });
    --dentro;
    --perCartella[madre];
  };
  Mappa mappa(albero.FunzioneDettagliata());
  for (int c = 0; c < cartelle; ++c) EXPECT_EQ(mappa.Cartella("~/C" + std::to_string(c), false).Risposta["misurando"], sotto);
  {
    std::unique_lock<std::mutex> l(m);
    // Waits until the whole pool is blocked, i.e. every worker holds one subfolder.
    EXPECT_TRUE(cv.wait_for(l, 10s, [&] { return dentro == static_cast<int>(Mappa::Misuratori()); }));
  }
  // Whatever else is asked meanwhile waits for the pool.
  std::this_thread::sleep_for(50ms);
  // These repeated requests must add no worker while the pool is full, so piuDentro stays at
  // Misuratori.
  for (int c = 0; c < cartelle; ++c) mappa.Cartella("~/C" + std::to_string(c), false);
  {
    std::lock_guard<std::mutex> l(m);
    EXPECT_EQ(piuDentro, static_cast<int>(Mappa::Misuratori()));
    aperto = true;
    cv.notify_all();
  }
  for (int c = 0; c < cartelle; ++c) {
    const Mappa::Esito fine = FinoAllaFine(mappa, "~/C" + std::to_string(c));
    EXPECT_FALSE(fine.Risposta.contains("misurando")) << c;
    // Each Cx totals 6: six subfolders of one byte each.
    EXPECT_EQ(fine.Risposta["tot"], sotto) << c;
  }
  // The per-folder cap is reached exactly: MisureInsieme, or the pool size when that is smaller.
  EXPECT_EQ(piuInUna, std::min<int>(Mappa::MisureInsieme, static_cast<int>(Mappa::Misuratori())));
  EXPECT_LE(piuDentro, static_cast<int>(Mappa::Misuratori()));
}

TEST_F(MappaDisco, TwoThousandItemsButEveryEntryCounts) {
  std::int64_t somma = 0;
  // Sizes 1..2500 sum to 3126250. The reply keeps the 2000 largest, f2500 down to f501, but tot
  // counts every file.
  for (int i = 1; i <= 2500; ++i) {
    albero.File(Qui("Molti/f" + std::to_string(i)), i);
    somma += i;
  }
  Mappa mappa(albero.FunzioneDettagliata());
  const Mappa::Esito esito = mappa.Cartella("~/Molti", false);
  ASSERT_EQ(esito.Risposta["items"].size(), 2000u);
  EXPECT_EQ(esito.Risposta["items"][0]["nome"], "f2500");
  EXPECT_EQ(esito.Risposta["items"][1999]["nome"], "f501");
  EXPECT_EQ(esito.Risposta["tot"], somma);
}

TEST_F(MappaDisco, FoldersThatCannotBeListedAnswerTheirErrorAndKeepNothing) {
  // Negata gives a permission error (403 mappa.permessi) and Rotta an unreadable folder (403
  // mappa.illeggibile). A missing path and a file both give 404.
  albero.Negata(Qui("Chiusa")).Rotta(Qui("Guasta")).File(Qui("file.txt"), 3);
  struct Caso {
    const char* percorso;
    int stato;
    const char* err;
    const char* codice;
  };
  const Caso casi[] = {
      {"~/Chiusa", 403, "cartella non leggibile (permessi)", "mappa.permessi"},
      {"~/Guasta", 403, "cartella non leggibile", "mappa.illeggibile"},
      {"~/Manca", 404, "cartella non trovata", "mappa.assente"},
      {"~/file.txt", 404, "cartella non trovata", "mappa.assente"},
  };
  Mappa mappa(albero.FunzioneDettagliata());
  for (const Caso& c : casi) {
    for (int volta = 0; volta < 2; ++volta) {  // nothing kept: the second request lists again
      const Mappa::Esito esito = mappa.Cartella(c.percorso, false);
      EXPECT_EQ(esito.Stato, c.stato) << c.percorso;
      EXPECT_EQ(TestoJson(esito.Risposta), TestoJson(Json{{"err", c.err}, {"codice", c.codice}})) << c.percorso;
    }
  }
  // Four paths listed on both requests make 8, so no failed listing was kept.
  EXPECT_EQ(albero.Lette.size(), 8u);
}

TEST_F(MappaDisco, AFailedMeasuringIsDroppedAndTheNextRequestMeasuresWhatIsMissing) {
  for (const char* nome : {"A", "B", "C", "D", "E", "F"}) albero.File(Qui(std::string(nome) + "/dati"), 100);
  std::atomic<int> guasti{1};
  albero.AllaLettura = [&](const std::string& cartella) {
    // Not a std::exception: the size walk lets it through, as it lets a cancellation through.
    if (cartella == Qui("C") && guasti.fetch_sub(1) > 0) throw 7;
  };
  Mappa mappa(albero.FunzioneDettagliata());
  EXPECT_EQ(mappa.Cartella("~", false).Risposta["misurando"], 6);
  const Mappa::Esito dopo = FinoAllaFine(mappa, "~");
  EXPECT_EQ(dopo.Risposta["tot"], 600);
  EXPECT_FALSE(dopo.Risposta.contains("misurando"));
  // The failed measuring was dropped, and a later request listed C again, giving 6×100 = 600.
  EXPECT_GE(std::count(albero.Lette.begin(), albero.Lette.end(), Qui("C")), 2);
}

// Under the sanitizers: a worker that touched the map after its end would be a use after free.
TEST_F(MappaDisco, ClosingWhileMeasuringStopsTheWorkersAndWaitsForThem) {
  // By append: GCC 12 warns falsely (-Wrestrict) on a literal plus std::to_string.
  for (int i = 0; i < 40; ++i) albero.File(Qui(std::string("S").append(std::to_string(i)).append("/f")), 1);
  prova::Cancello cancello;
  // Every worker stops at its first subfolder until the gate opens.
  albero.AllaLettura = [&](const std::string& cartella) {
    // The profile listing passes; each worker then blocks at its S folder.
    if (cartella != Profilo) cancello.Entra();
  };
  prova::ApriAllaFine apri(cancello);
  // Held by pointer so that the destructor can run on another thread while the workers are
  // blocked.
  auto mappa = std::make_unique<Mappa>(albero.FunzioneDettagliata());
  EXPECT_EQ(mappa->Cartella("~", false).Risposta["misurando"], 40);
  ASSERT_TRUE(cancello.AttendiDentro());

  std::atomic<bool> partita{false};
  std::atomic<bool> chiusa{false};
  std::thread chiusura([&] {
    partita = true;
    mappa.reset();
    chiusa = true;
  });
  // Starting a thread can take long (under wine above all); once it runs, the destructor's first
  // step, the cancellation, follows at once.
  while (!partita) std::this_thread::sleep_for(1ms);
  // The gate is still closed, so the destructor must still be waiting for its workers.
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(chiusa.load()) << "the map ended while a worker still ran";
  cancello.Apri();
  chiusura.join();
  EXPECT_TRUE(chiusa.load());
  // The workers finished the folder they were in and stopped there instead of measuring the rest.
  EXPECT_LE(albero.Lette.size(), 1u + Mappa::MisureInsieme);
}

// The real listing of each platform, on real files.
TEST(MappaSulDisco, RealFoldersAreMeasured) {
  prova::CartellaProva cartella;
  prova::AmbienteDiProva ambiente;
  // A default-built Mappa uses the real listing of the platform on a real temporary folder.
  ambiente.finto.cartelle[CartellaNota::Profilo] = cartella.Percorso();
  cartella.File("uno.bin", std::string(1500, 'x'));
  cartella.File("Sotto/due.bin", std::string(700, 'y'));
  cartella.File("Sotto/Ancora/tre.bin", std::string(300, 'z'));
  cartella.File(".git/HEAD", std::string(9000, 'g'));
  Mappa mappa;
  const Mappa::Esito esito = FinoAllaFine(mappa, "~");
  ASSERT_EQ(esito.Stato, 200) << TestoJson(esito.Risposta);
  // .git is skipped; Sotto is 700+300 = 1000, counting its nested Ancora.
  EXPECT_EQ(Voci(esito.Risposta), (std::vector<std::string>{"uno.bin 1500", "Sotto/ 1000"}));
  EXPECT_EQ(mappa.Cartella("~/Sotto", false).Risposta["path"], "~/Sotto");
  EXPECT_EQ(mappa.Cartella("~/Manca", false).Stato, 404);
}

}  // namespace
}  // namespace torvin
