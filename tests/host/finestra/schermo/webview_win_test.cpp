// The WebView2 host with the in-process stand-in: the start-up chain, the bridge in both
// directions, window commands, dialogs, the origin lock, the fatal errors and the probe.

#include "engine/base/errori_win.h"
#include "engine/base/json.h"
#include "engine/base/unicode_win.h"
#include "host/finestra/ponte.h"
#include "host/riga_comando.h"
#include "engine/base/eseguibile_win.h"
#include "supporto/banco_finestra_win.h"

#include <gtest/gtest.h>
#include <shellapi.h>

#include <algorithm>

namespace torvin {
namespace {

using prova::Banco;
using prova::VistaFinta;

const std::wstring Pagina(Ponte::IndirizzoPagina.begin(), Ponte::IndirizzoPagina.end());

std::wstring Richiesta(const Json& richiesta) {
  Json messaggio = Json::object();
  messaggio["canale"] = "api";
  messaggio["dato"] = TestoJson(richiesta);
  return Largo(TestoJson(messaggio));
}

struct Chiamata {
  std::string testa;  // "window.__apiDone && __apiDone(<id>, <status>, "
  std::string letterale;
};

// Splits a reply script into its call and its literal.
Chiamata Dividi(const std::wstring& script) {
  const std::string testo = Stretto(script);
  const auto virgolette = testo.find('"');
  if (virgolette == std::string::npos || testo.back() != ')') return {testo, ""};
  return {testo.substr(0, virgolette), testo.substr(virgolette, testo.size() - virgolette - 1)};
}

TEST(WebViewHost, StartUpConfiguresTheControlInjectsTheBridgeAndLoadsThePage) {
  Banco banco;
  HWND finestra = nullptr;
  RECT client{};
  banco.EsciDopo([&](VistaFinta&) {
    finestra = Finestra::Corrente()->Hwnd();
    ::GetClientRect(finestra, &client);
  });
  Finestra host(banco.Servizi());
  bool scaduta;
  EXPECT_EQ(prova::EseguiEntro(host, scaduta), 0);
  EXPECT_FALSE(scaduta);

  auto& f = banco.finta;
  EXPECT_EQ(f.ambientiCreati, 1);
  EXPECT_TRUE(FinisceConIC(Stretto(f.cartellaDati), "\\TorvinLustrex\\WebView2")) << Stretto(f.cartellaDati);
  EXPECT_TRUE(File::EsisteCartella(Stretto(f.cartellaDati)));
  EXPECT_EQ(f.madre, finestra);
  ASSERT_TRUE(f.sfondo);
  EXPECT_EQ((std::array<int, 4>{f.sfondo->A, f.sfondo->R, f.sfondo->G, f.sfondo->B}), (std::array<int, 4>{255, 18, 22, 28}));
  ASSERT_FALSE(f.limiti.empty());
  EXPECT_EQ(f.limiti.front().right, client.right);
  EXPECT_EQ(f.limiti.front().bottom, client.bottom);
  const std::map<std::string, BOOL> spente{{"menu", FALSE}, {"barra", FALSE}, {"sviluppo", FALSE}, {"tasti", FALSE}, {"dialoghi", FALSE}};
  EXPECT_EQ(f.impostazioni, spente);
  EXPECT_EQ(f.scriptIniettati, std::vector<std::wstring>{Largo(Ponte::ScriptPonteProtetto())});
  EXPECT_EQ(Stretto(f.host), Ponte::HostPrivato);
  EXPECT_EQ(Stretto(f.cartella), banco.pagina.Percorso());
  EXPECT_EQ(f.accesso, Finestre::COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_DENY);
  EXPECT_EQ(f.navigazioni, std::vector<std::wstring>{Pagina});
  EXPECT_EQ(f.documenti, std::vector<std::wstring>{Pagina});
  EXPECT_EQ(f.chiusure, 1);
  EXPECT_TRUE(banco.scatole.empty());
}

TEST(WebViewHost, ApiRequestsAreAnsweredThroughApiDoneWithAnEscapedLiteral) {
  Banco banco;
  // Unknown routes echo their path, which carries what could break the literal.
  const std::string percorso = "/x\"y\\z'\n\r\t</script>\xE2\x80\xA8 \xC3\xA8\xE6\x97\xA5 `${1}` + &";
  banco.EsciDopo([&](VistaFinta& vista) {
    Json richiesta = Json::object();
    richiesta["id"] = 7;
    richiesta["path"] = percorso;
    richiesta["body"] = Json::object();
    vista.InviaDallaPagina(Richiesta(richiesta));
    vista.InviaDallaPagina(Richiesta(Json::object()));  // no id, no path
    vista.InviaDallaPagina(LR"({"canale":"api","dato":"{\"id\":-5,\"path\":\"/api/stop\"}"})");
  });
  Finestra host(banco.Servizi());
  bool scaduta;
  EXPECT_EQ(prova::EseguiEntro(host, scaduta), 0);

  const auto& script = banco.finta.scriptEseguiti;
  ASSERT_EQ(script.size(), 3u);
  for (const auto& s : script) {
    for (const wchar_t c : s) ASSERT_TRUE(c >= 0x20 && c <= 0x7E) << Stretto(s);
  }
  const auto prima = Dividi(script[0]);
  EXPECT_EQ(prima.testa, "window.__apiDone && __apiDone(7, 404, ");
  const Json risposta = LeggiJson(LeggiJson(prima.letterale).get<std::string>());
  EXPECT_EQ(risposta["err"], "non ancora implementato: " + percorso);

  const auto seconda = Dividi(script[1]);
  EXPECT_EQ(seconda.testa, "window.__apiDone && __apiDone(0, 404, ");
  EXPECT_EQ(LeggiJson(LeggiJson(seconda.letterale).get<std::string>())["err"], "non ancora implementato: ");

  EXPECT_EQ(Dividi(script[2]).testa, "window.__apiDone && __apiDone(-5, 200, ");
}

TEST(WebViewHost, MalformedMessagesAndOtherOriginsAreDropped) {
  Banco banco;
  bool secondoGiro = false;
  banco.finta.allaNavigazione = [&](VistaFinta& vista) {
    const std::wstring valida = LR"({"canale":"api","dato":"{\"id\":1,\"path\":\"/api/stop\"}"})";
    vista.InviaDallaPagina(LR"({"canale":"api","dato":{"id":1,"path":"/api/stop"}})");
    vista.InviaDallaPagina(LR"({"canale":"api","dato":5})");
    vista.InviaDallaPagina(LR"({"canale":"API","dato":"{\"id\":1,\"path\":\"/api/stop\"}"})");
    vista.InviaDallaPagina(LR"({"canale":"api","dato":"{\"id\":1.5,\"path\":\"/api/stop\"}"})");
    vista.InviaDallaPagina(LR"({"canale":"api","dato":"null"})");
    vista.InviaDallaPagina(L"null");
    vista.InviaDallaPagina(L"non json");
    vista.InviaMessaggio(Pagina, std::nullopt);  // posted as an object, not a string
    // A body nested 100,000 deep: refused as malformed, never read into a value.
    std::wstring profonda = LR"({"canale":"api","dato":"{\"id\":2,\"path\":\"/api/stop\",\"body\":)";
    profonda += std::wstring(100000, L'[') + std::wstring(100000, L']') + LR"(}"})";
    vista.InviaDallaPagina(profonda);
    for (const wchar_t* estranea : {L"https://evil.example/", L"http://torvinlustrex.example/ui.html",
                                    L"https://torvinlustrex.example.evil.example/", L"about:blank"}) {
      vista.InviaMessaggio(estranea, valida);
      vista.InviaMessaggio(estranea, LR"({"canale":"torvin","dato":"quit"})");
      vista.InviaMessaggio(estranea, LR"({"canale":"torvin","dato":"restart"})");
    }
    vista.InviaDallaPagina(LR"({"canale":"torvin","dato":"QUIT"})");
    vista.InviaDallaPagina(LR"({"canale":"torvin","dato":"ready"})");
    // Still open: a later message is still served, and only then does the page quit.
    banco.finta.Rimanda([&, valida] {
      secondoGiro = true;
      banco.finta.vista->InviaDallaPagina(valida);
      banco.finta.vista->InviaDallaPagina(LR"({"canale":"torvin","dato":"quit"})");
    });
  };
  Finestra host(banco.Servizi());
  bool scaduta;
  EXPECT_EQ(prova::EseguiEntro(host, scaduta), 0);
  EXPECT_FALSE(scaduta);
  EXPECT_TRUE(secondoGiro);
  ASSERT_EQ(banco.finta.scriptEseguiti.size(), 1u);
  EXPECT_EQ(Dividi(banco.finta.scriptEseguiti[0]).testa, "window.__apiDone && __apiDone(1, 200, ");
  EXPECT_TRUE(banco.processi.empty());
}

