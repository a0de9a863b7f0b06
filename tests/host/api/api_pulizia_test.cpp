// The findings and clean-up routes over real scratch files, in both builds: natively through
// the stand-in Recycle Bin, under wine through the shell.

#include "supporto/pulizia_prova.h"

#include "engine/base/file.h"
#include "engine/formato.h"

#include <chrono>
#include <filesystem>
#include <stdexcept>

namespace torvin {
namespace {

using prova::Copie;
using prova::Trovato;

class ApiVoci : public prova::PuliziaTest {};
class ApiCestina : public prova::PuliziaTest {};
class ApiDuplicati : public prova::PuliziaTest {};

std::vector<std::string> PercorsiDi(const Json& risposta) {
  std::vector<std::string> percorsi;
  for (const auto& v : risposta["items"]) percorsi.push_back(v["path"].get<std::string>());
  return percorsi;
}

TEST_F(ApiVoci, PagesThroughItemsInTheOrderAsked) {
  auto r = Trovato("grandi-file");
  r->Voci = {{InProfilo("b.txt"), 10, 100},
             {InProfilo("A.txt"), 30, 300},
             {InProfilo("c.txt"), 20, 200},
             {InProfilo("sub/a.txt"), 20, 300}};
  pulizia = {r};
  Scansiona();

  Risposta risposta = Chiedi("/api/voci", R"({"id":"grandi-file"})");
  ASSERT_EQ(risposta.Stato, 200);
  EXPECT_EQ(risposta.Corpo["count"], 4);
  EXPECT_EQ(risposta.Corpo["da"], 0);
  EXPECT_EQ(TestoJson(risposta.Corpo["items"][0]),
            R"({"path":"~/A.txt","size":30,"size_h":"30 B","when":"1970-01-01 00:05","mtime":300})");
  // Largest first; equal sizes keep the finding's order.
  EXPECT_EQ(PercorsiDi(risposta.Corpo), (std::vector<std::string>{"~/A.txt", "~/c.txt", "~/sub/a.txt", "~/b.txt"}));

  // By name regardless of case, then by the whole path.
  risposta = Chiedi("/api/voci", R"({"id":"grandi-file","ordine":"nome"})");
  EXPECT_EQ(PercorsiDi(risposta.Corpo), (std::vector<std::string>{"~/A.txt", "~/sub/a.txt", "~/b.txt", "~/c.txt"}));
  risposta = Chiedi("/api/voci", R"({"id":"grandi-file","ordine":"data"})");
  EXPECT_EQ(PercorsiDi(risposta.Corpo), (std::vector<std::string>{"~/A.txt", "~/sub/a.txt", "~/c.txt", "~/b.txt"}));
  // The finding itself keeps its order.
  EXPECT_EQ(r->Voci[0].Percorso, InProfilo("b.txt"));

  struct Caso {
    const char* corpo;
    int da;
    std::vector<std::string> percorsi;
  };
  const Caso casi[] = {
      {R"({"id":"grandi-file","da":1,"quante":2})", 1, {"~/c.txt", "~/sub/a.txt"}},
      {R"({"id":"grandi-file","quante":0})", 0, {"~/A.txt"}},
      {R"({"id":"grandi-file","da":-5,"quante":1})", 0, {"~/A.txt"}},
      {R"({"id":"grandi-file","da":10})", 10, {}},
      {R"({"id":"grandi-file","da":"2","quante":1.0})", 0, {"~/A.txt", "~/c.txt", "~/sub/a.txt", "~/b.txt"}},
  };
  for (const auto& c : casi) {
    risposta = Chiedi("/api/voci", c.corpo);
    EXPECT_EQ(risposta.Corpo["da"], c.da) << c.corpo;
    EXPECT_EQ(risposta.Corpo["count"], 4) << c.corpo;
    EXPECT_EQ(PercorsiDi(risposta.Corpo), c.percorsi) << c.corpo;
  }

  for (const char* corpo : {R"({"id":"nessuna"})", "{}", R"({"id":7})"}) {
    EXPECT_EQ(Esito(Chiedi("/api/voci", corpo)), R"(400 {"err":"categoria inesistente"})") << corpo;
  }
}

TEST_F(ApiVoci, APageHoldsAtMost20000Items) {
  auto r = Trovato("molti");
  r->Voci.assign(20001, Voce{InProfilo("f"), 1});
  pulizia = {r};
  Scansiona();
  const Risposta risposta = Chiedi("/api/voci", R"({"id":"molti","quante":50000})");
  EXPECT_EQ(risposta.Corpo["count"], 20001);
  EXPECT_EQ(risposta.Corpo["items"].size(), 20000u);
}

TEST_F(ApiCestina, AWholeFindingGoesToTheRecycleBinAndIsJournalled) {
  const std::string a = File("temp/a.txt", "aaaa");
  const std::string b = File("temp/b.txt");
  const std::string inUso = File("temp/in-uso.txt");
  auto temp = Trovato("temp-utente");
  // The item in use goes last: the shell stops at the first item it cannot move.
  temp->Voci = {{a, 4}, {b, 1}, {InProfilo("temp/sparito.txt"), 7}, {inUso, 1}};
  auto report = Trovato("rapporto", "report");
  report->Voci = {{File("tenuto.txt"), 1}};
  auto conGruppi = Trovato("con-gruppi");
  conGruppi->Voci = {{File("anche.txt"), 1}};
  conGruppi->Gruppi = {Copie({File("g1.txt"), File("g2.txt")}, 1)};
  pulizia = {temp, report, conGruppi};
  Scansiona();

  for (const char* corpo : {R"({"id":"rapporto"})", R"({"id":"con-gruppi"})", R"({"id":"nessuna"})", "{}"}) {
    EXPECT_EQ(Esito(Chiedi("/api/trash", corpo)), R"(400 {"err":"categoria non cestinabile"})") << corpo;
  }
  EXPECT_TRUE(prova::Esiste(InProfilo("tenuto.txt")));
  EXPECT_TRUE(prova::Esiste(InProfilo("anche.txt")));
  EXPECT_EQ(Registro::Leggi(), Json::array());

  const int versione = api->Coordinatore().Versione();
  Risposta risposta;
  {
    prova::FileInUso tenuto(inUso);
    risposta = Chiedi("/api/trash", R"({"id":"temp-utente"})");
  }
  // The file already gone counts neither as moved nor as failed: it is said gone.
  EXPECT_EQ(Esito(risposta), R"(200 {"ok":2,"failed":1,"spariti":["~/temp/sparito.txt"]})");
  EXPECT_FALSE(prova::Esiste(a));
  EXPECT_TRUE(prova::Esiste(inUso));
  // The list is emptied whole, the failed item included.
  EXPECT_TRUE(temp->Voci.empty());
  EXPECT_GT(api->Coordinatore().Versione(), versione);

  const Json voci = Registro::Leggi();
  ASSERT_EQ(voci.size(), 1u);
  EXPECT_EQ(voci[0]["azione"], "Categoria: Nome temp-utente");
  EXPECT_EQ(voci[0]["tot"], 5);  // the bytes of what moved
  ASSERT_EQ(voci[0]["items"].size(), 2u);
  EXPECT_EQ(voci[0]["items"][0]["orig"], "~/temp/a.txt");
  EXPECT_EQ(voci[0]["items"][1]["orig"], "~/temp/b.txt");
}

TEST_F(ApiCestina, ASelectionIsCheckedAgainstTheFindings) {
  std::string troppe = R"({"sel":[)";
  for (int i = 0; i < 501; ++i) troppe += std::string(i ? "," : "") + "{}";
  troppe += "]}";
  for (const std::string& corpo : {troppe, std::string(R"({"sel":[]})"), std::string(R"({"sel":{"id":"x"}})"), std::string("{}")}) {
    EXPECT_EQ(Esito(Chiedi("/api/trash_sel", corpo)), R"(400 {"err":"selezione non valida"})") << corpo.substr(0, 20);
  }

  EXPECT_EQ(Esito(Chiedi("/api/trash_sel", R"({"sel":[{"id":"nessuna"},{"path":"x"},5]})")),
            R"(400 {"err":"niente da cestinare","saltati":["nessuna","?"]})");
  std::string dieci = R"({"sel":[)";
  for (int i = 0; i < 10; ++i) dieci += std::string(i ? "," : "") + R"({"id":"n)" + std::to_string(i) + R"("})";
  dieci += "]}";
  // The first 8, and how many in all, so that the page can account for every entry it sent.
  EXPECT_EQ(Esito(Chiedi("/api/trash_sel", dieci)),
            R"(400 {"err":"niente da cestinare","saltati":["n0","n1","n2","n3","n4","n5","n6","n7"],"saltati_n":10})");
}

// A group or a path that names nothing as sent never stands for the finding's loose items; the
// entry is recorded as it was sent, by its exact form when it came with one.
TEST_F(ApiCestina, AGroupOrPathOfAnotherKindIsSkippedNeverTheWholeFinding) {
  const std::string sciolto = File("t/sciolto.txt");
  auto temp = Trovato("temp");
  temp->Voci = {{sciolto, 10}};
  temp->Gruppi = {Copie({File("t/g1.txt"), File("t/g2.txt")}, 1)};
  pulizia = {temp};
  Scansiona();

  struct Caso {
    const char* membri;
    const char* saltato;
  };
  const Caso casi[] = {
      {R"("group":4294967296)", "temp#4294967296"}, {R"("group":-2147483649)", "temp#-2147483649"},
      {R"("group":1.0)", "temp#1"},                 {R"("group":"0")", "temp#?"},
      {R"("group":null)", "temp#?"},                {R"("group":true)", "temp#?"},
      {R"("group":[0])", "temp#?"},                 {R"("group":{})", "temp#?"},
      {R"("path":5)", "?"},                         {R"("path":["~/t/sciolto.txt"])", "?"},
      {R"("path":{"a":1})", "?"},                   {R"("path":"~/t/altro.txt")", "~/t/altro.txt"},
      {R"("path_esatto":5)", "?"},                  {R"("path":"~/t/sciolto.txt","path_esatto":"%E")", "%E"},
      {R"("path":"~/t/sciolto.txt","path_esatto":"~/t/altro.txt")", "~/t/altro.txt"},
  };
  for (const auto& c : casi) {
    const std::string corpo = R"({"sel":[{"id":"temp",)" + std::string(c.membri) + "}]}";
    const std::string atteso = R"(400 {"err":"niente da cestinare","saltati":[")" + std::string(c.saltato) + R"("]})";
    EXPECT_EQ(Esito(Chiedi("/api/trash_sel", corpo)), atteso) << corpo;
  }
  EXPECT_TRUE(prova::Esiste(sciolto));
  EXPECT_EQ(temp->Voci.size(), 1u);
  EXPECT_EQ(Registro::Leggi(), Json::array());
}

TEST_F(ApiCestina, AMixedSelectionMovesOnlyWhatItNames) {
  // Each file holds the bytes its item records, as a scan would have found it.
  const std::string a = File("t/a.txt", std::string(100, 'a')), b = File("t/b.txt", std::string(20, 'b')), c = File("t/c.txt", "ccc");
  auto temp = Trovato("temp");
  temp->Voci = {{a, 100}, {b, 20}, {c, 3}};
  const std::string x = File("t2/x.txt", std::string(1000, 'x')), inUso = File("t2/y.txt", std::string(2000, 'y'));
  auto temp2 = Trovato("temp2");
  temp2->Voci = {{x, 1000}, {inUso, 2000}};
  auto report = Trovato("rapporto", "report");
  report->Voci = {{File("r.txt"), 1}};
  pulizia = {temp, temp2, report};
  const std::string d1 = File("d/uno.txt", "ddddd"), d2 = File("d/due.txt", "ddddd"), solo = File("d/solo.txt");
  auto dup = Trovato("duplicates");
  dup->Gruppi = {Copie({d1, d2}, 5), Copie({solo}, 9, "solitario"), Copie({File("d/tre.txt"), File("d/quattro.txt")}, 5)};
  duplicati = {dup};
  Scansiona();

  const std::string corpo = R"({"sel":[)"
                            R"({"id":"temp","path":"~/t/a.txt"},)"
                            R"({"id":"temp","path":)" + TestoJson(b) + R"(},)"
                            R"({"id":"temp","path":)" + TestoJson(Maiuscolo(c)) + R"(},)"
                            R"({"id":"duplicates","group":0,"path":"ignorato"},)"
                            R"({"id":"duplicates","group":1},)"
                            R"({"id":"duplicates","group":7},)"
                            R"({"id":"rapporto"},)"
                            R"(5,)"
                            R"({"id":"temp2"}]})";
  Risposta risposta;
  {
    prova::FileInUso tenuto(inUso);
    risposta = Chiedi("/api/trash_sel", corpo);
  }
  EXPECT_EQ(Esito(risposta), R"(200 {"ok":4,"failed":1,"saltati":[)" + TestoJson(Maiuscolo(c)) +
                                 R"(,"solitario","duplicates#7","rapporto"]})");
  EXPECT_FALSE(prova::Esiste(a));
  EXPECT_FALSE(prova::Esiste(b));
  EXPECT_TRUE(prova::Esiste(c));
  EXPECT_TRUE(prova::Esiste(d1));
  EXPECT_FALSE(prova::Esiste(d2));
  EXPECT_TRUE(prova::Esiste(InProfilo("r.txt")));

  ASSERT_EQ(temp->Voci.size(), 1u);
  EXPECT_EQ(temp->Voci[0].Percorso, c);
  ASSERT_EQ(temp2->Voci.size(), 1u);
  EXPECT_EQ(temp2->Voci[0].Percorso, inUso);
  // The set left with one copy is gone, and so is the one that had a single path already.
  ASSERT_EQ(dup->Gruppi.size(), 1u);
  EXPECT_EQ(dup->Gruppi[0]->Percorsi.size(), 2u);

  const Json voci = Registro::Leggi();
  ASSERT_EQ(voci.size(), 1u);
  EXPECT_EQ(voci[0]["azione"], "Selezione multipla (4 voci)");
  // The bytes of what moved, whichever part named it.
  EXPECT_EQ(voci[0]["tot"], 1125);
}

TEST_F(ApiDuplicati, KeepAndDiscardWorkOnOneSetOfAFindingThatMayBeMoved) {
  const std::string mille(1000, 'u'), cinquanta(50, 'd');
  const std::string u1 = File("d/uno.txt", mille), u2 = File("d/sub/uno.txt", mille), u3 = File("altro/uno.txt", mille);
  const std::string d1 = File("d/due.txt", cinquanta), d2 = File("d/Due2.txt", cinquanta);
  auto dup = Trovato("duplicates");
  const GruppoPtr primo = Copie({u1, u2, u3}, 1000);
  const GruppoPtr secondo = Copie({d1, d2}, 50);
  dup->Gruppi = {primo, secondo};
  duplicati = {dup};
  // Shown only: a program's folder, then the registry key it was found under.
  auto programmi = Trovato("apps", "report");
  programmi->Tipo = "apps";
  const std::string cartellaProgramma = File("Programma/prog.exe");
  programmi->Gruppi = {Copie({InProfilo("Programma"), "HKCU\\Software\\Prova"}, 10, "Prova")};
  pulizia = {programmi};
  Scansiona();
  EXPECT_EQ(Esito(Chiedi("/api/dup_scarta", R"({"id":"apps","group":0,"paths":["~/Programma"]})")),
            R"(400 {"err":"gruppo inesistente"})");
  EXPECT_TRUE(prova::Esiste(cartellaProgramma));

  for (const char* corpo : {R"({"group":0,"keep":3})", R"({"group":2,"keep":0})", R"({"group":0})", R"({"keep":0})",
                            R"({"group":-1,"keep":0})"}) {
    EXPECT_EQ(Esito(Chiedi("/api/keep", corpo)), R"(400 {"err":"gruppo inesistente"})") << corpo;
  }
  for (const char* corpo : {R"({"id":"duplicates","group":1,"paths":[]})", R"({"id":"duplicates","group":2,"paths":["x"]})",
                            R"({"id":"nessuna","group":0,"paths":["x"]})", R"({"id":"duplicates","group":1})"}) {
    EXPECT_EQ(Esito(Chiedi("/api/dup_scarta", corpo)), R"(400 {"err":"gruppo inesistente"})") << corpo;
  }
  EXPECT_EQ(Esito(Chiedi("/api/dup_scarta", R"({"id":"duplicates","group":1,"paths":["~/d/tre.txt",null]})")),
            R"(400 {"err":"nessuna copia corrisponde"})");
  // Naming every copy, one in display form and one as the full path: refused, nothing moved.
  const std::string tutte = R"({"id":"duplicates","group":1,"paths":["~/d/due.txt",)" + TestoJson(d2) + "]}";
  EXPECT_EQ(Esito(Chiedi("/api/dup_scarta", tutte)), R"(409 {"err":"sarebbe l'ultima copia: non la cestino"})");
  EXPECT_TRUE(prova::Esiste(d1));
  EXPECT_TRUE(prova::Esiste(d2));
  EXPECT_EQ(Registro::Leggi(), Json::array());

  // Keep the middle copy of the first set.
  EXPECT_EQ(Esito(Chiedi("/api/keep", R"({"group":0,"keep":1})")), R"(200 {"ok":2,"failed":0})");
  EXPECT_FALSE(prova::Esiste(u1));
  EXPECT_TRUE(prova::Esiste(u2));
  EXPECT_FALSE(prova::Esiste(u3));
  ASSERT_EQ(dup->Gruppi.size(), 1u);
  EXPECT_EQ(dup->Gruppi[0], secondo);

  // A copy is chosen by its exact name, in display form or full: in a folder that tells letter
  // case apart another spelling is another file, which the user did not pick.
  EXPECT_EQ(Esito(Chiedi("/api/dup_scarta", R"({"id":"duplicates","group":0,"paths":["~/D/DUE2.TXT"]})")),
            R"(400 {"err":"nessuna copia corrisponde"})");
  EXPECT_EQ(Esito(Chiedi("/api/dup_scarta", R"({"id":"duplicates","group":0,"paths":["~/d/Due2.txt"]})")),
            R"(200 {"ok":1,"failed":0})");
  EXPECT_FALSE(prova::Esiste(d2));
  EXPECT_TRUE(dup->Gruppi.empty());

  const Json voci = Registro::Leggi();
  ASSERT_EQ(voci.size(), 2u);
  EXPECT_EQ(voci[1]["azione"], "Duplicati: uno.txt");
  EXPECT_EQ(voci[1]["tot"], 2000);
  EXPECT_EQ(voci[0]["azione"], "Duplicati: Due2.txt");
  EXPECT_EQ(voci[0]["tot"], 50);

  EXPECT_EQ(Esito(Chiedi("/api/keep_all")), R"(400 {"err":"nessun duplicato in elenco"})");
}

// Each copy's date runs beside its path: once a copy leaves, the others keep their own dates.
TEST_F(ApiDuplicati, TheDatesOfTheCopiesLeftStayWithTheirPaths) {
  const std::string a = File("a.txt", "1234567890"), b = File("b.txt", "1234567890"), c = File("c.txt", "1234567890");
  const auto ora = std::filesystem::file_time_type::clock::now();
  std::vector<Voce> viste;
  // Each copy with a date of its own, as the scan recorded it.
  int ore = 3;
  for (const std::string& p : {a, b, c}) {
    std::filesystem::last_write_time(prova::Fs(p), ora - std::chrono::hours(ore--));
    viste.push_back(Visto(p));
  }
  auto dup = Trovato("duplicates");
  const GruppoPtr copie = Copie({a, b, c}, 10);
  copie->Viste = viste;
  dup->Gruppi = {copie};
  duplicati = {dup};
  Scansiona();
  EXPECT_EQ(Esito(Chiedi("/api/dup_scarta", R"({"id":"duplicates","group":0,"paths":["~/b.txt"]})")), R"(200 {"ok":1,"failed":0})");
  EXPECT_EQ(copie->Percorsi, (std::vector<std::string>{a, c}));
  EXPECT_EQ(copie->Viste, (std::vector<Voce>{viste[0], viste[2]}));
}

TEST_F(ApiDuplicati, KeepAllKeepsTheFirstCopyOfEverySet) {
  const std::string a1 = File("a1.txt", "aaaaaaaaaa"), a2 = File("a2.txt", "aaaaaaaaaa"), a3 = File("a3.txt", "aaaaaaaaaa");
  const std::string b1 = File("b1.txt", "bbbbbbb"), b2 = File("b2.txt", "bbbbbbb");
  auto dup = Trovato("duplicates");
  dup->Gruppi = {Copie({a1, a2, a3}, 10), Copie({b1, b2}, 7)};
  auto soli = Trovato("duplicates");
  duplicati = {dup};
  Scansiona();

  EXPECT_EQ(Esito(Chiedi("/api/keep_all", "[1]")), R"(200 {"ok":3,"failed":0})");
  EXPECT_TRUE(prova::Esiste(a1));
  EXPECT_TRUE(prova::Esiste(b1));
  EXPECT_FALSE(prova::Esiste(a3));
  EXPECT_TRUE(dup->Gruppi.empty());
  const Json voci = Registro::Leggi();
  ASSERT_EQ(voci.size(), 1u);
  EXPECT_EQ(voci[0]["azione"], "Duplicati: pulizia completa (3 copie)");
  EXPECT_EQ(voci[0]["tot"], 27);
  EXPECT_EQ(Esito(Chiedi("/api/keep_all")), R"(400 {"err":"nessun duplicato in elenco"})");

  soli->Gruppi = {Copie({File("s.txt")}, 1)};
  duplicati = {soli};
  Scansiona();
  EXPECT_EQ(Esito(Chiedi("/api/keep_all")), R"(400 {"err":"niente da cestinare"})");
}

// Texts are what these lists hold; one entry of another kind refuses the request before any
// copy is chosen or moved.
TEST_F(ApiDuplicati, AListWithAnEntryOfAnotherKindIsRefusedAndNothingMoves) {
  const std::string x1 = File("x1.txt"), x2 = File("x2.txt"), x3 = File("x3.txt");
  auto dup = Trovato("duplicates");
  dup->Gruppi = {Copie({x1, x2, x3}, 1)};
  duplicati = {dup};
  Scansiona();

  struct Caso {
    const char* rotta;
    const char* corpo;
    const char* chiave;
  };
  const Caso casi[] = {
      {"/api/dup_scarta", R"({"id":"duplicates","group":0,"paths":[1]})", "paths"},
      {"/api/dup_scarta", R"({"id":"duplicates","group":0,"paths":["~/x2.txt",true]})", "paths"},
      {"/api/dup_scarta", R"({"id":"duplicates","group":0,"paths":["~/x2.txt",["~/x3.txt"]]})", "paths"},
      {"/api/dup_scarta", R"({"id":"duplicates","group":0,"paths":[{"p":"~/x2.txt"}]})", "paths"},
      {"/api/dup_scarta", R"({"id":"duplicates","group":0,"paths":["~/x2.txt"],"paths_esatti":[1]})", "paths_esatti"},
      {"/api/dup_scarta", R"({"id":"duplicates","group":0,"paths_esatti":["~/x2.txt",1.5]})", "paths_esatti"},
      {"/api/icons", R"({"keys":[1]})", "keys"},
      {"/api/icons", R"({"keys":["~/x1.txt",false]})", "keys"},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(Esito(Chiedi(c.rotta, c.corpo)), std::string(R"(400 {"err":"elenco non valido: )") + c.chiave + R"("})")
        << c.corpo;
  }
  EXPECT_EQ(dup->Gruppi.at(0)->Percorsi, (std::vector<std::string>{x1, x2, x3}));
  for (const std::string& p : {x1, x2, x3}) EXPECT_TRUE(prova::Esiste(p)) << p;
  EXPECT_EQ(Registro::Leggi(), Json::array());

  // A JSON null counts as the empty text, which names no copy.
  EXPECT_EQ(Esito(Chiedi("/api/dup_scarta", R"({"id":"duplicates","group":0,"paths":[null,"~/x2.txt"]})")),
            R"(200 {"ok":1,"failed":0})");
}

TEST_F(ApiDuplicati, AFailingHandlerAnswers500AndTheNextRequestIsServed) {
  auto temp = Trovato("temp");
  temp->Voci = {{File("x1.txt"), 1, 1'700'000'000}};
  pulizia = {temp};
  Scansiona();

  // The item's date is written in local time, which the system cannot tell now.
  ambiente.finto.scostamento = [](std::int64_t) -> std::int64_t { throw std::runtime_error("fuso orario illeggibile"); };
  EXPECT_EQ(Esito(Chiedi("/api/voci", R"({"id":"temp"})")), R"(500 {"err":"fuso orario illeggibile"})");
  ambiente.finto.scostamento = [](std::int64_t) { return std::int64_t{0}; };
  EXPECT_EQ(Chiedi("/api/voci", R"({"id":"temp"})").Stato, 200);
}

}  // namespace
}  // namespace torvin
