/*
 * Checks Ponte, the text layer between the host and the page. It covers the bridge script and its
 * origin-guarded form, and which addresses count as the host's own origin. It also covers escaping
 * text into a JavaScript string literal and the reply script built around that literal. Finally it
 * checks parsing of page messages and API requests, with their defaults and rejections.
 */
#include "host/finestra/ponte.h"

#include "engine/base/json.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

TEST(Ponte, BridgeScriptIsTheSixLinesThePageExpects) {
  const std::string_view ponte = Ponte::ScriptPonte();
  EXPECT_EQ(ponte.size(), 289u);
  EXPECT_EQ(ponte.substr(0, 25), "window.__torvinPonte = {\n");
  // The bridge posts a JSON object whose canale is 'torvin' and whose dato is the page's message
  // turned into a string.
  EXPECT_NE(ponte.find("\n              JSON.stringify({ canale: 'torvin', dato: String(m) })) }\n};"), std::string_view::npos);
  // With no trailing newline, the newline the guarded form adds before its closing brace is the
  // only one there.
  EXPECT_NE(ponte.back(), '\n');

  const std::string protetto = Ponte::ScriptPonteProtetto();
  EXPECT_EQ(protetto, "if (location.origin === 'https://torvinlustrex.example') {\n" + std::string(ponte) + "\n}");
}