TEST(WebViewHost, RestartStartsTheSameProgramWithTheSameArgumentsAndCloses) {
  for (const bool fallisce : {false, true}) {
    Banco banco;
    banco.avvioFallisce = fallisce;
    banco.finta.allaNavigazione = [](VistaFinta& vista) { vista.InviaDallaPagina(LR"({"canale":"torvin","dato":"restart"})"); };
    Finestra host(banco.Servizi());
    bool scaduta;
    EXPECT_EQ(prova::EseguiEntro(host, scaduta), 0);
    EXPECT_FALSE(scaduta) << fallisce;
    ASSERT_EQ(banco.processi.size(), 1u);
    EXPECT_EQ(banco.processi[0].first, PercorsoEseguibile());

    int quanti = 0;
    wchar_t** propri = ::CommandLineToArgvW(::GetCommandLineW(), &quanti);
    std::vector<std::string> attesi{Stretto(PercorsoEseguibile())};
    for (int i = 1; i < quanti; ++i) attesi.push_back(Stretto(propri[i]));
    ::LocalFree(propri);
    EXPECT_EQ(Stretto(banco.processi[0].second), RigaComando::Componi(attesi));
    // And the standard parser reads the same arguments back.
    wchar_t** riletti = ::CommandLineToArgvW(banco.processi[0].second.c_str(), &quanti);
    ASSERT_EQ(quanti, static_cast<int>(attesi.size()));
    for (int i = 0; i < quanti; ++i) EXPECT_EQ(Stretto(riletti[i]), attesi[i]);
    ::LocalFree(riletti);
  }
}

