// Restores that meet another process: a second window restoring the same entry, and a restore
// killed midway, with the next start after it. Natively, where a forked child is the other window
// and the Recycle Bin is the stand-in's.

#include "engine/registro.h"

#include "engine/base/file.h"
#include "engine/base/percorsi.h"
#include "engine/base/sostituibile.h"
#include "engine/cestino.h"
#include "supporto/ambiente_finto.h"
#include "supporto/cartella_prova.h"
#include "supporto/cestino_prova.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace torvin {
namespace {

class RipristinoProcessiTest : public ::testing::Test {
 protected:
  RipristinoProcessiTest() {
    ambiente.finto.cartelle[CartellaNota::Profilo] = profilo;
    ambiente.finto.cartelle[CartellaNota::DatiLocali] = scratch.Sotto("home/AppData/Local");
  }

  // An entry of `n` files moved to the Recycle Bin, each "f<i>.txt" holding "dati <i>".
  void Voce(int n) {
    Json elementi = Json::array();
    posti.clear();
    for (int i = 0; i < n; ++i) {
      const std::string nome = "f" + std::to_string(i) + ".txt";
      posti.push_back(cestino.Entrata(nome, Percorsi::Unisci(profilo, nome), "dati " + std::to_string(i)));
      elementi.push_back(Json{{"orig", "~/" + nome}, {"trash", posti.back()}, {"rip", false}});
    }
    Registro::Accoda(Json{{"id", "op1"}, {"ts", 1}, {"azione", "Prova"}, {"tot", n}, {"items", std::move(elementi)}});
  }
  std::string Originale(int i) const { return Percorsi::Unisci(profilo, "f" + std::to_string(i) + ".txt"); }
  // The marks of the entry as the journal holds them now, after the next reader's fold.
  static std::vector<bool> Segni() {
    std::vector<bool> segni;
    const Registro::Trovata trovata = Registro::Trova("op1");
    if (!trovata.Voce) return segni;
    for (const Json& e : (*trovata.Voce)["items"]) segni.push_back(e["rip"] == true);
    return segni;
  }
  // How many of the journal's lines are the entry's.
  int Righe() const {
    const std::string testo = File::Leggi(Percorsi::Unisci(Registro::CartellaDati(), "registro.jsonl")).value_or("");
    int n = 0;
    for (std::size_t da = 0; (da = testo.find(R"("id":"op1")", da)) != std::string::npos; ++da) ++n;
    return n;
  }
  std::vector<std::string> Laterali() const {
    std::vector<std::string> nomi;
    for (const auto& voce : std::filesystem::directory_iterator(prova::Fs(Registro::CartellaDati()))) {
      const std::string nome = voce.path().filename().string();
      if (nome.starts_with("registro-ripristino-")) nomi.push_back(nome);
    }
    return nomi;
  }
  // Runs `figlio` in a child process; its result, written back, as text.
  struct Figlio {
    pid_t pid;
    int esito;  // read end
  };
  template <class F>
  static Figlio Avvia(F figlio) {
    int tubo[2];
    EXPECT_EQ(::pipe(tubo), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(tubo[0]);
      const std::string detto = figlio();
      if (::write(tubo[1], detto.data(), detto.size()) != static_cast<ssize_t>(detto.size())) ::_exit(3);
      ::_exit(0);
    }
    ::close(tubo[1]);
    return {pid, tubo[0]};
  }
  static std::string Attendi(const Figlio& f) {
    std::string detto;
    char pezzo[256];
    for (ssize_t n; (n = ::read(f.esito, pezzo, sizeof pezzo)) > 0;) detto.append(pezzo, static_cast<std::size_t>(n));
    ::close(f.esito);
    int stato = 0;
    ::waitpid(f.pid, &stato, 0);
    return detto;
  }
  // "<put back> <already restored elsewhere> <any other refusal>".
  static std::string Conti(const Registro::Ripristinata& r) {
    int gia = 0;
    int altri = 0;
    for (const auto& m : r.Mancati) (m.Perche.Id == "ripristino.gia_ripristinato" ? gia : altri) += 1;
    return std::to_string(r.Rimessi) + " " + std::to_string(gia) + " " + std::to_string(altri) + (r.Segni ? " segni" : "");
  }

