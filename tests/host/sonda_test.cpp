/*
 * Checks Sonda, which wraps a probe body into an async function whose outcome lands in
 * window.__sonda and reads that value back. It also covers the timed run, an initial wait followed
 * by polls, and Giri, which starts a run on each page load. OspiteFinto queues every wait and
 * script completion in pendenti instead of running them, and Esegui drains the queue in FIFO
 * order. Each Sonda callback therefore happens only when the test allows it, and the order of
 * waits and scripts can be checked.
 */
#include "host/sonda.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace torvin {
namespace {

TEST(Sonda, ScriptIsTheBodyOfAnAsyncFunction) {
  // The wrapped script is Apertura, then the body, then Chiusura. For example, Apertura is
  // "window.__sonda = null; (async () => { ", 38 characters.
  EXPECT_EQ(Sonda::Apertura.size(), 38u);
  EXPECT_EQ(Sonda::Chiusura.size(), 114u);
  EXPECT_EQ(Sonda::ScriptAvvolto("return 1 + 1;"),
            "window.__sonda = null; (async () => { return 1 + 1; })().then(r => window.__sonda = String(r), "
            "e => window.__sonda = 'ERRORE NELLA SONDA: ' + (e && e.message || e));");
}

// nullopt and the raw values null and undefined mean no answer yet. Any JSON string is an answer,
// even "null", and is decoded to UTF-8. Text that is not JSON is taken as it is, while JSON of
// another type throws.
TEST(Sonda, ReadingTellsNoAnswerFromAnAnswer) {
  struct Caso {
    std::optional<std::string> valore;
    bool pronta;
    const char* testo;
  };
  const Caso casi[] = {
      {std::nullopt, false, ""},
      {"null", false, ""},
      {"undefined", false, ""},
      {R"("2")", true, "2"},
      {R"("null")", true, "null"},
      {R"("undefined")", true, "undefined"},
      {R"("ERRORE NELLA SONDA: x")", true, "ERRORE NELLA SONDA: x"},
      {R"("a\nb \u00e8")", true, "a\nb \xC3\xA8"},
      {"non json", true, "non json"},
  };
  for (const auto& c : casi) {
    const auto lettura = Sonda::Interpreta(c.valore);
    EXPECT_EQ(lettura.Pronta, c.pronta) << c.valore.value_or("(nessuno)");
    if (c.pronta) {
      EXPECT_EQ(lettura.Testo, c.testo);
    }
  }
  EXPECT_THROW(Sonda::Interpreta("5"), std::runtime_error);
  EXPECT_THROW(Sonda::Interpreta("{}"), std::runtime_error);
}

// A host whose waits and script runs complete only when the test says so, in order.
struct OspiteFinto {
  std::vector<int> attese;
  std::vector<std::string> script;
  std::deque<std::function<void()>> pendenti;
  // The page's answer to each read of window.__sonda, by read number; nothing past the end.
  std::function<EsitoScript(int lettura)> pagina = [](int) { return EsitoScript{"null", std::nullopt}; };
  EsitoScript avvio{"{}", std::nullopt};
  int letture = 0;

