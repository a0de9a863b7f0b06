// The DevTools pipe's framing, its messages and the routing of replies and events.

#include "host/chromium/cdp.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace torvin {
namespace {

// Lettore buffers across calls and yields one message per NUL. Empty frames between NULs are
// dropped, and bytes with no NUL after them stay buffered and are never returned.
TEST(Cdp, TheReaderCutsTheStreamAtEachNulWhereverTheReadsEnd) {
  struct Caso {
    std::vector<std::string> pezzi;
    std::vector<std::string> messaggi;
  };
  using namespace std::string_literals;
  // The s suffix keeps the embedded NULs, since building a std::string from a plain literal stops
  // at the first one.
  const Caso casi[] = {
      {{"{\"id\":1}\0"s}, {"{\"id\":1}"}},
      {{"{\"id\":"s, "1}\0{\"id\""s, ":2}\0"s}, {"{\"id\":1}", "{\"id\":2}"}},
      {{"{\"a\":1}\0{\"b\":2}\0{\"c\""s}, {"{\"a\":1}", "{\"b\":2}"}},
      {{"\0\0{}\0"s}, {"{}"}},
      {{"senza fine"}, {}},
  };
  for (const auto& c : casi) {
    Cdp::Lettore lettore;
    std::vector<std::string> visti;
    for (const auto& pezzo : c.pezzi) {
      for (auto& m : lettore.Aggiungi(pezzo)) visti.push_back(m);
    }
    EXPECT_EQ(visti, c.messaggi) << c.pezzi.front();
  }
}

TEST(Cdp, CommandsAreOneJsonTextAndANul) {
  using namespace std::string_literals;
  // Members come out in the order id, method, params, sessionId, with UTF-8 kept raw. Null params
  // become {}, and an empty session leaves sessionId out.
  EXPECT_EQ(Cdp::Comando(3, "Page.navigate", {{"url", "https://x/\xC3\xA8"}}, "S1"),
            "{\"id\":3,\"method\":\"Page.navigate\",\"params\":{\"url\":\"https://x/\xC3\xA8\"},\"sessionId\":\"S1\"}\0"s);
  EXPECT_EQ(Cdp::Comando(4, "Browser.close", nullptr, ""), "{\"id\":4,\"method\":\"Browser.close\",\"params\":{}}\0"s);
}

TEST(Cdp, RepliesErrorsAndEventsAreToldApart) {
  // A message with an id is a reply, carrying its result and sessionId; an error's message becomes
  // Errore. A message without an id is an event with its method and an empty session. A non-object
  // or malformed text gives an empty result.
  const auto risposta = Cdp::Leggi(R"({"id":7,"result":{"a":1},"sessionId":"S"})");
  ASSERT_TRUE(risposta && risposta->Id);
  EXPECT_EQ(*risposta->Id, 7);
  EXPECT_EQ(risposta->Risultato, (Json{{"a", 1}}));
  EXPECT_EQ(risposta->Sessione, "S");
  EXPECT_FALSE(risposta->Errore);

  const auto errore = Cdp::Leggi(R"({"id":8,"error":{"code":-32000,"message":"No target"}})");
  ASSERT_TRUE(errore && errore->Errore);
  EXPECT_EQ(*errore->Errore, "No target");

  const auto evento = Cdp::Leggi(R"({"method":"Page.loadEventFired","params":{"timestamp":1.5}})");
  ASSERT_TRUE(evento);
  EXPECT_FALSE(evento->Id);
  EXPECT_EQ(evento->Metodo, "Page.loadEventFired");
  EXPECT_EQ(evento->Sessione, "");

  EXPECT_FALSE(Cdp::Leggi("[1,2]"));
  EXPECT_FALSE(Cdp::Leggi("{rotto"));
}

TEST(Cdp, Base64AsTheStandardWritesIt) {
  struct Caso {
    std::string byte;
    const char* testo;
  };
  using namespace std::string_literals;
  // One leftover byte pads with two '=' and two leftover bytes with one. High bytes and NUL encode
  // like any other.
  const Caso casi[] = {
      {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},           {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xFF\xFE\0\x01"s, "//4AAQ=="},
  };
  for (const auto& c : casi) EXPECT_EQ(Cdp::Base64(c.byte), c.testo) << c.testo;
}

TEST(Cdp, AScriptsValueReadsAsWebView2WouldReportIt) {
  struct Caso {
    const char* risultato;
    const char* json;
  };
  // The evaluation result's value is re-serialised with UTF-8 kept raw. Undefined, a null object,
  // NaN, a thrown error and an empty object all give "null", while -0 gives "0".
  const Caso casi[] = {
      {R"({"result":{"type":"string","value":"a\"b"}})", R"("a\"b")"},
      {R"({"result":{"type":"number","value":2}})", "2"},
      {R"({"result":{"type":"object","value":{"a":[null,"\u00e8"]}}})", "{\"a\":[null,\"\xC3\xA8\"]}"},
      {R"({"result":{"type":"object","subtype":"null","value":null}})", "null"},
      {R"({"result":{"type":"undefined"}})", "null"},
      {R"({"result":{"type":"number","unserializableValue":"NaN"}})", "null"},
      {R"({"result":{"type":"number","unserializableValue":"-0"}})", "0"},
      {R"({"result":{"type":"object","subtype":"error"},"exceptionDetails":{"text":"Uncaught"}})", "null"},
      {R"({})", "null"},
  };
  for (const auto& c : casi) EXPECT_EQ(Cdp::JsonDelValore(LeggiJson(c.risultato)), c.json) << c.risultato;
}

