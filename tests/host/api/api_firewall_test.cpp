// The firewall routes over a stand-in firewall and a stand-in elevation: the page data with its
// texts and orders, the failed read, and the changes with what they turn into.

#include "host/api/api.h"

#include "engine/lingua.h"
#include "supporto/cartella_prova.h"
#include "supporto/elevazione_finta.h"
#include "supporto/firewall_finto.h"
#include "tools/esecuzione/esecuzione.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

using prova::FirewallFinto;
using prova::Netsh;

class ApiFirewall : public ::testing::Test {
 protected:
  ApiFirewall() {
    // The current language is forgotten here and again in the destructor, so each test reads its
    // texts without a choice left over from another test.
    Lingua::DimenticaCorrente();
    // The profile folder is the prefix that paths are shown against, so
    // "C:\Users\prova\Giochi\gioco.exe" is listed as "~/Giochi/gioco.exe".
    ambiente.finto.cartelle[CartellaNota::Profilo] = "C:\\Users\\prova";
    ambiente.finto.cartelle[CartellaNota::Temp] = temp.Percorso();
    ambiente.finto.cartelle[CartellaNota::Sistema] = "C:\\Windows\\System32";
  }
  ~ApiFirewall() override { Lingua::DimenticaCorrente(); }

  Risposta Chiedi(std::string_view rotta, std::string_view corpo = "{}") { return api.Gestisci(rotta, LeggiJson(corpo)); }
  // The status and the compact JSON body are joined into one string, so a whole reply is checked
  // in one comparison.
  std::string Applica(std::string_view corpo) {
    const Risposta r = Chiedi("/api/firewall/applica", corpo);
    return std::to_string(r.Stato) + " " + TestoJson(r.Corpo);
  }

  prova::CartellaProva temp{"torvin-api-fw"};
  prova::AmbienteDiProva ambiente;
  FirewallFinto fw;
  prova::ElevazioneFinta elevazione;
  Api api;
};

TEST_F(ApiFirewall, AFailedReadIsAnsweredInsideA200) {
  // Even when the firewall does not answer, the reply is a 200 with "disponibile" false, the
  // message both in "err" and in "valori", and empty "ascolto" and "elenco" arrays.
  fw.guasto = FirewallFinto::Guasto::NonRisponde;
  const Risposta r = Chiedi("/api/firewall");
  EXPECT_EQ(r.Stato, 200);
  EXPECT_EQ(TestoJson(r.Corpo), R"({"disponibile":false,"err":"il firewall di Windows non risponde","codice":"firewall.lettura","valori":["il firewall di Windows non risponde"],"ascolto":[],"elenco":[]})");
}

TEST_F(ApiFirewall, ThePageDataCarriesProfilesProgramsAndTheirTexts) {
  // Profile 2 is the one in use, so "stat" names the private network and that switch's note starts
  // with the in-use text; profile 4 is off, so "attivo" is false and the note is the "not all"
  // text.
  fw.inUso = 2;
  fw.profili[1] = {true, false, 0, 1};  // on, inbound blocked
  fw.profili[2] = {true, true, 1, 1};   // on, inbound allowed, everything inbound blocked
  fw.profili[4] = {false, true, 0, 1};  // off, everything inbound blocked
  fw.Aggiungi("Gioco (TCP-In)", "C:\\Users\\prova\\Giochi\\gioco.exe", true, 1, 1);
  fw.Aggiungi("Gioco (TCP-Out)", "C:\\Users\\prova\\Giochi\\gioco.exe", false, 2, 0);
  fw.Aggiungi("Torvin \xE2\x80\x94 gioco (in uscita, blocca)", "C:\\Users\\prova\\Giochi\\gioco.exe", true, 2, 0);
  fw.Aggiungi("<b>Spento</b> (x)", "D:\\Spento\\spento.exe", false, 1, 1);
  const Risposta r = Chiedi("/api/firewall");
  ASSERT_EQ(r.Stato, 200);
  const Json& d = r.Corpo;

  // The keys are collected in the document's order, so the check also covers the order of the
  // members, not just their presence.
  std::vector<std::string> chiavi;
  for (const auto& [chiave, valore] : d.items()) chiavi.push_back(chiave);
  EXPECT_EQ(chiavi, (std::vector<std::string>{"disponibile", "attivo", "testata", "nota_attivo", "stat", "nota_elenco", "interruttori",
                                               "elenco", "puo_creare", "marchio", "ascolto"}));
  EXPECT_EQ(d["attivo"], false);
  EXPECT_EQ(d["testata"], Lingua::Testo("fwe.testata"));
  EXPECT_EQ(d["nota_attivo"], Lingua::Testo("fwe.nontutti"));
  EXPECT_EQ(d["stat"], "connesso a: Rete privata (casa, ufficio)");
  EXPECT_EQ(d["nota_elenco"], Lingua::Testo("fwe.elenco"));
  EXPECT_EQ(d["puo_creare"], true);
  EXPECT_EQ(d["marchio"], "Torvin \xE2\x80\x94");
  EXPECT_EQ(d["ascolto"], Json::array());

  const std::string inUso = Lingua::Testo("fwe.inuso"), tutto = Lingua::Testo("fwe.bloccotutto");
  EXPECT_EQ(TestoJson(d["interruttori"]),
            TestoJson(Json::array({
                {{"id", "dominio"}, {"nome", "Rete aziendale"}, {"nota", Lingua::Testo("fwe.acceso.blocca")}, {"valore", true}},
                {{"id", "privato"}, {"nome", "Rete privata (casa, ufficio)"},
                 {"nota", inUso + Lingua::Testo("fwe.acceso.passa") + tutto}, {"valore", true}},
                {{"id", "pubblico"}, {"nome", "Rete pubblica (bar, hotel, aeroporti)"},
                 {"nota", Lingua::Testo("fwe.spento") + tutto}, {"valore", false}},
            })));
  // The three rules for gioco.exe merge into one entry with counts per direction and action. The
  // rule named with the brand is counted under "nostre", and that entry is the removable one. The
  // "(TCP-In)" suffix is stripped from the name, markup in a name is passed through unchanged, and
  // "D:\" becomes "D:/".
  EXPECT_EQ(TestoJson(d["elenco"]),
            R"([{"percorso":"~/Giochi/gioco.exe","nome":"Gioco","permesso":true,)"
            R"("etichette":["1 in entrata","2 in uscita","1 consentono","2 bloccano"],"rimovibile":true,"nostre":1},)"
            R"({"percorso":"D:/Spento/spento.exe","nome":"<b>Spento</b>","permesso":false,)"
            R"("etichette":["1 in entrata","1 consentono"],"rimovibile":false,"nostre":0}])");
}

