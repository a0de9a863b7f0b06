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

TEST_F(ApiApriShell, ANameThatIsNotValidUnicodeIsOpenedByItsExactFormNeverByItsLookAlike) {
  // A lone surrogate in its three-byte form, and a sibling whose name really holds U+FFFD.
  File("Documenti/twin_\xED\xA0\x80.txt");
  File("Documenti/twin_\xEF\xBF\xBD.txt");
  const std::string esatto = Formato::Espandi("~/Documenti/twin_\xED\xA0\x80.txt");
  const std::string corpo = R"({"path":"~/Documenti/twin_\uFFFD.txt","path_esatto":"~/Documenti/twin_%ED%A0%80.txt"})";
  EXPECT_EQ(Esito(Chiedi("/api/apri", corpo)), R"(200 {"ok":true})");
  EXPECT_EQ(Esito(Chiedi("/api/mostra", corpo)), R"(200 {"ok":true})");
  // An exact form that does not decode names nothing, not the text beside it.
  EXPECT_EQ(Esito(Chiedi("/api/apri", R"({"path":"~/Documenti/twin_\uFFFD.txt","path_esatto":"~/twin_%E"})")),
            R"(400 {"err":"percorso mancante"})");
  EXPECT_EQ(ShellFinta::Richieste(),
            (Richieste{{"apri", esatto}, {"C:\\Windows\\explorer.exe", "/select,\"" + esatto + "\""}}));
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
