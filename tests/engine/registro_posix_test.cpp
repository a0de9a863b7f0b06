// One journal for every process of the program: a second process (a forked child, as a second
// window would be) rewrites it while this one appends.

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

#include <chrono>
#include <thread>

namespace torvin {
namespace {

class RegistroProcessiTest : public ::testing::Test {
 protected:
  RegistroProcessiTest() {
    ambiente.finto.cartelle[CartellaNota::Profilo] = scratch.Cartella("home");
    ambiente.finto.cartelle[CartellaNota::DatiLocali] = scratch.Sotto("home/AppData/Local");
    File::CreaCartelle(Registro::CartellaDati());
    File::Scrivi(Percorsi::Unisci(Registro::CartellaDati(), "registro.jsonl"),
                 std::string(File::Bom) + R"({"id":"e1","items":[{"rip":false}]})" "\n");
  }

  // A child process rewrites the journal, restoring "e1", and stays between its read and its swap
  // for `sosta`; this returns once the child is there.
  pid_t RiscriveInUnAltroProcesso(std::chrono::milliseconds sosta) {
    int tubo[2];
    EXPECT_EQ(::pipe(tubo), 0);
    const pid_t figlio = ::fork();
    if (figlio == 0) {
      ::close(tubo[0]);
      const File::PrimaDelloScambio fermo{[&](const std::string&) {
        const char c = 'x';
        if (::write(tubo[1], &c, 1) != 1) ::_exit(3);
        std::this_thread::sleep_for(sosta);
        return true;
      }};
      const Sostituzione<File::PrimaDelloScambio> sostituita(fermo);
      const bool fatto = static_cast<bool>(Registro::Riscrivi({{"e1", Json{{"id", "e1"}, {"items", Json::array({Json{{"rip", true}}})}}}}));
      ::_exit(fatto ? 0 : 1);
    }
    ::close(tubo[1]);
    char c = 0;
    EXPECT_EQ(::read(tubo[0], &c, 1), 1);
    ::close(tubo[0]);
    return figlio;
  }

  static int Fine(pid_t figlio) {
    int stato = 0;
    ::waitpid(figlio, &stato, 0);
    return WIFEXITED(stato) ? WEXITSTATUS(stato) : -1;
  }

  static std::vector<std::string> Id() {
    std::vector<std::string> id;
    for (const auto& v : Registro::Leggi()) id.push_back(v.value("id", std::string("?")));
    return id;
  }

  prova::CartellaProva scratch;
  prova::DiscoDiProva disco{scratch.Percorso()};
  prova::AmbienteDiProva ambiente;
};

// The append waits for the other process's rewrite and lands in the journal it swapped in.
TEST_F(RegistroProcessiTest, AnAppendDuringAnotherProcesssRewriteIsKept) {
  const pid_t figlio = RiscriveInUnAltroProcesso(std::chrono::milliseconds(300));
  Registro::Accoda(Json{{"id", "e2"}, {"items", Json::array()}});
  EXPECT_EQ(Fine(figlio), 0);
  EXPECT_EQ(Id(), (std::vector<std::string>{"e2", "e1"}));
  EXPECT_EQ(Registro::Leggi().back()["items"][0]["rip"], true) << "the child's rewrite holds";
}

// Where the other process keeps the journal past the wait, the move says it was not journalled,
// with its code, and nothing of the other's rewrite is lost; the move's side file is folded in
// once the journal is free again.
TEST_F(RegistroProcessiTest, AMoveThatCannotTakeItsTurnSaysSoAndLosesNothing) {
  Registro::Aperto aperto = Registro::Aperto::Apri();
  ASSERT_TRUE(aperto) << aperto.Errore();
  const std::string a = scratch.File("home/a.txt");
  ASSERT_TRUE(aperto.Aggiungi(a, {}, 3));
  ASSERT_EQ(Cestino::Sposta({a}).Spostati.size(), 1u);
  const Registro::Attesa breve{std::chrono::milliseconds(100)};
  const Sostituzione<Registro::Attesa> sostituita(breve);
  const pid_t figlio = RiscriveInUnAltroProcesso(std::chrono::milliseconds(1500));
  const auto errore = aperto.Scrivi("Prova", {{a, std::nullopt}}, 3);
  ASSERT_TRUE(errore);
  EXPECT_EQ(aperto.Perche().Id, "registro.occupato") << *errore;
  EXPECT_EQ(Fine(figlio), 0);
  const std::vector<std::string> id = Id();
  ASSERT_EQ(id.size(), 2u);
  EXPECT_EQ(id[1], "e1");
  EXPECT_EQ(Registro::Leggi()[0]["interrotta"], true);
  EXPECT_EQ(Registro::Leggi()[0]["items"][0]["orig"], "~/a.txt");
}

}  // namespace
}  // namespace torvin