  Sonda::Ospite Ospite() {
    return {[this](int ms, std::function<void()> poi) {
              attese.push_back(ms);
              pendenti.push_back(std::move(poi));
            },
            [this](const std::string& s, std::function<void(const EsitoScript&)> poi) {
              script.push_back(s);
              // Reads take the page's answer by their number, counting from 0; every other script
              // gets avvio.
              const EsitoScript esito = s == Sonda::ScriptLettura ? pagina(letture++) : avvio;
              pendenti.push_back([poi, esito] { poi(esito); });
            }};
  }
  void Esegui() {
    while (!pendenti.empty()) {
      // Popped before the call because the callback may queue the next step.
      auto poi = std::move(pendenti.front());
      pendenti.pop_front();
      poi();
    }
  }
};

std::vector<std::string> Corre(OspiteFinto& ospite, const Sonda::Tempi& tempi) {
  std::vector<std::string> fini;
  Sonda::Avvia(ospite.Ospite(), tempi, "return 1 + 1;", [&](const std::string& t) { fini.push_back(t); });
  ospite.Esegui();
  return fini;
}

// Default timing is a 3000 ms wait, then 500 ms before each read. An empty result counts as no
// answer, like null and undefined, so the fourth read's "2" ends the run.
TEST(Sonda, WaitsThenPollsUntilThePageAnswers) {
  OspiteFinto ospite;
  ospite.pagina = [](int n) {
    if (n == 0) return EsitoScript{};  // the page went away for a moment
    if (n < 3) return EsitoScript{n == 1 ? "undefined" : "null", std::nullopt};
    return EsitoScript{R"("2")", std::nullopt};
  };
  EXPECT_EQ(Corre(ospite, {}), std::vector<std::string>{"2"});
  EXPECT_EQ(ospite.attese, (std::vector<int>{3000, 500, 500, 500, 500}));
  ASSERT_EQ(ospite.script.size(), 5u);
  EXPECT_EQ(ospite.script[0], Sonda::ScriptAvvolto("return 1 + 1;"));
  for (std::size_t i = 1; i < ospite.script.size(); ++i) EXPECT_EQ(ospite.script[i], "window.__sonda");
}

TEST(Sonda, GivesUpAfterTheLastPoll) {
  OspiteFinto ospite;
  // Tempi {0, 1, 4} means an initial wait of 0, polls every 1 ms and at most four reads, after
  // which the run ends once with Scaduta.
  EXPECT_EQ(Corre(ospite, {0, 1, 4}), std::vector<std::string>{std::string(Sonda::Scaduta)});
  EXPECT_EQ(ospite.letture, 4);
  EXPECT_EQ(ospite.attese, (std::vector<int>{0, 1, 1, 1, 1}));

  OspiteFinto predefinito;
  EXPECT_EQ(Corre(predefinito, {}), std::vector<std::string>{std::string(Sonda::Scaduta)});
  // With defaults the run gives up after 360 reads, that is 360 × 500 ms = 180 s of polling.
  EXPECT_EQ(predefinito.letture, 360);
}

// Every failure ends the run with "ERRORE: " and its message. A failed wrapped script leads to no
// reads at all, and a JSON number from the page makes Interpreta throw, which is also reported as
// an error.
TEST(Sonda, FailuresEndTheRunWithTheirMessage) {
  OspiteFinto avvioFallito;
  avvioFallito.avvio = {std::nullopt, "Operazione non valida."};
  EXPECT_EQ(Corre(avvioFallito, {}), std::vector<std::string>{"ERRORE: Operazione non valida."});
  EXPECT_EQ(avvioFallito.letture, 0);

  OspiteFinto letturaFallita;
  letturaFallita.pagina = [](int) { return EsitoScript{std::nullopt, "rotto"}; };
  EXPECT_EQ(Corre(letturaFallita, {}), std::vector<std::string>{"ERRORE: rotto"});

  OspiteFinto nonTesto;
  nonTesto.pagina = [](int) { return EsitoScript{"42", std::nullopt}; };
  const auto fini = Corre(nonTesto, {});
  ASSERT_EQ(fini.size(), 1u);
  EXPECT_EQ(fini[0].rfind("ERRORE: ", 0), 0u) << fini[0];

  OspiteFinto attesaImpossibile;
  auto ospite = attesaImpossibile.Ospite();
  // A wait that throws at once ends the run inside Avvia itself, with nothing queued to drain.
  ospite.Attendi = [](int, std::function<void()>) { throw std::runtime_error("niente timer"); };
  std::vector<std::string> esiti;
  Sonda::Avvia(ospite, {}, "x", [&](const std::string& t) { esiti.push_back(t); });
  EXPECT_EQ(esiti, std::vector<std::string>{"ERRORE: niente timer"});
}

TEST(Sonda, EachLoadStartsARunAndOnlyTheLatestOneAnswers) {
  OspiteFinto ospite;
  std::vector<std::string> fini;
  Sonda::Giri giri(ospite.Ospite(), {0, 1, 50}, "return 1;", [&](const std::string& t) { fini.push_back(t); });
  giri.PaginaCaricata();
  // The first run's script reloads the page: its polls would read the next run's answer.
  ospite.pagina = [](int n) { return EsitoScript{n < 4 ? "null" : R"("primo")", std::nullopt}; };
  // Three queued steps of the first run, leaving it unfinished when the page loads again.
  for (int i = 0; i < 3; ++i) {
    auto poi = std::move(ospite.pendenti.front());
    ospite.pendenti.pop_front();
    poi();
  }
  // The second load supersedes the first run. Both runs' reads now see "secondo", yet only one
  // answer is reported, and the wrapped script ran twice.
  giri.PaginaCaricata();
  ospite.pagina = [](int) { return EsitoScript{R"("secondo")", std::nullopt}; };
  ospite.Esegui();
  EXPECT_EQ(fini, std::vector<std::string>{"secondo"});
  const auto avvolto = Sonda::ScriptAvvolto("return 1;");
  EXPECT_EQ(std::count(ospite.script.begin(), ospite.script.end(), avvolto), 2);

  // A load after the answer starts nothing.
  const std::size_t prima = ospite.script.size();
  // After an answer, further loads run no script and report nothing.
  giri.PaginaCaricata();
  ospite.Esegui();
  EXPECT_EQ(ospite.script.size(), prima);
  EXPECT_EQ(fini.size(), 1u);
}

}  // namespace
}  // namespace torvin