TEST(WebViewHost, ScriptDialogsBecomeMessageBoxes) {
  using namespace Finestre;
  struct Caso {
    COREWEBVIEW2_SCRIPT_DIALOG_KIND tipo;
    int risposta;
    bool scatola;
    UINT stile;
    bool accettato;
  };
  const Caso casi[] = {
      {COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT, IDOK, true, MB_OK | MB_ICONINFORMATION, true},
      {COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM, IDOK, true, MB_OKCANCEL | MB_ICONQUESTION, true},
      {COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM, IDCANCEL, true, MB_OKCANCEL | MB_ICONQUESTION, false},
      {COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD, IDOK, true, MB_OKCANCEL | MB_ICONQUESTION, true},
      {COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD, IDCANCEL, true, MB_OKCANCEL | MB_ICONQUESTION, false},
      {COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT, IDOK, false, 0, false},
  };
  for (const auto& c : casi) {
    Banco banco;
    banco.risposta = c.risposta;
    prova::Dialogo dialogo;
    banco.EsciDopo([&](VistaFinta& vista) { dialogo = vista.ApriDialogo(c.tipo, L"Sicuro? \u00e8"); });
    Finestra host(banco.Servizi());
    bool scaduta;
    EXPECT_EQ(prova::EseguiEntro(host, scaduta), 0);
    EXPECT_EQ(dialogo.accettato, c.accettato) << c.tipo << " " << c.risposta;
    EXPECT_TRUE(dialogo.completato);
    ASSERT_EQ(banco.scatole.size(), c.scatola ? 1u : 0u);
    if (c.scatola) {
      EXPECT_EQ(banco.scatole[0].testo, L"Sicuro? \u00e8");
      EXPECT_EQ(banco.scatole[0].tipo, c.stile);
    }
  }
}

