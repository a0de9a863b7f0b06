// Chromium's page driven as the WebView2 host expects, against a browser played by the test:
// what goes down the pipe for each step, and what each event of the browser becomes.

#include "host/chromium/cdp.h"
#include "host/chromium/chromium.h"
#include "host/chromium/pagina_cdp.h"

#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace torvin {
namespace {

// The target id and session id the fake browser uses for the page it attaches.
const std::string Pagina = "PAGINA";
const std::string Sessione = "SESSIONE";

// The browser's side: every command sent, and a way to answer it or raise events.
class Browser {
 public:
  // Each command the page sent, parsed, in sending order.
  std::vector<Json> comandi;
  // Rimanda pushes deferred work here instead of running it.
  std::deque<std::function<void()>> rimandati;
  // Drops the last character of each outgoing text, the frame terminator, before parsing the JSON.
  Cdp::Sessione sessione{[this](const std::string& testo) {
    comandi.push_back(LeggiJson(std::string_view(testo).substr(0, testo.size() - 1)));
  }};
  // Declared after sessione, so the session already exists when the page is constructed with a
  // reference to it.
  Cdp::Pagina pagina{sessione, {}};

  // Events arriving on the session are routed to the page, just as the real session would route
  // them.
  Browser() {
    sessione.Rimanda = [this](std::function<void()> l) { rimandati.push_back(std::move(l)); };
    sessione.Evento = [this](const Cdp::Messaggio& m) { pagina.Evento(m); };
  }

  // The next command not looked at yet.
  const Json& Prossimo() {
    EXPECT_LT(letti_, comandi.size());
    if (letti_ >= comandi.size()) {
      static const Json vuoto = Json::object();
      return vuoto;
    }
    return comandi[letti_++];
  }
  // Consumes every unread command and returns their method names. The tests also use it just to
  // mark setup commands as read.
  std::vector<std::string> Metodi() {
    std::vector<std::string> metodi;
    while (letti_ < comandi.size()) metodi.push_back(comandi[letti_++]["method"].get<std::string>());
    return metodi;
  }
  // Echoes the command's id and, if present, its sessionId. With no result given, an empty object
  // is returned.
  void Rispondi(const Json& comando, const Json& risultato = Json::object()) {
    Json r = {{"id", comando["id"]}, {"result", risultato}};
    if (comando.contains("sessionId")) r["sessionId"] = comando["sessionId"];
    sessione.Ricevi(TestoJson(r));
  }
  // An empty session name sends the event at browser level, as Target events come.
  void Evento(const std::string& metodo, const Json& parametri, const std::string& sessioneEvento = Sessione) {
    Json e = {{"method", metodo}, {"params", parametri}};
    if (!sessioneEvento.empty()) e["sessionId"] = sessioneEvento;
    sessione.Ricevi(TestoJson(e));
  }
  static Json Agganciata(const std::string& id, const std::string& tipo, const std::string& sessione, bool inAttesa,
                         const std::string& indirizzo = "") {
    return {{"sessionId", sessione},
            {"targetInfo", {{"targetId", id}, {"type", tipo}, {"url", indirizzo}}},
            {"waitingForDebugger", inAttesa}};
  }

  // Attached to our page the usual way: the automatic attach comes before the reply.
  void Collega(std::function<void(const std::optional<std::string>&)> pronto = nullptr) {
    pagina.Collega([this, pronto](const std::optional<std::string>& errore) {
      collegata = !errore;
      if (pronto) pronto(errore);
    });
    const Json autoAttach = Prossimo();
    EXPECT_EQ(autoAttach["method"], "Target.setAutoAttach");
    Evento("Target.attachedToTarget", Agganciata(Pagina, "page", Sessione, false), "");
    Rispondi(autoAttach);
    for (int i = 0; i < 5; ++i) Rispondi(Prossimo());
  }

  bool collegata = false;

