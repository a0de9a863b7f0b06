// The page folder served under the private host name: only files inside it, only to its origin.

#include "host/chromium/cartella_servita.h"

#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

// Parti percent-decodes a URL path into names and drops the empty segments that repeated slashes
// leave. It refuses with nullopt any dot segment, encoded slash or backslash, colon, NUL, trailing
// dot or blank, bad or truncated escape, and device name.
TEST(CartellaServita, AnAddressPathBecomesNamesOnlyWhileItStaysInsideTheFolder) {
  using Parti = std::vector<std::string>;
  struct Caso {
    const char* percorso;
    std::optional<Parti> parti;
  };
  // A device name is refused in any segment, not only the last, as /nul/ui.html shows. A
  // superscript-one com counts too, while com10, a bare lpt and names that merely begin like a
  // device stay plain files.
  const Caso casi[] = {
      {"/ui.html", Parti{"ui.html"}},
      {"/js/viste/sezione.js", Parti{"js", "viste", "sezione.js"}},
      {"//js//app.js", Parti{"js", "app.js"}},
      {"/%E2%82%AC%20a.txt", Parti{"\xE2\x82\xAC a.txt"}},
      {"/", Parti{}},
      {"", Parti{}},
      {"/../segreto.txt", std::nullopt},
      {"/js/../../segreto.txt", std::nullopt},
      {"/%2e%2e/segreto.txt", std::nullopt},
      {"/./ui.html", std::nullopt},
      {"/js%2F..%2F..%2Fx", std::nullopt},
      {"/js%5C..%5Cx", std::nullopt},
      {"/C:%5CWindows", std::nullopt},
      {"/c:x", std::nullopt},
      {"/ui.html%00.png", std::nullopt},
      {"/ui.html.", std::nullopt},
      {"/ui.html%20", std::nullopt},
      {"/%ZZ", std::nullopt},
      {"/%C3", std::nullopt},
      // Device names, with any extension, letter case or blanks before the dot.
      {"/nul", std::nullopt},
      {"/NUL.js", std::nullopt},
      {"/aux.html", std::nullopt},
      {"/com1", std::nullopt},
      {"/js/Lpt9.tar.gz", std::nullopt},
      {"/con%20.txt", std::nullopt},
      {"/prn", std::nullopt},
      {"/CONOUT$", std::nullopt},
      {"/com%C2%B9.css", std::nullopt},
      {"/nul/ui.html", std::nullopt},
      // Names that only begin like one are plain files.
      {"/null.js", Parti{"null.js"}},
      {"/com10", Parti{"com10"}},
      {"/lpt", Parti{"lpt"}},
      {"/console.js", Parti{"console.js"}},
      {"/js/aux_dati.json", Parti{"js", "aux_dati.json"}},
  };
  for (const auto& c : casi) EXPECT_EQ(CartellaServita::Parti(c.percorso), c.parti) << c.percorso;
}

// Servi answers only https on the private host, in any letter case and with the default port;
// query and fragment are ignored. Another scheme, port or host, including one that merely begins
// with the host name, gets an empty result. On the origin, anything that is not a file inside the
// folder gets 404 with an empty body: a missing file, a folder, the root, or a path escaping the
// folder.
TEST(CartellaServita, FilesGoOnlyToTheirOwnOriginAndNothingElseIsFound) {
  prova::CartellaProva radice;
  const std::string cartella = radice.Cartella("interfaccia");
  radice.File("interfaccia/ui.html", "<!doctype html>");
  radice.File("interfaccia/js/app.js", "export {};");
  radice.File("segreto.txt", "non per la pagina");
  radice.Cartella("interfaccia/vuota");
  // The host must match the names in the table below, where it is compared without regard to
  // letter case.
  const std::string host = "torvinlustrex.example";

  struct Caso {
    const char* indirizzo;
    int stato;  // 0: not ours, no answer
    const char* corpo;
    const char* tipo;
  };
  const Caso casi[] = {
      {"https://torvinlustrex.example/ui.html", 200, "<!doctype html>", "text/html; charset=utf-8"},
      {"HTTPS://TorvinLustrex.Example:443/js/app.js?v=2#x", 200, "export {};", "text/javascript; charset=utf-8"},
      {"https://torvinlustrex.example/js/manca.js", 404, "", nullptr},
      {"https://torvinlustrex.example/vuota", 404, "", nullptr},
      {"https://torvinlustrex.example/", 404, "", nullptr},
      {"https://torvinlustrex.example", 404, "", nullptr},
      {"https://torvinlustrex.example/../segreto.txt", 404, "", nullptr},
      {"https://torvinlustrex.example/%2e%2e/segreto.txt", 404, "", nullptr},
      {"http://torvinlustrex.example/ui.html", 0, nullptr, nullptr},
      {"https://torvinlustrex.example:8443/ui.html", 0, nullptr, nullptr},
      {"https://evil.example/ui.html", 0, nullptr, nullptr},
      {"https://torvinlustrex.example.evil.example/ui.html", 0, nullptr, nullptr},
  };
  for (const auto& c : casi) {
    const auto risposta = CartellaServita::Servi(c.indirizzo, host, cartella);
    // An empty result is checked before any field is read, since there is no reply to dereference.
    if (c.stato == 0) {
      EXPECT_FALSE(risposta) << c.indirizzo;
      continue;
    }
    ASSERT_TRUE(risposta) << c.indirizzo;
    EXPECT_EQ(risposta->Stato, c.stato) << c.indirizzo;
    EXPECT_EQ(risposta->Corpo, c.corpo) << c.indirizzo;
    // The type is checked only where a case names one; 404 cases leave it unasserted.
    if (c.tipo) {
      EXPECT_EQ(risposta->Tipo, c.tipo) << c.indirizzo;
    }
  }
}

// The extension is matched without regard to letter case. A name that is only an extension, like
// ".js", and an unknown extension both get application/octet-stream.
TEST(CartellaServita, TheContentTypeFollowsTheExtensionInAnyCase) {
  EXPECT_EQ(CartellaServita::TipoDiContenuto("stile.CSS"), "text/css; charset=utf-8");
  EXPECT_EQ(CartellaServita::TipoDiContenuto("icona.png"), "image/png");
  EXPECT_EQ(CartellaServita::TipoDiContenuto("intervalli-rete.json"), "application/json; charset=utf-8");
  EXPECT_EQ(CartellaServita::TipoDiContenuto(".js"), "application/octet-stream");
  EXPECT_EQ(CartellaServita::TipoDiContenuto("dati.bin"), "application/octet-stream");
}

}  // namespace
}  // namespace torvin