TEST(WebViewHost, OnlyOurOriginLoadsAndNoWindowOpens) {
  Banco banco;
  bool popupGestito = false;
  banco.finta.allaNavigazione = [&](VistaFinta& vista) {
    popupGestito = vista.RichiediFinestra(L"https://evil.example/");
    vista.NavigaDaSola(L"https://evil.example/");
    vista.NavigaDaSola(L"file:///C:/windows/win.ini");
    banco.finta.Rimanda([&] { banco.finta.vista->InviaDallaPagina(LR"({"canale":"torvin","dato":"quit"})"); });
    banco.finta.allaNavigazione = nullptr;
  };
  Finestra host(banco.Servizi());
  bool scaduta;
  EXPECT_EQ(prova::EseguiEntro(host, scaduta), 0);
  EXPECT_TRUE(popupGestito);
  EXPECT_EQ(banco.finta.annullate, (std::vector<std::wstring>{L"https://evil.example/", L"file:///C:/windows/win.ini"}));
  EXPECT_EQ(banco.finta.documenti, std::vector<std::wstring>{Pagina});
}

TEST(WebViewHost, MinimizingHidesTheControlAndRestoringResizesIt) {
  Banco banco;
  std::size_t limitiPrima = 0;
  std::vector<BOOL> visibilita;
  std::size_t limitiRidotta = 0;
  banco.EsciDopo([&](VistaFinta&) {
    const HWND hwnd = Finestra::Corrente()->Hwnd();
    limitiPrima = banco.finta.limiti.size();
    banco.finta.visibilita.clear();
    ::SendMessageW(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
    limitiRidotta = banco.finta.limiti.size();
    ::SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 600));
    visibilita = banco.finta.visibilita;
    ::SendMessageW(hwnd, WM_SETFOCUS, 0, 0);
    ::SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(10, 10));
  });
  Finestra host(banco.Servizi());
  bool scaduta;
  EXPECT_EQ(prova::EseguiEntro(host, scaduta), 0);
  EXPECT_EQ(visibilita, (std::vector<BOOL>{FALSE, TRUE}));
  EXPECT_EQ(limitiRidotta, limitiPrima);
  EXPECT_EQ(banco.finta.limiti.size(), limitiPrima + 1);
  EXPECT_GE(banco.finta.fuochi, 1);
  EXPECT_GE(banco.finta.spostamenti, 1);
}

const std::string Avvio = "Il componente WebView2 non si \xC3\xA8 avviato.\n\n";

TEST(WebViewHost, AFailedStartShowsOneErrorBoxAndExitsWithOne) {
  struct Caso {
    const char* nome;
    std::function<void(prova::WebViewFinta&)> prepara;
    std::string dettaglio;
  };
  const Caso casi[] = {
      {"creazione", [](auto& f) { f.esitoCreazione = E_ACCESSDENIED; }, prova::Dettaglio(E_ACCESSDENIED)},
      {"ambiente", [](auto& f) { f.esitoAmbiente = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND); },
       prova::Dettaglio(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))},
      {"controllo", [](auto& f) { f.esitoControllo = E_ABORT; }, prova::Dettaglio(E_ABORT)},
      {"senza testo", [](auto& f) { f.esitoControllo = static_cast<HRESULT>(0xA0041234); }, "0xA0041234"},
      {"vecchio", [](auto& f) { f.conSettings3 = false; }, "WebView2 troppo vecchio: manca un'interfaccia necessaria"},
  };
  for (const auto& c : casi) {
    Banco banco;
    c.prepara(banco.finta);
    Finestra host(banco.Servizi());
    bool scaduta;
    EXPECT_EQ(prova::EseguiEntro(host, scaduta), 1) << c.nome;
    EXPECT_FALSE(scaduta);
    ASSERT_EQ(banco.scatole.size(), 1u) << c.nome;
    EXPECT_EQ(Stretto(banco.scatole[0].testo), Avvio + c.dettaglio) << c.nome;
    EXPECT_EQ(banco.scatole[0].tipo, static_cast<UINT>(MB_ICONERROR));
    EXPECT_TRUE(banco.finta.navigazioni.empty());
  }
}