 private:
  std::size_t letti_ = 0;
};

TEST(PaginaCdp, ConnectingPreparesThePageForTheBridgeBeforeAnythingLoads) {
  Browser b;
  std::optional<std::string> esito = "non ancora";
  b.pagina.Collega([&](const std::optional<std::string>& e) { esito = e; });
  const Json autoAttach = b.Prossimo();
  EXPECT_EQ(autoAttach["method"], "Target.setAutoAttach");
  // The page waits for the debugger on new targets and uses flattened sessions, so every target's
  // commands share one pipe.
  EXPECT_EQ(autoAttach["params"], (Json{{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}}));
  // Chromium's own targets attached with it are let go; the page is kept.
  b.Evento("Target.attachedToTarget", Browser::Agganciata("UI", "browser_ui", "S-UI", false), "");
  b.Evento("Target.attachedToTarget", Browser::Agganciata(Pagina, "page", Sessione, false), "");
  // The detach for the browser_ui session is the command sent right after setAutoAttach (index 1).
  EXPECT_EQ(b.Prossimo(), (Json{{"id", b.comandi[1]["id"]}, {"method", "Target.detachFromTarget"}, {"params", {{"sessionId", "S-UI"}}}}));
  b.Rispondi(autoAttach);

  const std::vector<std::pair<std::string, Json>> attesi = {
      {"Page.enable", Json::object()},
      {"Runtime.enable", Json::object()},
      {"Fetch.enable", {{"patterns", Json::array({{{"urlPattern", "*"}, {"requestStage", "Request"}}})}}},
      {"Runtime.addBinding", {{"name", Chromium::NomeLegame}}},
      {"Page.addScriptToEvaluateOnNewDocument", {{"source", Chromium::ScriptCanale()}}},
  };
  for (const auto& [metodo, parametri] : attesi) {
    // The connection is not reported complete until the last setup step has been answered.
    EXPECT_EQ(esito, "non ancora");
    const Json comando = b.Prossimo();
    EXPECT_EQ(comando["method"], metodo);
    EXPECT_EQ(comando["params"], parametri) << metodo;
    EXPECT_EQ(comando["sessionId"], Sessione) << metodo;
    b.Rispondi(comando);
  }
  // nullopt is success; an error would carry its message.
  EXPECT_EQ(esito, std::nullopt);
  EXPECT_TRUE(b.pagina.Collegata());
}

// No attach event arrives before setAutoAttach is answered, so the page asks for the target list
// and attaches to the page-type entry itself.
TEST(PaginaCdp, WithoutAnAttachedPageItAttachesToTheFirstAndDropsALateSecondSession) {
  Browser b;
  bool pronta = false;
  b.pagina.Collega([&](const std::optional<std::string>& e) { pronta = !e; });
  b.Rispondi(b.Prossimo());
  const Json elenco = b.Prossimo();
  EXPECT_EQ(elenco["method"], "Target.getTargets");
  b.Rispondi(elenco, {{"targetInfos", Json::array({{{"targetId", "UI"}, {"type", "browser_ui"}}, {{"targetId", Pagina}, {"type", "page"}}})}});
  const Json aggancio = b.Prossimo();
  EXPECT_EQ(aggancio["method"], "Target.attachToTarget");
  EXPECT_EQ(aggancio["params"], (Json{{"targetId", Pagina}, {"flatten", true}}));
  b.Rispondi(aggancio, {{"sessionId", Sessione}});
  const Json primo = b.Prossimo();
  EXPECT_EQ(primo["method"], "Page.enable");
  // The automatic session for the same page arrives late: it goes, ours stays.
  b.Evento("Target.attachedToTarget", Browser::Agganciata(Pagina, "page", "TARDIVA", false), "");
  const Json stacco = b.Prossimo();
  EXPECT_EQ(stacco["method"], "Target.detachFromTarget");
  EXPECT_EQ(stacco["params"]["sessionId"], "TARDIVA");
  b.Rispondi(primo);
  // The remaining four setup steps also go to the session returned by attachToTarget.
  for (int i = 0; i < 4; ++i) {
    const Json c = b.Prossimo();
    EXPECT_EQ(c["sessionId"], Sessione);
    b.Rispondi(c);
  }
  EXPECT_TRUE(pronta);
}

TEST(PaginaCdp, AFailedStepEndsTheConnectionWithItsMessage) {
  Browser b;
  std::optional<std::string> esito;
  // value_or maps success to "ok", so only a failure's message can equal the text checked below.
  b.pagina.Collega([&](const std::optional<std::string>& e) { esito = e.value_or("ok"); });
  b.Rispondi(b.Prossimo());
  // An empty target list ends the connection with a message instead of an attach.
  b.Rispondi(b.Prossimo(), {{"targetInfos", Json::array()}});
  EXPECT_EQ(esito, "Chromium non ha aperto la pagina");
}

TEST(PaginaCdp, MessagesCarryTheAddressOfTheDocumentThatSentThem) {
  Browser b;
  std::vector<std::pair<std::string, std::string>> messaggi;
  Cdp::Pagina::Ascolti a;
  a.Messaggio = [&](const std::string& indirizzo, const std::string& json) { messaggi.emplace_back(indirizzo, json); };
  b.pagina.Ascolta(a);
  b.Collega();
  const std::string nostra = "https://torvinlustrex.example";
  const auto frame = [&](const char* id, const std::string& indirizzo) {
    Json f = {{"id", id}, {"url", indirizzo}};
    // Frames other than the main one are given the page as their parent.
    if (id != Pagina) f["parentId"] = Pagina;
    b.Evento("Page.frameNavigated", {{"frame", f}});
  };
  // Every context of these frames has the page's origin; only the frame's address tells them apart.
  const auto contesto = [&](int id, const std::string& frameId) {
    b.Evento("Runtime.executionContextCreated",
             {{"context", {{"id", id}, {"origin", nostra}, {"auxData", {{"frameId", frameId}, {"isDefault", true}}}}}});
  };
  const auto chiamata = [&](int id, const char* nome, const char* payload, const std::string& sessione = Sessione) {
    b.Evento("Runtime.bindingCalled", {{"name", nome}, {"payload", payload}, {"executionContextId", id}}, sessione);
  };
  // Expected mapping: a message takes the URL of the frame whose context sent it. A context with
  // no known frame, a context that was destroyed, or a context created before
  // Runtime.executionContextsCleared gives "". Other binding names and other sessions give nothing
  // at all.
  frame(Pagina.c_str(), nostra + "/ui.html");
  frame("VUOTO", "about:blank");
  frame("BLOB", "blob:" + nostra + "/6c1e");
  contesto(1, Pagina);
  contesto(2, "VUOTO");
  contesto(3, "BLOB");
  contesto(4, "MAI-NAVIGATO");  // an iframe's first empty document: Chromium announces no navigation
  chiamata(1, "__torvinCdp", R"("uno")");
  chiamata(2, "__torvinCdp", R"("due")");
  chiamata(3, "__torvinCdp", R"("tre")");
  chiamata(4, "__torvinCdp", R"("quattro")");
  chiamata(9, "__torvinCdp", R"("nove")");            // a context never announced
  chiamata(1, "altroLegame", R"("x")");               // not our binding
  chiamata(1, "__torvinCdp", R"("y")", "ALTRA");      // another target's session
  // A navigation inside the document updates the frame's URL, so the next message carries the
  // #registro address.
  b.Evento("Page.navigatedWithinDocument", {{"frameId", Pagina}, {"url", nostra + "/ui.html#registro"}});
  chiamata(1, "__torvinCdp", R"("cinque")");
  b.Evento("Page.frameDetached", {{"frameId", "VUOTO"}});
  chiamata(2, "__torvinCdp", R"("sei")");
  b.Evento("Runtime.executionContextDestroyed", {{"executionContextId", 1}});
  chiamata(1, "__torvinCdp", R"("sette")");
  contesto(5, Pagina);
  b.Evento("Runtime.executionContextsCleared", Json::object());
  // The payload is passed through unchanged as JSON, including an object.
  chiamata(5, "__torvinCdp", R"({"otto":8})");
  const std::vector<std::pair<std::string, std::string>> attesi = {
      {nostra + "/ui.html", R"("uno")"},
      {"about:blank", R"("due")"},
      {"blob:" + nostra + "/6c1e", R"("tre")"},
      {"", R"("quattro")"},
      {"", R"("nove")"},
      {nostra + "/ui.html#registro", R"("cinque")"},
      {"", R"("sei")"},
      {"", R"("sette")"},
      {"", R"({"otto":8})"},
  };
  EXPECT_EQ(messaggi, attesi);
}

TEST(PaginaCdp, AMainFrameDocumentFromNoRequestIsRefusedAndThePageLoadedAgain) {
  Browser b;
  std::vector<std::string> avvii;
  std::vector<bool> fini;
  Cdp::Pagina::Ascolti a;
  // Returning true refuses the navigation; here anything outside the page's origin is refused.
  a.NavigazioneIniziata = [&](const std::string& indirizzo) {
    avvii.push_back(indirizzo);
    return indirizzo.rfind("https://torvinlustrex.example/", 0) != 0;
  };
  a.NavigazioneFinita = [&](bool riuscita) { fini.push_back(riuscita); };
  b.pagina.Ascolta(a);
  b.Collega();
  // Marks the setup commands as read, so the checks below see only new commands.
  b.Metodi();
  const auto documento = [&](const std::string& indirizzo) {
    b.Evento("Page.frameNavigated", {{"frame", {{"id", Pagina}, {"url", indirizzo}}}});
    b.Evento("Page.loadEventFired", {{"timestamp", 1}});
  };
  // Chromium's own empty start page comes before any of ours: nobody is asked.
  documento("data:text/html,");
  documento("https://torvinlustrex.example/ui.html");
  EXPECT_TRUE(avvii.empty());
  EXPECT_TRUE(b.Metodi().empty());
  EXPECT_EQ(fini, (std::vector<bool>{true, true}));

  // Each foreign document is asked about, refused, and reported as one failure. Its own load event
  // adds no success, and the page is sent back to ui.html.
  for (const char* estraneo : {"about:blank", "data:text/html,<p>x</p>", "blob:https://torvinlustrex.example/6c1e"}) {
    fini.clear();
    documento(estraneo);
    EXPECT_EQ(avvii.back(), estraneo);
    // Refused: reported as a failed navigation once, its own load not as a success, and the page
    // goes back to its own document.
    EXPECT_EQ(fini, std::vector<bool>{false}) << estraneo;
    const Json ritorno = b.Prossimo();
    EXPECT_EQ(ritorno["method"], "Page.navigate") << estraneo;
    EXPECT_EQ(ritorno["params"]["url"], "https://torvinlustrex.example/ui.html") << estraneo;
  }
  // A load that failed is the failure it reports, not a refusal.
  fini.clear();
  const std::size_t chiesti = avvii.size();
  // An error page with unreachableUrl is reported as a failed load. The listener is not asked, and
  // no navigate back is sent.
  b.Evento("Page.frameNavigated", {{"frame", {{"id", Pagina}, {"url", "chrome-error://chromewebdata/"}, {"unreachableUrl", "https://x.example/"}}}});
  b.Evento("Page.loadEventFired", {{"timestamp", 2}});
  EXPECT_EQ(avvii.size(), chiesti);
  EXPECT_EQ(fini, std::vector<bool>{false});
  EXPECT_TRUE(b.Metodi().empty());
}

TEST(PaginaCdp, RequestsAreServedFromTheFolderRefusedOrLetThrough) {
  prova::CartellaProva radice;
  const std::string cartella = radice.Cartella("interfaccia");
  radice.File("interfaccia/ui.html", "<p>ciao</p>");
  Browser b;
  std::vector<std::string> avvii;
  std::vector<bool> fini;
  Cdp::Pagina::Ascolti a;
  a.NavigazioneIniziata = [&](const std::string& indirizzo) {
    avvii.push_back(indirizzo);
    return indirizzo.find("evil") != std::string::npos;
  };
  a.NavigazioneFinita = [&](bool riuscita) { fini.push_back(riuscita); };
  b.pagina.Ascolta(a);
  b.Collega();
  // Mapped after connecting; paused requests for this host are answered from the folder.
  b.pagina.MappaCartella("torvinlustrex.example", cartella);
  b.Metodi();

  // Raises a paused request and returns the command the page sent in reply.
  const auto richiesta = [&](const char* id, const char* indirizzo, const char* tipo, const std::string& frame) {
    b.Evento("Fetch.requestPaused",
             {{"requestId", id}, {"request", {{"url", indirizzo}, {"method", "GET"}}}, {"resourceType", tipo}, {"frameId", frame}});
    return b.Prossimo();
  };
  Json c = richiesta("r1", "https://torvinlustrex.example/ui.html", "Document", Pagina);
  EXPECT_EQ(c["method"], "Fetch.fulfillRequest");
  EXPECT_EQ(c["sessionId"], Sessione);
  EXPECT_EQ(c["params"]["requestId"], "r1");
  EXPECT_EQ(c["params"]["responseCode"], 200);
  // The file's bytes go in the body as base64, labelled as UTF-8 HTML.
  EXPECT_EQ(c["params"]["body"], Cdp::Base64("<p>ciao</p>"));
  EXPECT_EQ(c["params"]["responseHeaders"], Json::array({{{"name", "Content-Type"}, {"value", "text/html; charset=utf-8"}}}));

  c = richiesta("r2", "https://torvinlustrex.example/favicon.ico", "Other", Pagina);
  EXPECT_EQ(c["method"], "Fetch.fulfillRequest");
  // A file that is not in the folder is answered with 404 rather than passed on to the network.
  EXPECT_EQ(c["params"]["responseCode"], 404);

  // Refused by the host: aborted, so the page stays, and the navigation ends unsuccessful.
  c = richiesta("r3", "https://evil.example/", "Document", Pagina);
  // A refused main-frame document is aborted, so the current page stays. It is also reported as a
  // failed navigation.
  EXPECT_EQ(c["method"], "Fetch.failRequest");
  EXPECT_EQ(c["params"], (Json{{"requestId", "r3"}, {"errorReason", "Aborted"}}));
  EXPECT_EQ(fini, std::vector<bool>{false});

  // Not a navigation of the main frame, or not refused: not the host's to answer.
  c = richiesta("r4", "https://evil.example/frame.html", "Document", "SOTTOFRAME");
  EXPECT_EQ(c["method"], "Fetch.continueRequest");
  c = richiesta("r5", "https://cdn.example/x.js", "Script", Pagina);
  EXPECT_EQ(c["method"], "Fetch.continueRequest");
  EXPECT_EQ(c["params"], (Json{{"requestId", "r5"}}));
  EXPECT_EQ(avvii, (std::vector<std::string>{"https://torvinlustrex.example/ui.html", "https://evil.example/"}));
}

// The address comes from the main frame only; the subframe's about:blank does not replace it.
TEST(PaginaCdp, LoadsEndWithTheirOutcomeAndTheMainFramesAddress) {
  Browser b;
  std::vector<bool> fini;
  Cdp::Pagina::Ascolti a;
  a.NavigazioneFinita = [&](bool riuscita) { fini.push_back(riuscita); };
  b.pagina.Ascolta(a);
  b.Collega();
  b.Evento("Page.frameNavigated", {{"frame", {{"id", Pagina}, {"url", "https://torvinlustrex.example/ui.html"}}}});
  b.Evento("Page.frameNavigated", {{"frame", {{"id", "F2"}, {"parentId", Pagina}, {"url", "about:blank"}}}});
  b.Evento("Page.loadEventFired", {{"timestamp", 1}});
  EXPECT_EQ(b.pagina.Indirizzo(), "https://torvinlustrex.example/ui.html");
  // The error page makes the next load event report failure.
  b.Evento("Page.frameNavigated", {{"frame", {{"id", Pagina}, {"url", "chrome-error://chromewebdata/"}, {"unreachableUrl", "https://x.example/"}}}});
  b.Evento("Page.loadEventFired", {{"timestamp", 2}});
  EXPECT_EQ(fini, (std::vector<bool>{true, false}));
}

TEST(PaginaCdp, DialogsAreAnsweredOnceWithTheHostsChoice) {
  Browser b;
  std::vector<Cdp::Dialogo> dialoghi;
  std::function<void(bool, const std::string&)> risposta;
  Cdp::Pagina::Ascolti a;
  a.Dialogo = [&](const Cdp::Dialogo& d, std::function<void(bool, const std::string&)> rispondi) {
    dialoghi.push_back(d);
    risposta = std::move(rispondi);
  };
  b.pagina.Ascolta(a);
  b.Collega();
  b.Evento("Page.javascriptDialogOpening",
           {{"url", "https://torvinlustrex.example/ui.html"}, {"message", "Sicuro?"}, {"type", "prompt"}, {"defaultPrompt", "no"}});
  ASSERT_EQ(dialoghi.size(), 1u);
  EXPECT_EQ(dialoghi[0].Tipo, Cdp::TipoDialogo::Richiesta);
  EXPECT_EQ(dialoghi[0].Messaggio, "Sicuro?");
  EXPECT_EQ(dialoghi[0].TestoPredefinito, "no");
  // No reply is sent until the host calls the answer function.
  EXPECT_TRUE(b.Metodi().empty());  // answered only when the host says so
  risposta(true, "s\xC3\xAC");
  // The second call is ignored: each dialog is answered once, with the first choice.
  risposta(false, "");
  const Json c = b.Prossimo();
  EXPECT_EQ(c["method"], "Page.handleJavaScriptDialog");
  EXPECT_EQ(c["params"], (Json{{"accept", true}, {"promptText", "s\xC3\xAC"}}));
  EXPECT_TRUE(b.Metodi().empty());

  for (const auto& [tipo, atteso] : std::vector<std::pair<const char*, Cdp::TipoDialogo>>{
           {"alert", Cdp::TipoDialogo::Avviso}, {"confirm", Cdp::TipoDialogo::Conferma}, {"beforeunload", Cdp::TipoDialogo::PrimaDiUscire}}) {
    b.Evento("Page.javascriptDialogOpening", {{"message", "m"}, {"type", tipo}});
    EXPECT_EQ(dialoghi.back().Tipo, atteso) << tipo;
    // Declining omits promptText, so the text passed here is dropped.
    risposta(false, "ignorato");
    EXPECT_EQ(b.Prossimo()["params"], (Json{{"accept", false}})) << tipo;
  }

  // Nobody listening: dismissed at once.
  b.pagina.Ascolta({});
  b.Evento("Page.javascriptDialogOpening", {{"message", "m"}, {"type", "confirm"}});
  EXPECT_EQ(b.Prossimo()["params"], (Json{{"accept", false}}));
}

TEST(PaginaCdp, NewWindowsAreClosedBeforeTheyLoadWhenTheHostRefusesThem) {
  Browser b;
  std::vector<std::string> chieste;
  bool rifiuta = true;
  Cdp::Pagina::Ascolti a;
  a.NuovaFinestra = [&](const std::string& indirizzo) {
    chieste.push_back(indirizzo);
    return rifiuta;
  };
  b.pagina.Ascolta(a);
  b.Collega();
  b.Evento("Page.windowOpen", {{"url", "https://evil.example/popup"}, {"userGesture", true}});
  // The address asked about is the one from the earlier Page.windowOpen, since this target's own
  // URL is empty. The refused window is closed while it still waits for the debugger.
  b.Evento("Target.attachedToTarget", Browser::Agganciata("POPUP", "page", "S-POPUP", true), "");
  EXPECT_EQ(b.Prossimo(), (Json{{"id", b.comandi.back()["id"]}, {"method", "Target.closeTarget"}, {"params", {{"targetId", "POPUP"}}}}));

  rifiuta = false;
  // With no pending windowOpen, the target's own URL is asked about. An accepted window is resumed
  // and then detached.
  b.Evento("Target.attachedToTarget", Browser::Agganciata("POPUP2", "page", "S-POPUP2", true, "https://x.example/"), "");
  Json c = b.Prossimo();
  EXPECT_EQ(c["method"], "Runtime.runIfWaitingForDebugger");
  EXPECT_EQ(c["sessionId"], "S-POPUP2");
  EXPECT_EQ(b.Prossimo()["method"], "Target.detachFromTarget");

  // Not a window of the page: let go without asking.
  b.Evento("Target.attachedToTarget", Browser::Agganciata("W", "service_worker", "S-W", true), "");
  EXPECT_EQ(b.Metodi(), (std::vector<std::string>{"Runtime.runIfWaitingForDebugger", "Target.detachFromTarget"}));
  EXPECT_EQ(chieste, (std::vector<std::string>{"https://evil.example/popup", "https://x.example/"}));
}

TEST(PaginaCdp, ScriptsRunInThePageAndReportValueOrFailure) {
  Browser b;
  b.Collega();
  b.Metodi();
  std::vector<Cdp::Valutazione> esiti;
  b.pagina.Valuta("1 + 1", [&](const Cdp::Valutazione& v) { esiti.push_back(v); });
  const Json c = b.Prossimo();
  EXPECT_EQ(c["method"], "Runtime.evaluate");
  EXPECT_EQ(c["sessionId"], Sessione);
  // returnByValue makes the reply carry the value itself; Json then holds its JSON text, here "2".
  EXPECT_EQ(c["params"], (Json{{"expression", "1 + 1"}, {"returnByValue", true}, {"awaitPromise", false}}));
  b.Rispondi(c, {{"result", {{"type", "number"}, {"value", 2}}}});
  b.pagina.Valuta("x", [&](const Cdp::Valutazione& v) { esiti.push_back(v); });
  const Json d = b.Prossimo();
  // A protocol error reply sets Errore to its message and leaves Json empty.
  b.sessione.Ricevi(TestoJson(Json{{"id", d["id"]}, {"error", {{"message", "Cannot find context"}}}, {"sessionId", Sessione}}));
  ASSERT_EQ(esiti.size(), 2u);
  EXPECT_EQ(esiti[0].Json, "2");
  EXPECT_FALSE(esiti[0].Errore);
  EXPECT_FALSE(esiti[1].Json);
  EXPECT_EQ(esiti[1].Errore, "Cannot find context");

  std::optional<std::string> id;
  b.pagina.AggiungiScript("window.x = 1;", [&](const std::optional<std::string>& i, const std::optional<std::string>&) { id = i; });
  const Json e = b.Prossimo();
  EXPECT_EQ(e["method"], "Page.addScriptToEvaluateOnNewDocument");
  EXPECT_EQ(e["params"], (Json{{"source", "window.x = 1;"}}));
  // The identifier from the reply is handed to the callback.
  b.Rispondi(e, {{"identifier", "7"}});
  EXPECT_EQ(id, "7");
}

TEST(PaginaCdp, ThePageIsGoneOnceWhenItsSessionEndsOrThePipeCloses) {
  Browser b;
  int chiusure = 0;
  Cdp::Pagina::Ascolti a;
  a.Chiusa = [&] { ++chiusure; };
  b.pagina.Ascolta(a);
  b.Collega();
  // A detach for another session leaves the page open.
  b.Evento("Target.detachedFromTarget", {{"sessionId", "ALTRA"}, {"targetId", "X"}}, "");
  EXPECT_EQ(chiusure, 0);
  b.Evento("Target.detachedFromTarget", {{"sessionId", Sessione}, {"targetId", Pagina}}, "");
  // The pipe ending after the session already detached does not report the closing a second time.
  b.pagina.Finita();
  EXPECT_EQ(chiusure, 1);
}

}  // namespace
}  // namespace torvin
