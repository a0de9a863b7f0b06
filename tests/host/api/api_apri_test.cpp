// Opening a path, showing it in Explorer and showing a duplicate: what the routes refuse, in
// both builds.

#include "engine/formato.h"
#include "supporto/cartella_prova.h"
#include "supporto/pulizia_prova.h"

#include <filesystem>

namespace torvin {
namespace {

class ApiApri : public prova::PuliziaTest {};

TEST_F(ApiApri, RefusesAMissingPathAndOneThatIsGone) {
  struct Caso {
    const char* rotta;
    const char* corpo;
    const char* atteso;
  };
  const Caso casi[] = {
      {"/api/apri", "{}", R"(400 {"err":"percorso mancante"})"},
      {"/api/mostra", R"({"path":""})", R"(400 {"err":"percorso mancante"})"},
      {"/api/apri", R"({"path":7})", R"(400 {"err":"percorso mancante"})"},
      {"/api/apri", R"({"path":"~/sparito.txt"})", R"(404 {"err":"non esiste più"})"},
      {"/api/mostra", R"({"path":"~/sparita/"})", R"(404 {"err":"non esiste più"})"},
  };
  for (const Caso& c : casi) EXPECT_EQ(Esito(Chiedi(c.rotta, c.corpo)), c.atteso) << c.rotta << " " << c.corpo;
}

// Each path below must be answered 400 "percorso non consentito" on both routes; the last one
// names a file that exists and appends a NUL byte and an extension, so only the NUL can cause the
// refusal.
TEST_F(ApiApri, RefusesNetworkRelativeAndNulPathsBeforeTouchingThem) {
  File("Documenti/lettera.txt");
  // The same file named from the current folder: it exists, and is still refused.
  std::error_code ec;
  // The relative form can fail, for instance when the current folder is on another drive; the
  // error code then holds the failure and the relative form is left out at the push below.
  const auto relativa = std::filesystem::relative(prova::Fs(InProfilo("Documenti/lettera.txt")), std::filesystem::current_path(), ec);
  std::vector<std::string> percorsi = {
      "\\\\server\\share\\x.exe",
      "//server/share/x.exe",
      "\\\\?\\UNC\\server\\share\\x.exe",
      "\\\\?\\GLOBALROOT\\Device\\Mup\\server\\share\\x.exe",
      "Documenti\\lettera.txt",
      "\\Documenti\\lettera.txt",
      "C:lettera.txt",
      Formato::Espandi("~/Documenti/lettera.txt") + std::string(1, '\0') + ".exe",
  };
  if (!ec && !relativa.empty()) percorsi.push_back(prova::Testo(relativa));
  for (const char* rotta : {"/api/apri", "/api/mostra"}) {
    for (const std::string& percorso : percorsi) {
      // The body is built as a Json object and passed to api->Gestisci, not parsed from text, so
      // the embedded NUL byte reaches the route inside the string.
      Json corpo = Json::object();
      corpo["path"] = percorso;
      EXPECT_EQ(Esito(api->Gestisci(rotta, corpo)), R"(400 {"err":"percorso non consentito"})") << rotta << " " << percorso;
    }
  }
}

TEST_F(ApiApri, RevealNeedsAGroupOfTheDuplicates) {
  // Before any scan there is no duplicates finding, so even group 0 names nothing.
  EXPECT_EQ(Esito(Chiedi("/api/reveal", R"({"group":0})")), R"(400 {"err":"gruppo inesistente"})");
  duplicati = {prova::Trovato("duplicates")};
  duplicati[0]->Gruppi = {prova::Copie({File("a.bin"), File("b.bin")}, 1)};
  Scansiona();
  // With a single group, index 1 is past the end, and -1, a string and a fraction are not a usable
  // index, so each is refused like a missing group.
  for (const char* corpo : {"{}", R"({"group":1})", R"({"group":-1})", R"({"group":"0"})", R"({"group":0.5})"}) {
    EXPECT_EQ(Esito(Chiedi("/api/reveal", corpo)), R"(400 {"err":"gruppo inesistente"})") << corpo;
  }
}

}  // namespace
}  // namespace torvin
