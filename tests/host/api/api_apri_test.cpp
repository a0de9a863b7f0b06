// Opening a path, showing it in Explorer and showing a duplicate: what the routes refuse, in
// both builds.

#include "supporto/pulizia_prova.h"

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

TEST_F(ApiApri, RevealNeedsAGroupOfTheDuplicates) {
  EXPECT_EQ(Esito(Chiedi("/api/reveal", R"({"group":0})")), R"(400 {"err":"gruppo inesistente"})");
  duplicati = {prova::Trovato("duplicates")};
  duplicati[0]->Gruppi = {prova::Copie({File("a.bin"), File("b.bin")}, 1)};
  Scansiona();
  for (const char* corpo : {"{}", R"({"group":1})", R"({"group":-1})", R"({"group":"0"})", R"({"group":0.5})"}) {
    EXPECT_EQ(Esito(Chiedi("/api/reveal", corpo)), R"(400 {"err":"gruppo inesistente"})") << corpo;
  }
}

}  // namespace
}  // namespace torvin
