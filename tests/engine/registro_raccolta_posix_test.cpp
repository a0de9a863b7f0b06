// What the next start finds of a run that stopped: a request's side file folded into the journal
// by what the Recycle Bin holds and what the journal already lists, and the temporaries of a
// replace removed. Natively: thousands of Recycle Bin records laid out in no time, links, and a
// second process.

#include "engine/registro.h"

#include "engine/base/file.h"
#include "engine/base/file_nostri.h"
#include "engine/base/percorsi.h"
#include "engine/base/sostituibile.h"
#include "supporto/ambiente_finto.h"
#include "supporto/cartella_prova.h"
#include "supporto/cestino_prova.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

namespace torvin {
namespace {

namespace fs = std::filesystem;

class RaccoltaTest : public ::testing::Test {
 protected:
  RaccoltaTest() {
    ambiente.finto.cartelle[CartellaNota::Profilo] = profilo;
    ambiente.finto.cartelle[CartellaNota::DatiLocali] = scratch.Sotto("home/AppData/Local");
    File::CreaCartelle(Registro::CartellaDati());
  }

  std::string Dati(std::string_view nome) const { return Percorsi::Unisci(Registro::CartellaDati(), std::string(nome)); }
  // The side files of requests in the data folder.
  std::vector<std::string> Laterali() const {
    std::vector<std::string> nomi;
    for (const auto& voce : fs::directory_iterator(prova::Fs(Registro::CartellaDati()))) {
      const std::string nome = voce.path().filename().string();
      if (nome.starts_with("registro-in-corso-")) nomi.push_back(nome);
    }
    return nomi;
  }
  // Every item the journal lists, by its path as written, with how many times; and the bytes
  // its entries count.
  struct Elenco {
    std::map<std::string, int> Volte;
    std::int64_t Byte = 0;
  };
  static Elenco Elencati() {
    Elenco elenco;
    for (const Json& voce : Registro::Leggi()) {
      elenco.Byte += voce["tot"].get<std::int64_t>();
      for (const Json& elemento : voce["items"]) {
        EXPECT_TRUE(elemento["trash"].is_string()) << TestoJson(elemento).substr(0, 80);
        ++elenco.Volte[elemento["orig"].get<std::string>()];
      }
    }
    return elenco;
  }