TEST_F(ApiFirewall, AllProfilesOnWithNoneInUse) {
  // With all three profiles on and none in use, "attivo" is true, the network type is
  // undetermined, and with no rules the list is empty.
  for (std::int32_t tipo : {1, 2, 4}) fw.profili[tipo] = {true, false, 0, 1};
  const Json d = Chiedi("/api/firewall").Corpo;
  EXPECT_EQ(d["attivo"], true);
  EXPECT_EQ(d["nota_attivo"], Lingua::Testo("fwe.tutti"));
  EXPECT_EQ(d["stat"], "tipo di rete non determinato");
  EXPECT_EQ(d["elenco"], Json::array());
}

TEST_F(ApiFirewall, ChangesThatCannotBeMadeAreRefused) {
  // 201 actions, one more than 200, are refused like an empty list.
  std::string duecentouno = R"({"azioni":[)";
  for (int i = 0; i < 201; ++i) duecentouno += std::string(i ? "," : "") + R"({"tipo":"dominio","valore":true})";
  duecentouno += "]}";
  const struct {
    std::string corpo, risposta;
  } casi[] = {
      {"{}", R"(400 {"err":"nessuna modifica da applicare","codice":"api.fw_nessuna_modifica"})"},
      {R"({"azioni":{"tipo":"attivo"}})", R"(400 {"err":"nessuna modifica da applicare","codice":"api.fw_nessuna_modifica"})"},
      {R"({"azioni":[]})", R"(400 {"err":"nessuna modifica da applicare","codice":"api.fw_nessuna_modifica"})"},
      {duecentouno, R"(400 {"err":"nessuna modifica da applicare","codice":"api.fw_nessuna_modifica"})"},
      {R"({"azioni":[{"tipo":"Attivo","valore":true},{"tipo":"elimina","percorso":"C:\\a.exe"},"attivo",7,)"
       R"({"tipo":"crea","valore":true},{"tipo":"rimuovi","percorso":""},{"tipo":["attivo"]}]})",
       R"(200 {"ok":false,"err":"nessuna modifica trattabile","codice":"api.fw_non_trattabile"})"},
  };
  // A body with no array, an empty array or too many actions is a 400. A list in which no item is
  // usable is a 200 with "ok" false: a type spelled in another case, an unknown type, bare values,
  // a create without a path, an empty path or a type that is an array.
  for (const auto& c : casi) EXPECT_EQ(Applica(c.corpo), c.risposta) << c.corpo.substr(0, 80);
  // None of the refused bodies may reach elevation.
  EXPECT_TRUE(elevazione.batch.empty());
}