TEST(WebViewHost, AMissingPageNamesItsFolderAndExitsWithOne) {
  Banco banco;
  File::Elimina(banco.pagina.Sotto("ui.html"));
  Finestra host(banco.Servizi());
  bool scaduta;
  EXPECT_EQ(prova::EseguiEntro(host, scaduta), 1);
  ASSERT_EQ(banco.scatole.size(), 1u);
  EXPECT_EQ(Stretto(banco.scatole[0].testo), "Non trovo l'interfaccia in:\n" + banco.pagina.Percorso() +
                                                  "\n\nVa copiata dalla radice del progetto durante la build.");
  EXPECT_EQ(banco.scatole[0].tipo, static_cast<UINT>(MB_ICONERROR));
  EXPECT_TRUE(banco.finta.navigazioni.empty());
}

// ---- the probe ----

struct Sondaggio {
  std::string uscita;
  int codice = -1;
  std::vector<std::wstring> script;
};

Sondaggio Sonda(Banco& banco, const std::string& codice, std::function<prova::RisultatoScript(int lettura)> pagina) {
  auto letture = std::make_shared<int>(0);
  banco.finta.pagina = [pagina, letture](const std::wstring& script) -> prova::RisultatoScript {
    if (script == L"window.__sonda") return pagina((*letture)++);
    return {};
  };
  const std::string file = banco.pagina.Sotto("uscita.txt");
  Finestra host(banco.Servizi());
  host.ImpostaSonda(codice, file);
  bool scaduta;
  Sondaggio esito;
  esito.codice = prova::EseguiEntro(host, scaduta);
  EXPECT_FALSE(scaduta);
  esito.uscita = File::Leggi(file).value_or("(nessun file)");
  esito.script = banco.finta.scriptEseguiti;
  return esito;
}

TEST(WebViewSonda, AnAnswerIsWrittenWithAByteOrderMarkAndTheWindowCloses) {
  Banco banco;
  const auto esito = Sonda(banco, "return 1 + 1;", [](int n) -> prova::RisultatoScript {
    return {S_OK, n < 2 ? L"null" : L"\"2\""};
  });
  EXPECT_EQ(esito.codice, 0);
  EXPECT_EQ(esito.uscita, "\xEF\xBB\xBF" "2");
  ASSERT_EQ(esito.script.size(), 4u);
  EXPECT_EQ(Stretto(esito.script[0]), Sonda::ScriptAvvolto("return 1 + 1;"));
  EXPECT_EQ(esito.script[3], L"window.__sonda");
}

TEST(WebViewSonda, ARefusedNavigationStartsNoSecondRun) {
  Banco banco;
  // Once loaded, the page tries to leave for another origin: refused, and completed all the same.
  banco.finta.allaNavigazione = [](VistaFinta& vista) { vista.NavigaDaSola(L"https://altrove.example/"); };
  const auto esito = Sonda(banco, "return 1;", [](int n) -> prova::RisultatoScript {
    return {S_OK, n < 10 ? L"null" : L"\"1\""};
  });
  EXPECT_EQ(esito.codice, 0);
  EXPECT_EQ(esito.uscita, "\xEF\xBB\xBF" "1");
  EXPECT_EQ(banco.finta.annullate, std::vector<std::wstring>{L"https://altrove.example/"});
  EXPECT_EQ(std::count(esito.script.begin(), esito.script.end(), Largo(Sonda::ScriptAvvolto("return 1;"))), 1);
}