  prova::CartellaProva scratch;
  const std::string profilo = scratch.Cartella("home");
  prova::AmbienteDiProva ambiente;
  prova::DiscoDiProva disco{scratch.Percorso()};
  prova::CestinoUtenteDiProva cestino;
};

// An entry too long for one line, its write stopped after any of its lines (a full disk, a power
// cut) with the process gone before its side file: the next reader lists every move once, the
// lines already there as they are and the rest in an entry of their own, and the side file goes.
TEST_F(RaccoltaTest, AnEntryCutAfterAnyOfItsLinesHasEveryMoveListedOnceAfterTheNextStart) {
  // Long names: each item is some 20 KB, so that a hundred and more fill three lines.
  std::vector<std::string> percorsi;
  std::vector<std::string> posti;
  for (int i = 0; i < 130; ++i) {
    percorsi.push_back(Percorsi::Unisci(profilo, std::to_string(i) + std::string(20000, 'n') + ".tmp"));
    posti.push_back(cestino.Entrata(std::to_string(i) + ".tmp", percorsi.back()));
  }
  const auto richiesta = [&](std::size_t fermaDopo) -> std::size_t {
    std::size_t scritte = 0;
    const Registro::DopoLaRiga dopo{[&](std::size_t k) {
      scritte = k;
      return k != fermaDopo;
    }};
    const Sostituzione<Registro::DopoLaRiga> sostituita(dopo);
    Registro::Aperto aperto = Registro::Aperto::Apri();
    EXPECT_TRUE(aperto) << aperto.Errore();
    std::vector<Cestino::Spostato> spostati;
    for (std::size_t i = 0; i < percorsi.size(); ++i) {
      EXPECT_TRUE(aperto.Aggiungi(percorsi[i], {}, 10));
      spostati.push_back({percorsi[i], posti[i]});
    }
    const auto errore = aperto.Scrivi("Categoria: Molti", spostati, 10 * static_cast<std::int64_t>(percorsi.size()));
    EXPECT_EQ(errore.has_value(), fermaDopo != 0);
    return scritte;
  };
  const std::size_t righe = richiesta(0);
  ASSERT_GE(righe, 3u);
  fs::remove(prova::Fs(Dati("registro.jsonl")));

  for (std::size_t k = 1; k <= righe; ++k) {
    SCOPED_TRACE("stopped after line " + std::to_string(k) + " of " + std::to_string(righe));
    richiesta(k);
    EXPECT_EQ(Laterali().size(), 1u);
    // Every item once, each with its place in the Recycle Bin, and the request's bytes once.
    const Elenco elencati = Elencati();
    EXPECT_EQ(elencati.Volte.size(), percorsi.size());
    for (const auto& [orig, volte] : elencati.Volte) EXPECT_EQ(volte, 1) << orig.substr(0, 40);
    EXPECT_EQ(elencati.Byte, 10 * static_cast<std::int64_t>(percorsi.size()));
    EXPECT_EQ(Laterali(), std::vector<std::string>{});
    fs::remove(prova::Fs(Dati("registro.jsonl")));
  }
}

// A side file's line is written before its move: a line whose file has no record in the Recycle
// Bin written since the request began never reached it, and is dropped; a side file with nothing
// left goes without an entry.
TEST_F(RaccoltaTest, ALineWhoseFileNeverReachedTheRecycleBinIsDropped) {
  struct Caso {
    const char* nome;
    bool inCestino;               // a record of the move in the Recycle Bin
    bool alSuoPosto;              // the file still where it was
    bool recordVecchio = false;  // that record dates from before the request
  };
  const Caso casi[] = {
      {"in the Recycle Bin", true, false},
      {"still in place", false, true},
      {"gone, no record", false, false},
      {"a record from before the request", true, false, true},
  };
  // The request began a minute ago, by the clock that dates the records.
  const auto adesso = std::chrono::system_clock::now();
  ambiente.finto.oraMs = std::chrono::duration_cast<std::chrono::milliseconds>(adesso.time_since_epoch()).count();
  const auto lato = [&](const std::vector<std::string>& percorsi) {
    std::string righe = R"({"id":"0123456789ab","ts":)" + std::to_string(ambiente.finto.oraMs / 1000 - 60) + "}\n";
    for (const std::string& p : percorsi) righe += R"({"percorso":)" + TestoJson(Json(p)) + R"(,"byte":1})" "\n";
    File::Scrivi(Dati("registro-in-corso-0123456789ab.jsonl"), righe);
  };
  std::vector<std::string> percorsi;
  std::string atteso;
  for (const Caso& caso : casi) {
    percorsi.push_back(Percorsi::Unisci(profilo, std::string(caso.nome) + ".txt"));
    if (caso.alSuoPosto) prova::ScriviTutto(percorsi.back(), "resta");
    if (!caso.inCestino) continue;
    const std::string r = cestino.Entrata(std::string(caso.nome) + ".txt", percorsi.back());
    if (caso.recordVecchio) {
      fs::last_write_time(prova::Fs(prova::CestinoUtenteDiProva::I(r)), fs::file_time_type::clock::now() - std::chrono::hours(24 * 700));
    } else {
      atteso = "~/" + std::string(caso.nome) + ".txt";
    }
  }
  lato(percorsi);
  const Json voci = Registro::Leggi();
  ASSERT_EQ(voci.size(), 1u);
  EXPECT_EQ(voci[0]["id"], "0123456789ab");
  EXPECT_EQ(voci[0]["tot"], 1);
  ASSERT_EQ(voci[0]["items"].size(), 1u);
  EXPECT_EQ(voci[0]["items"][0]["orig"], atteso);
  EXPECT_EQ(Laterali(), std::vector<std::string>{});
  EXPECT_EQ(prova::LeggiTutto(percorsi[1]), "resta");

  // Nothing of it reached the Recycle Bin: the side file goes, and the journal is not touched.
  const std::string prima = File::Leggi(Dati("registro.jsonl")).value();
  lato({percorsi[1], percorsi[2], percorsi[3]});
  EXPECT_EQ(Registro::Leggi().size(), 1u);
  EXPECT_EQ(Laterali(), std::vector<std::string>{});
  EXPECT_EQ(File::Leggi(Dati("registro.jsonl")), prima);
}

// A kill during a replace leaves its temporary beside the file: the next start removes it, and
// only it: never a name the layer does not make there, a link, a file with another name, a
// folder, nor one that another process of the program is writing now.
TEST_F(RaccoltaTest, TheNextStartRemovesWhatAKilledReplaceLeftAndNothingElse) {
  const File::PrimaDelloScambio crollo{[](const std::string&) { return false; }};
  {
    const Sostituzione<File::PrimaDelloScambio> sostituita(crollo);
    EXPECT_FALSE(File::SostituisciCon(Dati("lingua.txt"), "en"));
  }
  File::Scrivi(Dati("registro.jsonl.tmp"), "mezza riscrittura");
  const std::string fuori = scratch.File("fuori/altrui.txt", "altrui");
  fs::create_symlink(prova::Fs(fuori), prova::Fs(Dati("impostazioni.json.tmp")));
  fs::create_hard_link(prova::Fs(fuori), prova::Fs(Dati("aggiornamenti-url.txt.tmp")));
  File::Scrivi(Dati("appunti.txt.tmp"), "miei");
  fs::create_directory(prova::Fs(Dati("registro.blocco.tmp")));
  struct Caso {
    const char* nome;
    bool resta;
  };
  const Caso casi[] = {
      {"lingua.txt.tmp", false},        {"registro.jsonl.tmp", false}, {"impostazioni.json.tmp", true},
      {"aggiornamenti-url.txt.tmp", true}, {"appunti.txt.tmp", true},     {"registro.blocco.tmp", true},
  };
  ASSERT_TRUE(prova::Esiste(Dati("lingua.txt.tmp")));
  Registro::AllAvvio();
  for (const Caso& caso : casi) EXPECT_EQ(prova::Esiste(Dati(caso.nome)), caso.resta) << caso.nome;
  EXPECT_EQ(prova::LeggiTutto(fuori), "altrui");

  // Another process writing a replacement now: its temporary stays until that one lets go.
  int tubo[2];
  ASSERT_EQ(::pipe(tubo), 0);
  int ritorno[2];
  ASSERT_EQ(::pipe(ritorno), 0);
  const pid_t figlio = ::fork();
  if (figlio == 0) {
    File::Nostro esito;
    File::ScritturaNostra nuovo = File::ScritturaNostra::Apri(File::Temporaneo(Dati("lingua.txt")), esito);
    const char c = nuovo && nuovo.Scrivi("it") ? 'x' : '!';
    if (::write(tubo[1], &c, 1) != 1) ::_exit(3);
    char fine = 0;
    if (::read(ritorno[0], &fine, 1) != 1) ::_exit(4);
    ::_exit(nuovo.Sostituisci(Dati("lingua.txt")) ? 0 : 1);
  }
  char c = 0;
  ASSERT_EQ(::read(tubo[0], &c, 1), 1);
  EXPECT_EQ(c, 'x');
  Registro::AllAvvio();
  EXPECT_TRUE(prova::Esiste(Dati("lingua.txt.tmp")));
  ASSERT_EQ(::write(ritorno[1], "x", 1), 1);
  int stato = 0;
  ::waitpid(figlio, &stato, 0);
  EXPECT_TRUE(WIFEXITED(stato) && WEXITSTATUS(stato) == 0);
  EXPECT_EQ(prova::LeggiTutto(Dati("lingua.txt")), "it");
  for (int fd : {tubo[0], tubo[1], ritorno[0], ritorno[1]}) ::close(fd);
}

}  // namespace
}  // namespace torvin
