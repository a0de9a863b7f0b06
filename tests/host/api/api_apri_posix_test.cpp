// What the open, show and reveal routes hand to the shell, through the native build's stand-in.

#include "engine/formato.h"
#include "host/api/esplora_posix.h"
#include "supporto/pulizia_prova.h"

namespace torvin {
namespace {

using Richieste = std::vector<std::pair<std::string, std::string>>;

// What showing a path in Explorer hands the shell.
std::pair<std::string, std::string> Mostra(const std::string& percorso) {
  return {"C:\\Windows\\explorer.exe", "/select,\"" + percorso + "\""};
}

class ApiApriShell : public prova::PuliziaTest {
 protected:
  ApiApriShell() {
    ambiente.finto.cartelle[CartellaNota::Windows] = "C:\\Windows";
    ShellFinta::Richieste().clear();
    ShellFinta::Errore().reset();
  }
  ~ApiApriShell() override {
    ShellFinta::Richieste().clear();
    ShellFinta::Errore().reset();
  }
};

TEST_F(ApiApriShell, DisplayPathsAreExpandedAndHandedOnAsTheyAre) {
  File("Documenti/lettera uno.txt");
  // Handed on in the Windows form the page's path expands to.
  const std::string file = Formato::Espandi("~/Documenti/lettera uno.txt");
  const std::string cartella = Formato::Espandi("~/Documenti");
  EXPECT_EQ(Esito(Chiedi("/api/apri", R"({"path":"~/Documenti/lettera uno.txt"})")), R"(200 {"ok":true})");
  EXPECT_EQ(Esito(Chiedi("/api/apri", R"({"path":"~/Documenti"})")), R"(200 {"ok":true})");
  EXPECT_EQ(Esito(Chiedi("/api/mostra", R"({"path":"~/Documenti/lettera uno.txt"})")), R"(200 {"ok":true})");
  EXPECT_EQ(ShellFinta::Richieste(), (Richieste{{"apri", file}, {"apri", cartella}, Mostra(file)}));

  // A failure to open is the shell's message; showing never fails.
  ShellFinta::Errore() = "Nessuna applicazione associata";
  EXPECT_EQ(Esito(Chiedi("/api/apri", R"({"path":"~/Documenti/lettera uno.txt"})")),
            R"(500 {"err":"Nessuna applicazione associata"})");
}

TEST_F(ApiApriShell, RevealShowsTheFirstCopyOfTheGroup) {
  duplicati = {prova::Trovato("duplicates")};
  const std::string primo = File("b/uno.bin"), secondo = File("a/due.bin");
  duplicati[0]->Gruppi = {prova::Copie({File("x.bin"), File("y.bin")}, 1), prova::Copie({primo, secondo}, 1)};
  Scansiona();
  EXPECT_EQ(Esito(Chiedi("/api/reveal", R"({"group":1})")), R"(200 {"ok":true})");
  EXPECT_EQ(ShellFinta::Richieste(), (Richieste{Mostra(primo)}));
}

TEST_F(ApiApriShell, ExplorerIsTheWindowsFoldersOwnAndNeverABareName) {
  const std::string file = File("Documenti/lettera.txt");
  EXPECT_EQ(Esito(Chiedi("/api/mostra", R"({"path":"~/Documenti/lettera.txt"})")), R"(200 {"ok":true})");
  EXPECT_EQ(ShellFinta::Richieste(),
            (Richieste{{"C:\\Windows\\explorer.exe", "/select,\"" + Formato::Espandi("~/Documenti/lettera.txt") + "\""}}));

  // Without the Windows folder Explorer is not started at all; showing still answers ok.
  ShellFinta::Richieste().clear();
  ambiente.finto.cartelle.erase(CartellaNota::Windows);
  EXPECT_EQ(Esito(Chiedi("/api/mostra", R"({"path":"~/Documenti/lettera.txt"})")), R"(200 {"ok":true})");
  EXPECT_TRUE(ShellFinta::Richieste().empty());
}

}  // namespace
}  // namespace torvin