TEST(Ponte, OnlyOurOwnHttpsOriginCounts) {
  struct Caso {
    const char* indirizzo;
    bool nostro;
  };
  // Scheme and host match regardless of case, and an explicit port 443 is accepted. Any other port
  // fails, as do plain http, a host that merely starts with the name, user info before the host,
  // the name inside a query, a trailing dot, file and about pages, and empty text.
  const Caso casi[] = {
      {"https://torvinlustrex.example/ui.html", true},
      {"https://torvinlustrex.example", true},
      {"HTTPS://TorvinLustrex.Example/ui.html?x=1#y", true},
      {"https://torvinlustrex.example:443/ui.html", true},
      {"https://torvinlustrex.example:8443/ui.html", false},
      {"http://torvinlustrex.example/ui.html", false},
      {"https://torvinlustrex.example.evil.com/ui.html", false},
      {"https://torvinlustrex.example@evil.com/", false},
      {"https://evil.com/?https://torvinlustrex.example/", false},
      {"https://torvinlustrex.example./ui.html", false},
      {"file:///C:/interfaccia/ui.html", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& c : casi) EXPECT_EQ(Ponte::DallaNostraOrigine(c.indirizzo), c.nostro) << c.indirizzo;
}

TEST(Ponte, LiteralEscapesEverythingThatCouldEndItOrChangeIt) {
  struct Caso {
    const char* testo;
    const char* letterale;
  };
  const Caso casi[] = {
      {"", R"("")"},
      {"abc 123 {}[]:,", R"("abc 123 {}[]:,")"},
      {"\"", R"("\u0022")"},
      {"\\", R"("\\")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {"\x01\x1F\x7F", R"("\u0001\u001F\u007F")"},
      {"<>&'+`", R"("\u003C\u003E\u0026\u0027\u002B\u0060")"},
      {"</script>", R"("\u003C/script\u003E")"},
      {"\xC3\xA8", R"("\u00E8")"},
      {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
      {"\xF0\x9F\x98\x80", R"("\uD83D\uDE00")"},
  };
  for (const auto& c : casi) EXPECT_EQ(Ponte::LetteraleJs(c.testo), c.letterale) << c.testo;
}

TEST(Ponte, LiteralReadsBackAsTheReplyText) {
  Json risposta = Json::object();
  risposta["err"] = "a \"b\" \\c\\ \n d\r\n\t \xE2\x80\xA8 \xC3\xA8 \xE6\x97\xA5 \xF0\x9F\x98\x80 </script> ${x} `y`";
  const std::string testo = TestoJson(risposta);
  const std::string letterale = Ponte::LetteraleJs(testo);
  // Every output byte is printable ASCII, so no raw newline or line separator can break the
  // script.
  for (const char c : letterale) ASSERT_TRUE(c >= 0x20 && c <= 0x7E) << letterale;
  // Read as JSON, the literal yields the original text, and reading that text again gives back the
  // original object, so neither step loses anything.
  EXPECT_EQ(LeggiJson(letterale).get<std::string>(), testo);
  EXPECT_EQ(LeggiJson(LeggiJson(letterale).get<std::string>()), risposta);
}

TEST(Ponte, ReplyScriptCarriesIdStatusAndLiteral) {
  // The call only happens if __apiDone exists, so a page without the handler ignores the reply; a
  // negative id is written as is.
  EXPECT_EQ(Ponte::ScriptRisposta(7, 200, "{}"), R"(window.__apiDone && __apiDone(7, 200, "{}"))");
  EXPECT_EQ(Ponte::ScriptRisposta(-3, 404, R"({"err":"x"})"),
            R"(window.__apiDone && __apiDone(-3, 404, "{\u0022err\u0022:\u0022x\u0022}"))");
}

TEST(Ponte, MessagesNeedAnObjectWithStringMembers) {
  struct Caso {
    const char* testo;
    bool valido;
    const char* canale;
    const char* dato;
  };
  // A missing member reads as empty text. A member that is present but not a string rejects the
  // whole message, as does anything that is not a JSON object or does not parse.
  const Caso casi[] = {
      {R"({"canale":"api","dato":"{}"})", true, "api", "{}"},
      {R"({"canale":"torvin","dato":"quit"})", true, "torvin", "quit"},
      {R"({"canale":"torvin"})", true, "torvin", ""},
      {R"({"dato":"quit"})", true, "", "quit"},
      {R"({"canale":"api","dato":{"id":1}})", false, "", ""},
      {R"({"canale":"api","dato":5})", false, "", ""},
      {R"({"canale":1,"dato":"x"})", false, "", ""},
      {R"({"canale":"api","dato":null})", false, "", ""},
      {"null", false, "", ""},
      {R"(["api","x"])", false, "", ""},
      {R"("testo")", false, "", ""},
      {"{", false, "", ""},
      {"", false, "", ""},
  };
  for (const auto& c : casi) {
    const auto messaggio = Ponte::LeggiMessaggio(c.testo);
    ASSERT_EQ(messaggio.has_value(), c.valido) << c.testo;
    if (!messaggio) continue;
    EXPECT_EQ(messaggio->Canale, c.canale) << c.testo;
    EXPECT_EQ(messaggio->Dato, c.dato) << c.testo;
  }
}

TEST(Ponte, RequestsTakeIdPathAndBodyWithTheirDefaults) {
  struct Caso {
    const char* dato;
    bool valida;
    int id;
    const char* percorso;
    const char* corpo;  // JSON text; "null" when absent
  };
  // Defaults are id 0, an empty path and a null body. The id must be a JSON integer in int range,
  // so 1.0, a string, null and 2147483648 are rejected; -2147483647 - 1 spells INT_MIN because the
  // literal 2147483648 does not fit in int.
  const Caso casi[] = {
      {R"({"id":7,"path":"/api/state","body":{}})", true, 7, "/api/state", "{}"},
      {R"({"path":"/api/state"})", true, 0, "/api/state", "null"},
      {R"({"id":3})", true, 3, "", "null"},
      {R"({"id":-2147483648,"body":[1]})", true, -2147483647 - 1, "", "[1]"},
      {R"({"id":2147483648})", false, 0, "", ""},
      {R"({"id":1.0})", false, 0, "", ""},
      {R"({"id":"1"})", false, 0, "", ""},
      {R"({"id":null})", false, 0, "", ""},
      {R"({"path":5})", false, 0, "", ""},
      {"null", false, 0, "", ""},
      {"[]", false, 0, "", ""},
      {"no", false, 0, "", ""},
  };
  // A body nested deeper than any reader allows is no request at all.
  const std::string profonda =
      R"({"id":4,"path":"/api/stop","body":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  // A body of 100000 nested arrays is refused rather than parsed, and so is a message whose extra
  // member nests that deep.
  EXPECT_FALSE(Ponte::LeggiRichiesta(profonda).has_value());
  EXPECT_FALSE(Ponte::LeggiMessaggio(R"({"canale":"api","dato":"x","altro":)" + std::string(100000, '[') +
                                     std::string(100000, ']') + "}")
                   .has_value());
  for (const auto& c : casi) {
    const auto richiesta = Ponte::LeggiRichiesta(c.dato);
    ASSERT_EQ(richiesta.has_value(), c.valida) << c.dato;
    if (!richiesta) continue;
    EXPECT_EQ(richiesta->Id, c.id) << c.dato;
    EXPECT_EQ(richiesta->Percorso, c.percorso) << c.dato;
    EXPECT_EQ(richiesta->Corpo, LeggiJson(c.corpo)) << c.dato;
  }
}

}  // namespace
}  // namespace torvin