TEST_F(ApiFirewall, EachEntryBecomesItsChangeInOneBatch) {
  // A brand rule is already present for x.exe, so the remove action further down has something to
  // delete.
  fw.Aggiungi("Torvin \xE2\x80\x94 x (in entrata, blocca)", "C:\\Users\\prova\\Giochi\\x.exe");
  EXPECT_EQ(Applica(R"({"azioni":[)"
                    R"({"tipo":"crea","percorso":"~/Giochi/gioco.exe","valore":true,"verso":"Entrata"},)"
                    R"({"tipo":"crea","percorso":"D:/y.exe","valore":"true","verso":"uscita"},)"
                    R"({"tipo":"programma","percorso":"C:\\100% & co\\","valore":1},)"
                    R"({"tipo":"rimuovi","percorso":"~/Giochi/X.EXE","valore":true},)"
                    R"({"tipo":"pubblico","valore":true}]})"),
            R"(200 {"ok":true})");
  ASSERT_EQ(elevazione.batch.size(), 1u);
  const std::string em = "\xE2\x80\x94";
  // The commands follow the order of the request. The program action with value 1 disables every
  // rule for that path: its "%" is doubled for the batch, and its trailing backslash is doubled
  // before the closing quote. The remove action matches "X.EXE" to the existing rule regardless of
  // case, and deletes it by that rule's own name and stored path.
  EXPECT_EQ(elevazione.Comandi(0),
            (std::vector<std::string>{
                // A "verso" in another case counts as both directions.
                Netsh() + " advfirewall firewall add rule name=\"Torvin " + em +
                    " gioco (in entrata, consenti)\" dir=in action=allow program=\"C:\\Users\\prova\\Giochi\\gioco.exe\" enable=yes profile=any",
                Netsh() + " advfirewall firewall add rule name=\"Torvin " + em +
                    " gioco (in uscita, consenti)\" dir=out action=allow program=\"C:\\Users\\prova\\Giochi\\gioco.exe\" enable=yes profile=any",
                // Only JSON true allows.
                Netsh() + " advfirewall firewall add rule name=\"Torvin " + em +
                    " y (in uscita, blocca)\" dir=out action=block program=\"D:\\y.exe\" enable=yes profile=any",
                Netsh() + " advfirewall firewall set rule name=all program=\"C:\\100%% & co\\\\\" new enable=no",
                Netsh() + " advfirewall firewall delete rule name=\"Torvin " + em +
                    " x (in entrata, blocca)\" program=\"C:\\Users\\prova\\Giochi\\x.exe\"",
                Netsh() + " advfirewall set publicprofile state on",
            }));
}

TEST_F(ApiFirewall, AChangeThatWasDroppedIsNamedAndNeverAnsweredOk) {
  const std::string perche = "il percorso contiene virgolette o caratteri di controllo";
  // Each path holds a quote, a NUL or a line break. The action is dropped and named by its type
  // and path, both in "err" and in "valori".
  const struct {
    std::string corpo, risposta;
  } casi[] = {
      {R"({"azioni":[{"tipo":"crea","percorso":"C:\\a\"b.exe","valore":true}]})",
       R"(200 {"ok":false,"err":"modifica non eseguita (crea C:\\a\"b.exe): )" + perche + R"(","codice":"firewall.errori","valori":["modifica non eseguita (crea C:\\a\"b.exe): )" + perche + R"("]})"},
      {R"({"azioni":[{"tipo":"programma","percorso":"C:\\a\u0000b.exe","valore":true}]})",
       R"(200 {"ok":false,"err":"modifica non eseguita (programma C:\\a\u0000b.exe): )" + perche + R"(","codice":"firewall.errori","valori":["modifica non eseguita (programma C:\\a\u0000b.exe): )" + perche + R"("]})"},
      {R"({"azioni":[{"tipo":"rimuovi","percorso":"C:\\a\r\nb.exe"}]})",
       R"(200 {"ok":false,"err":"modifica non eseguita (rimuovi C:\\a\r\nb.exe): )" + perche + R"(","codice":"firewall.errori","valori":["modifica non eseguita (rimuovi C:\\a\r\nb.exe): )" + perche + R"("]})"},
  };
  for (const auto& c : casi) EXPECT_EQ(Applica(c.corpo), c.risposta) << c.corpo;
  EXPECT_TRUE(elevazione.batch.empty()) << "nothing left to run asks no approval";

  // The rest runs in one batch, and the reply still tells what did not.
  EXPECT_EQ(Applica(R"({"azioni":[{"tipo":"privato","valore":true},{"tipo":"crea","percorso":"C:\\a\nb.exe","valore":true}]})"),
            R"(200 {"ok":false,"err":"modifica non eseguita (crea C:\\a\nb.exe): )" + perche + R"(","codice":"firewall.errori","valori":["modifica non eseguita (crea C:\\a\nb.exe): )" + perche + R"("]})");
  // The usable action still runs in a single batch, and the dropped create never appears in it.
  ASSERT_EQ(elevazione.batch.size(), 1u);
  EXPECT_EQ(elevazione.Comandi(0), std::vector<std::string>{Netsh() + " advfirewall set privateprofile state on"});
}

TEST_F(ApiFirewall, ARefusedApprovalIsShownInline) {
  elevazione.elevato = [](const std::string&) { return Esecuzione::EsitoElevato{false, false, 1223, ""}; };
  EXPECT_EQ(Applica(R"({"azioni":[{"tipo":"attivo","valore":true}]})"),
            R"(200 {"ok":false,"err":"l'autorizzazione di amministratore è stata annullata: nessuna operazione è stata eseguita","codice":"manutenzione.annullato"})");
  // Nothing to run is done at once, with no prompt.
  EXPECT_EQ(Applica(R"({"azioni":[{"tipo":"rimuovi","percorso":"C:\\senza.exe"}]})"), R"(200 {"ok":true})");
}

}  // namespace
}  // namespace torvin