TEST(WebViewSonda, AScriptThatReloadsThePageAnswersFromTheSecondRun) {
  Banco banco;
  banco.tempi = {5, 2, 1000};
  int avvii = 0;
  const std::wstring avvolto = Largo(Sonda::ScriptAvvolto("return 2;"));
  banco.finta.pagina = [&](const std::wstring& script) -> prova::RisultatoScript {
    if (script == avvolto && ++avvii == 1) banco.finta.vista->NavigaDaSola(Pagina);
    // The reloaded page has no answer until its own run has started.
    if (script == L"window.__sonda") return {S_OK, avvii < 2 ? L"null" : L"\"2\""};
    return {};
  };
  const std::string file = banco.pagina.Sotto("uscita.txt");
  Finestra host(banco.Servizi());
  host.ImpostaSonda("return 2;", file);
  bool scaduta;
  EXPECT_EQ(prova::EseguiEntro(host, scaduta), 0);
  EXPECT_FALSE(scaduta);
  EXPECT_EQ(File::Leggi(file).value_or(""), "\xEF\xBB\xBF" "2");
  EXPECT_EQ(avvii, 2);
  EXPECT_EQ(banco.finta.documenti, (std::vector<std::wstring>{Pagina, Pagina}));
}

TEST(WebViewSonda, AThrowingScriptWritesThePagesErrorText) {
  Banco banco;
  const auto esito = Sonda(banco, "throw new Error('x');", [](int) -> prova::RisultatoScript {
    return {S_OK, L"\"ERRORE NELLA SONDA: x\""};
  });
  EXPECT_EQ(esito.codice, 0);
  EXPECT_EQ(esito.uscita, "\xEF\xBB\xBF" "ERRORE NELLA SONDA: x");
}

TEST(WebViewSonda, AFailingScriptCallWritesItsError) {
  Banco banco;
  const auto esito = Sonda(banco, "return 1;", [](int) -> prova::RisultatoScript { return {E_INVALIDARG, L""}; });
  EXPECT_EQ(esito.codice, 0);
  EXPECT_EQ(esito.uscita, "\xEF\xBB\xBF" "ERRORE: " + MessaggioDiSistema(static_cast<DWORD>(E_INVALIDARG)));
}

TEST(WebViewSonda, AScriptThatNeverAnswersTimesOut) {
  Banco banco;
  banco.tempi = {5, 2, 6};
  const auto esito = Sonda(banco, "await new Promise(() => {});", [](int) -> prova::RisultatoScript { return {}; });
  EXPECT_EQ(esito.codice, 0);
  EXPECT_EQ(esito.uscita, "\xEF\xBB\xBF" "ERRORE: la sonda non ha risposto entro tre minuti");
  EXPECT_EQ(esito.script.size(), 7u);  // the script, then six reads
}

TEST(WebViewSonda, PageRequestsAreStillServedWhileTheProbeWaits) {
  Banco banco;
  banco.tempi = {5, 2, 1000};
  banco.finta.pagina = [&](const std::wstring& script) -> prova::RisultatoScript {
    if (script.rfind(L"window.__apiDone", 0) == 0) return {};
    if (script != L"window.__sonda") {
      // The probe has started: the page sends a request while its answer is pending.
      banco.finta.Rimanda([&] { banco.finta.vista->InviaDallaPagina(LR"({"canale":"api","dato":"{\"id\":9}"})"); });
      return {};
    }
    const bool servita = std::any_of(banco.finta.scriptEseguiti.begin(), banco.finta.scriptEseguiti.end(),
                                     [](const std::wstring& s) { return s.rfind(L"window.__apiDone(9", 0) == 0 ||
                                                                         s.find(L"__apiDone(9, ") != std::wstring::npos; });
    return {S_OK, servita ? L"\"servita\"" : L"null"};
  };
  const std::string file = banco.pagina.Sotto("uscita.txt");
  Finestra host(banco.Servizi());
  host.ImpostaSonda("return 0;", file);
  bool scaduta;
  EXPECT_EQ(prova::EseguiEntro(host, scaduta), 0);
  EXPECT_EQ(File::Leggi(file).value_or(""), "\xEF\xBB\xBF" "servita");
}

}  // namespace
}  // namespace torvin