// The session as the browser sees it: what it sent, and a hand to reply.
struct Sessione {
  // Every frame the session sent, parsed without its trailing NUL.
  std::vector<Json> inviati;
  // Work handed to Rimanda, held so the test chooses when it runs.
  std::vector<std::function<void()>> rimandati;
  Cdp::Sessione sessione{[this](const std::string& testo) {
    EXPECT_EQ(testo.back(), '\0');
    inviati.push_back(LeggiJson(std::string_view(testo).substr(0, testo.size() - 1)));
  }};
  Sessione() {
    sessione.Rimanda = [this](std::function<void()> lavoro) { rimandati.push_back(std::move(lavoro)); };
  }
  // Moves the queue out before running it, so work queued while running waits for the next call
  // instead of growing the list being walked. clear() puts the moved-from vector back in a known
  // empty state.
  void EseguiRimandati() {
    auto lavori = std::move(rimandati);
    rimandati.clear();
    for (auto& l : lavori) l();
  }
};

// Replies reach callbacks by id, not by arrival order. A second reply to the same id, a reply to a
// command with no callback, and non-JSON text are all dropped without effect. Callbacks here run
// inline, so nothing passes through Rimanda.
TEST(Cdp, EachReplyReachesItsOwnCommandAndEventsTheListener) {
  Sessione s;
  std::vector<std::string> visti;
  s.sessione.Evento = [&](const Cdp::Messaggio& m) { visti.push_back("evento " + m.Metodo + " " + m.Sessione); };
  s.sessione.Comanda("A.uno", Json::object(), "", [&](const Cdp::Messaggio& m) { visti.push_back("uno " + TestoJson(m.Risultato)); });
  s.sessione.Comanda("A.due", {{"x", 1}}, "S9", [&](const Cdp::Messaggio& m) { visti.push_back("due " + m.Errore.value_or("")); });
  s.sessione.Comanda("A.tre", Json::object());  // nobody waits for its reply
  ASSERT_EQ(s.inviati.size(), 3u);
  EXPECT_EQ(s.inviati[1]["sessionId"], "S9");
  // Ids are read back from what was sent, so the test does not depend on how the session numbers
  // its commands.
  const auto id = [&](int i) { return std::to_string(s.inviati[i]["id"].get<int>()); };

  s.sessione.Ricevi(R"({"id":)" + id(1) + R"(,"error":{"message":"no"}})");
  s.sessione.Ricevi(R"({"method":"Page.frameNavigated","params":{},"sessionId":"S9"})");
  s.sessione.Ricevi(R"({"id":)" + id(0) + R"(,"result":{"ok":true}})");
  s.sessione.Ricevi(R"({"id":)" + id(2) + R"(,"result":{}})");
  s.sessione.Ricevi(R"({"id":)" + id(0) + R"(,"result":{"di nuovo":true}})");  // answered already
  s.sessione.Ricevi("non json");
  EXPECT_EQ(visti, (std::vector<std::string>{"due no", "evento Page.frameNavigated S9", "uno {\"ok\":true}"}));
  EXPECT_TRUE(s.rimandati.empty());
}

// After Chiudi, both the pending command and any later one fail with a non-empty error. That
// failure comes only through Rimanda, never during Chiudi or Comanda, and a closed session sends
// nothing.
TEST(Cdp, WhenThePipeEndsWaitingAndLaterCommandsFailLaterNeverInline) {
  Sessione s;
  std::vector<std::string> falliti;
  s.sessione.Comanda("A.prima", Json::object(), "", [&](const Cdp::Messaggio& m) { falliti.push_back("prima " + m.Errore.value_or("-")); });
  s.sessione.Chiudi();
  EXPECT_TRUE(s.sessione.Chiusa());
  s.sessione.Comanda("A.dopo", Json::object(), "", [&](const Cdp::Messaggio& m) { falliti.push_back("dopo " + m.Errore.value_or("-")); });
  EXPECT_TRUE(falliti.empty());
  EXPECT_EQ(s.inviati.size(), 1u);  // nothing goes down a closed pipe
  s.EseguiRimandati();
  ASSERT_EQ(falliti.size(), 2u);
  // rfind at position 0 tests for a prefix; the NE checks confirm that an error text was actually
  // set.
  EXPECT_EQ(falliti[0].rfind("prima ", 0), 0u);
  EXPECT_NE(falliti[0], "prima -");
  EXPECT_EQ(falliti[1].rfind("dopo ", 0), 0u);
  EXPECT_NE(falliti[1], "dopo -");
}

}  // namespace
}  // namespace torvin