  prova::CartellaProva scratch;
  const std::string profilo = scratch.Cartella("home");
  prova::AmbienteDiProva ambiente;
  prova::DiscoDiProva disco{scratch.Percorso()};
  prova::CestinoUtenteDiProva cestino;
  std::vector<std::string> posti;
};

// Two windows undo one entry: each item comes back once and is marked once, and the two replies
// together count it once, as put back by one and as already restored by the other (or not at all,
// when the other found it marked).
TEST_F(RipristinoProcessiTest, TwoProcessesRestoringOneEntryPutEachItemBackOnceAndCountItOnce) {
  struct Caso {
    const char* nome;
    int n;
    bool aMeta;  // the second begins once the first has put one item back, and ends before it goes on
  };
  const Caso casi[] = {{"the second begins midway through the first", 5, true}, {"both at once", 60, false}};
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.nome);
    Voce(caso.n);
    int via[2];
    int avanti[2];
    ASSERT_EQ(::pipe(via), 0);
    ASSERT_EQ(::pipe(avanti), 0);
    const Figlio primo = Avvia([&] {
      int rimessi = 0;
      const Cestino::Osservatore fermo{[&](const std::string&) {
        if (!caso.aMeta || ++rimessi != 1) return;
        char c = 'x';
        if (::write(via[1], &c, 1) != 1 || ::read(avanti[0], &c, 1) != 1) ::_exit(4);
      }};
      const Sostituzione<Cestino::Osservatore> sostituito(fermo);
      return Conti(Registro::Ripristina("op1", std::nullopt));
    });
    if (caso.aMeta) {
      char c = 0;
      ASSERT_EQ(::read(via[0], &c, 1), 1);
    }
    const std::string secondo = Conti(Registro::Ripristina("op1", std::nullopt));
    if (caso.aMeta) {
      EXPECT_EQ(secondo, "0 " + std::to_string(caso.n) + " 0");
      ASSERT_EQ(::write(avanti[1], "x", 1), 1);
    }
    const std::string detto = Attendi(primo);
    for (int fd : {via[0], via[1], avanti[0], avanti[1]}) ::close(fd);

    int ok1 = -1, gia1 = -1, altri1 = -1, ok2 = -1, gia2 = -1, altri2 = -1;
    ASSERT_EQ(std::sscanf(detto.c_str(), "%d %d %d", &ok1, &gia1, &altri1), 3) << detto;
    ASSERT_EQ(std::sscanf(secondo.c_str(), "%d %d %d", &ok2, &gia2, &altri2), 3) << secondo;
    EXPECT_EQ(ok1 + ok2, caso.n) << detto << " / " << secondo;
    EXPECT_EQ(altri1 + altri2, 0) << detto << " / " << secondo;
    EXPECT_LE(gia1 + ok1, caso.n);
    EXPECT_LE(gia2 + ok2, caso.n);
    for (int i = 0; i < caso.n; ++i) {
      EXPECT_EQ(prova::LeggiTutto(Originale(i)), "dati " + std::to_string(i)) << i;
      EXPECT_FALSE(prova::Esiste(posti[static_cast<std::size_t>(i)])) << i;
      EXPECT_FALSE(prova::Esiste(prova::CestinoUtenteDiProva::I(posti[static_cast<std::size_t>(i)]))) << i;
    }
    EXPECT_EQ(Segni(), std::vector<bool>(static_cast<std::size_t>(caso.n), true));
    EXPECT_EQ(Righe(), 1);
    EXPECT_EQ(Laterali(), std::vector<std::string>{});
    for (int i = 0; i < caso.n; ++i) std::filesystem::remove(prova::Fs(Originale(i)));
    std::filesystem::remove(prova::Fs(Percorsi::Unisci(Registro::CartellaDati(), "registro.jsonl")));
  }
}

// A restore killed right after its k-th item is back and before that item's record left the
// Recycle Bin: the next start marks exactly the items that are back, removes the record left
// without its item, and a new restore brings the rest.
TEST_F(RipristinoProcessiTest, ARestoreKilledAfterAnyItemIsMarkedAtTheNextStartAndLeavesNoRecordWithoutItsItem) {
  constexpr int n = 4;
  for (int k = 1; k <= n; ++k) {
    SCOPED_TRACE("killed after item " + std::to_string(k));
    Voce(n);
    const Figlio ucciso = Avvia([&] {
      int rimessi = 0;
      const Cestino::Osservatore fermo{[&](const std::string&) {
        if (++rimessi == k) ::_exit(9);
      }};
      const Sostituzione<Cestino::Osservatore> sostituito(fermo);
      Registro::Ripristina("op1", std::nullopt);
      return std::string("non ucciso");
    });
    EXPECT_EQ(Attendi(ucciso), "");
    EXPECT_EQ(Laterali().size(), 1u);

    std::vector<bool> tornati;
    for (int i = 0; i < n; ++i) tornati.push_back(prova::Esiste(Originale(i)));
    EXPECT_EQ(std::count(tornati.begin(), tornati.end(), true), k);
    EXPECT_EQ(Segni(), tornati);
    for (int i = 0; i < n; ++i) {
      const std::string& r = posti[static_cast<std::size_t>(i)];
      EXPECT_EQ(prova::Esiste(r), !tornati[static_cast<std::size_t>(i)]) << i;
      EXPECT_EQ(prova::Esiste(prova::CestinoUtenteDiProva::I(r)), !tornati[static_cast<std::size_t>(i)]) << i;
    }
    EXPECT_EQ(Laterali(), std::vector<std::string>{});

    const Registro::Ripristinata resto = Registro::Ripristina("op1", std::nullopt);
    EXPECT_EQ(Conti(resto), std::to_string(n - k) + " 0 0");
    EXPECT_EQ(Segni(), std::vector<bool>(n, true));
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(prova::LeggiTutto(Originale(i)), "dati " + std::to_string(i));
      std::filesystem::remove(prova::Fs(Originale(i)));
    }
    EXPECT_EQ(Righe(), 1);
    std::filesystem::remove(prova::Fs(Percorsi::Unisci(Registro::CartellaDati(), "registro.jsonl")));
  }
}

}  // namespace
}  // namespace torvin
