// The firewall snapshot over a stand-in rule set (grouping, counting, naming, order, failures)
// and the changes: the netsh lines of every kind with hostile paths, the kinds that are ignored,
// and the one elevated batch they run in.

#include "tools/firewall/firewall.h"

#include "engine/lingua.h"
#include "supporto/cartella_prova.h"
#include "supporto/elevazione_finta.h"
#include "supporto/firewall_finto.h"
#include "tools/esecuzione/esecuzione.h"

#include <gtest/gtest.h>

#include <set>

namespace torvin {
namespace {

using prova::FirewallFinto;
using prova::Netsh;
using Firewall::Azione;

// Every name this code treats as ours starts with "Torvin " followed by this separator. The tests
// build such names from this constant instead of retyping its bytes.
constexpr std::string_view Em = "\xE2\x80\x94";
// Builds a name as our rules carry it: "Torvin ", the separator, a space, then the label. This is
// the same shape EtichettaRegola returns, e.g. Nostra("gioco (in entrata, blocca)").
std::string Nostra(std::string_view resto) { return "Torvin " + std::string(Em) + " " + std::string(resto); }

// Name, path and the counts in the order Entrata, Uscita, Consentite, Bloccate, Attive, Totale, Nostre.
struct Atteso {
  // Nome and Percorso are compared exactly, so the expected path must use the spelling the code
  // keeps, such as the first rule's case or an expanded variable.
  std::string Nome, Percorso;
  // Seven counts compared as one vector, so a failure prints all of them side by side.
  std::vector<int> Conti;
  // Expected NomeDaNostra: true when the program's name came from one of our own rule labels.
  bool NomeDaNostra = false;
};

// Programs are compared position by position, so the expected list also fixes the sort order.
// Apart from the stated numbers, each program must have Entrata plus Uscita and Consentite plus
// Bloccate both equal to Totale. This catches a rule counted in no direction or in both.
void Confronta(const std::vector<ProgrammaFirewall>& programmi, const std::vector<Atteso>& attesi) {
  // ASSERT_EQ returns from Confronta on a size mismatch, which keeps the loop below from indexing
  // past the shorter list.
  ASSERT_EQ(programmi.size(), attesi.size());
  for (std::size_t i = 0; i < attesi.size(); ++i) {
    const ProgrammaFirewall& p = programmi[i];
    // Labels any failure in this iteration with the expected name, since the same checks repeat
    // for every program.
    SCOPED_TRACE(attesi[i].Nome);
    EXPECT_EQ(p.Nome, attesi[i].Nome);
    EXPECT_EQ(p.Percorso, attesi[i].Percorso);
    EXPECT_EQ((std::vector<int>{p.Entrata, p.Uscita, p.Consentite, p.Bloccate, p.Attive, p.Totale, p.Nostre}), attesi[i].Conti);
    EXPECT_EQ(p.NomeDaNostra, attesi[i].NomeDaNostra);
    EXPECT_EQ(p.Entrata + p.Uscita, p.Totale);
    EXPECT_EQ(p.Consentite + p.Bloccate, p.Totale);
  }
}

// Each test gets a fresh environment and a fresh FirewallFinto. The tests set rules and profiles
// on fw and then read them back through Firewall::Leggi.
class Lettura : public ::testing::Test {
 protected:
  // The profile folder is set as in the name test below, where a path under it is shown starting
  // with ~.
  Lettura() { ambiente.finto.cartelle[CartellaNota::Profilo] = "C:\\Users\\prova"; }
  prova::AmbienteDiProva ambiente;
  FirewallFinto fw;
};

TEST_F(Lettura, TheThreeProfilesComeInTableOrderWithWhatEachReadGave) {
  // inUso is a mask of profile types. 2 | 4 is 6, so privato (Tipo 2) and pubblico (Tipo 4) get
  // InUso 1 and dominio (Tipo 1) gets 0.
  fw.inUso = 2 | 4;
  // Traced against the rows below, the fields are Acceso, BloccaTutto, then the inbound and
  // outbound defaults, where 0 shows as blocked and 1 as not. So {true, false, 0, 1} becomes
  // dominio 1, 0, 1, 0.
  fw.profili[1] = {true, false, 0, 1};
  // The same mapping gives privato Acceso 1 and BloccaTutto 1. The third value, 1, gives
  // EntrataBloccata 0, and the fourth, 0, gives UscitaBloccata 1.
  fw.profili[2] = {true, true, 1, 0};
  // Public: every read failed.
  fw.Aggiungi("Senza programma", "   ");
  fw.Aggiungi("Nemmeno questa", "");
  const StatoFirewall s = Firewall::Leggi();
  ASSERT_TRUE(s.Ok);
  EXPECT_EQ(s.Errore, "");
  // Three rows come back even for pubblico, whose reads all failed. Its flags read as 0, while its
  // InUso still comes from the mask.
  ASSERT_EQ(s.Profili.size(), 3u);
  const auto riga = [](const ProfiloFirewall& p) {
    return std::vector<std::string>{p.Nome, std::to_string(p.Tipo), std::to_string(p.InUso), std::to_string(p.Acceso),
                                    std::to_string(p.BloccaTutto), std::to_string(p.EntrataBloccata),
                                    std::to_string(p.UscitaBloccata)};
  };
  EXPECT_EQ(riga(s.Profili[0]), (std::vector<std::string>{"dominio", "1", "0", "1", "0", "1", "0"}));
  EXPECT_EQ(riga(s.Profili[1]), (std::vector<std::string>{"privato", "2", "1", "1", "1", "0", "1"}));
  EXPECT_EQ(riga(s.Profili[2]), (std::vector<std::string>{"pubblico", "4", "1", "0", "0", "0", "0"}));
  // Rules that name no program count nowhere.
  EXPECT_TRUE(s.Programmi.empty());
}

// In these calls the third argument marks the rule enabled. A fourth argument of 1 counts toward
// Entrata and 2 toward Uscita; a fifth of 1 counts toward Consentite and 0 toward Bloccate, as the
// totals below bear out.
TEST_F(Lettura, RulesAreGroupedByTheirNormalisedPathIgnoringCase) {
  fw.variabili["SystemRoot"] = "C:\\WINDOWS";
  fw.Aggiungi("App (TCP-In)", "C:\\App\\app.exe", true, 1, 1);
  // This rule differs from the first only in case, so it joins the same program, which keeps the
  // first rule's spelling of the path.
  fw.Aggiungi("App (TCP-Out)", "c:\\app\\APP.EXE", false, 2, 0);
  // Surrounding quotes are removed before grouping, so this is one more rule for the same program.
  fw.Aggiungi("App quoted", "\"C:\\App\\app.exe\"", true, 1, 1);
  // Unreadable direction and action: outbound and block.
  fw.Aggiungi("App unreadable", "C:\\App\\app.exe", true, 0, 0);
  // %SystemRoot% expands from fw.variabili to C:\WINDOWS, so this path and the Remote Desktop one
  // are a single program once case is ignored. The expected path keeps this rule's "system32".
  fw.Aggiungi("Core Networking - DNS (UDP-Out)", "%SystemRoot%\\system32\\svchost.exe", true, 2, 1);
  fw.Aggiungi("Remote Desktop (TCP-In)", "C:\\WINDOWS\\System32\\svchost.exe", false, 1, 1);
  const StatoFirewall s = Firewall::Leggi();
  ASSERT_TRUE(s.Ok);
  // App has 2 inbound rules (TCP-In, quoted) and 2 outbound (TCP-Out, unreadable), with 2 allowed,
  // 2 blocked and 3 of 4 enabled. It precedes svchost, which has only 1 enabled rule. Its name
  // drops the trailing "(TCP-In)" of its first rule.
  Confronta(s.Programmi, {
                             {"App", "C:\\App\\app.exe", {2, 2, 2, 2, 3, 4, 0}},
                             {"Core Networking - DNS", "C:\\WINDOWS\\system32\\svchost.exe", {1, 1, 2, 0, 1, 2, 0}},
                         });
}

TEST_F(Lettura, AProgramIsNamedAfterTheFirstRuleThatIsNotOurs) {
  // Both gioco rules are enabled, blocking, one in each direction, giving 1 in, 1 out, 0 allowed,
  // 2 blocked, 2 enabled, 2 total and 2 ours. The name comes from our label with the mark and the
  // parenthesis removed.
  fw.Aggiungi(Nostra("gioco (in entrata, blocca)"), "D:\\Giochi\\gioco.exe", true, 1, 0);
  fw.Aggiungi(Nostra("gioco (in uscita, blocca)"), "D:\\Giochi\\gioco.exe", true, 2, 0);
  // This rule is disabled, so solo has 0 enabled rules and sorts after gioco.
  fw.Aggiungi(Nostra("solo (in uscita, blocca)"), "D:\\Solo\\solo.exe", false, 2, 0);
  const StatoFirewall prima = Firewall::Leggi();
  Confronta(prima.Programmi, {
                                 {"gioco", "D:\\Giochi\\gioco.exe", {1, 1, 0, 2, 2, 2, 2}, true},
                                 {"solo", "D:\\Solo\\solo.exe", {0, 1, 0, 1, 0, 1, 1}, true},
                             });

  // Added after our rules, yet it is the first rule that is not ours, so its name wins. Three
  // disabled inbound allow rules take gioco to 4 in, 3 allowed, 5 total and 3 ours, while Attive
  // stays 2.
  fw.Aggiungi("Gioco Multiplayer (UDP-In)", "D:\\Giochi\\gioco.exe", false, 1, 1);
  fw.Aggiungi("Un altro nome", "D:\\Giochi\\gioco.exe", false, 1, 1);
  fw.Aggiungi(Nostra("gioco (in entrata, consenti)"), "D:\\Giochi\\gioco.exe", false, 1, 1);
  const StatoFirewall dopo = Firewall::Leggi();
  Confronta(dopo.Programmi, {
                                {"Gioco Multiplayer", "D:\\Giochi\\gioco.exe", {4, 1, 3, 2, 2, 5, 3}, false},
                                {"solo", "D:\\Solo\\solo.exe", {0, 1, 0, 1, 0, 1, 1}, true},
                            });
}

// Expected order: the program with two enabled rules, then zeta with one, then the three disabled
// ones by name ignoring case. Beta/beta and Alfa/alfa are equal names ignoring case and all sit in
// C:\, where there is no folder name, so the file name is added.
TEST_F(Lettura, MoreEnabledRulesComeFirstThenNamesIgnoringCase) {
  fw.Aggiungi("zeta", "C:\\z.exe", true);
  fw.Aggiungi("beta", "C:\\b1.exe", false);
  fw.Aggiungi("Alfa", "C:\\a.exe", false);
  fw.Aggiungi("alfa", "C:\\a2.exe", false);  // made distinct below: "alfa (a2.exe)" after "Alfa (a.exe)"
  fw.Aggiungi("Beta", "C:\\b2.exe", true);
  // Both identical rules count, giving this program two enabled rules and first place.
  fw.Aggiungi("Beta", "C:\\b2.exe", true);
  std::vector<std::string> nomi;
  for (const ProgrammaFirewall& p : Firewall::Leggi().Programmi) nomi.push_back(p.Nome);
  EXPECT_EQ(nomi, (std::vector<std::string>{"Beta (b2.exe)", "zeta", "Alfa (a.exe)", "alfa (a2.exe)", "beta (b1.exe)"}));
}

TEST_F(Lettura, AFailureIsReportedNeverThrown) {
  fw.profili[1] = {true, false, 0, 0};
  fw.Aggiungi("a", "C:\\a.exe");
  fw.Aggiungi("b", "C:\\b.exe");

  // When the firewall does not respond, Leggi returns Ok false with a message and no profiles
  // instead of throwing.
  fw.guasto = FirewallFinto::Guasto::NonRisponde;
  StatoFirewall s = Firewall::Leggi();
  EXPECT_FALSE(s.Ok);
  EXPECT_EQ(s.Errore, "il firewall di Windows non risponde");
  EXPECT_TRUE(s.Profili.empty());

  // An exception thrown underneath becomes Errore in the same way, again with no profiles.
  fw.guasto = FirewallFinto::Guasto::Eccezione;
  s = Firewall::Leggi();
  EXPECT_FALSE(s.Ok);
  EXPECT_EQ(s.Errore, "classe non registrata");
  EXPECT_TRUE(s.Profili.empty());

  // Midway through the rules: the profiles read so far stay.
  fw.guasto = FirewallFinto::Guasto::RegoleAMeta;
  // Whatever rules came before the failure, Programmi is left empty, while the three profiles read
  // earlier are kept.
  fw.regoleFinoAlGuasto = 1;
  s = Firewall::Leggi();
  EXPECT_FALSE(s.Ok);
  EXPECT_EQ(s.Errore, "RPC non disponibile");
  EXPECT_EQ(s.Profili.size(), 3u);
  EXPECT_TRUE(s.Programmi.empty());
}

// NomeDaRegola trims blanks and cuts a trailing parenthesis only when more than two characters
// remain, so "ab (x)" stays whole and "abc (x)" becomes "abc". A blank name or a resource
// reference gives way to the file name without extension. When that is empty too, the whole path
// is used.
TEST(Firewall, DisplayNamesFromRuleNames) {
  const struct {
    std::string regola, percorso, nome;
  } casi[] = {
      {"Core Networking - DNS (UDP-Out)", "C:\\x\\svchost.exe", "Core Networking - DNS"},
      {"  Spazi intorno (TCP)  ", "C:\\x.exe", "Spazi intorno"},
      {"ab (x)", "C:\\x.exe", "ab (x)"},
      {"abc (x)", "C:\\x.exe", "abc"},
      // Three characters, counted as characters, not bytes.
      {"\xC3\xA0\xC3\xA8 (x)", "C:\\x.exe", "\xC3\xA0\xC3\xA8 (x)"},
      {"(x) senza spazio", "C:\\x.exe", "(x) senza spazio"},
      {"", "C:\\Programmi\\Cosa\\gioco.exe", "gioco"},
      {"   ", "C:\\Programmi\\Cosa\\gioco.exe", "gioco"},
      {"@{Microsoft.Windows.Photos_2024.1.0?ms-resource://Photos/Resources/AppName}", "C:\\App\\Foto.exe", "Foto"},
      {"ms-resource:AppName", "C:\\App\\Store.exe", "Store"},
      {"MS-RESOURCE:AppName", "C:\\App\\Store.exe", "Store"},
      // Only ASCII letters fold: a long s is not an s.
      {"m\xC5\xBF-resource:x (y)", "C:\\App\\Store.exe", "m\xC5\xBF-resource:x"},
      {"", "C:\\App\\.exe", "C:\\App\\.exe"},
      {"", "C:\\App\\", "C:\\App\\"},
  };
  // The rule name is printed on failure, so the failing case is known.
  for (const auto& c : casi) EXPECT_EQ(Firewall::NomeDaRegola(c.regola, c.percorso), c.nome) << c.regola;
}

// For names equal ignoring case, labels are tried in turn: folder name, file name, folder and
// file, then the full path with ~ for the profile folder and forward slashes. The first label that
// differs for every member is added. In the four-program case, the folders (A, A, B, B) and the
// files (setup.exe, x.exe, x.exe, setup.exe) both repeat, so A\setup.exe and the like are used.
TEST(Firewall, EqualNamesTakeTheFirstLabelThatTellsThemApart) {
  prova::AmbienteDiProva ambiente;
  // Needed for the case where C:\Users\prova\A\setup.exe is shown as ~/A/setup.exe.
  ambiente.finto.cartelle[CartellaNota::Profilo] = "C:\\Users\\prova";
  using Coppie = std::vector<std::pair<std::string, std::string>>;  // path, name
  const struct {
    Coppie prima;
    std::vector<std::string> dopo;
  } casi[] = {
      {{{"C:\\A\\setup.exe", "Setup"}, {"C:\\B\\setup.exe", "SETUP"}}, {"Setup (A)", "SETUP (B)"}},
      // Folders named alike (ignoring case): the file names.
      {{{"C:\\A\\setup.exe", "Setup"}, {"D:\\a\\install.exe", "Setup"}}, {"Setup (setup.exe)", "Setup (install.exe)"}},
      // At the root there is no folder name: the file names.
      {{{"C:\\setup.exe", "Setup"}, {"C:\\B\\install.exe", "Setup"}}, {"Setup (setup.exe)", "Setup (install.exe)"}},
      {{{"C:\\A\\setup.exe", "Setup"}, {"D:\\A\\x.exe", "Setup"}, {"D:\\B\\x.exe", "Setup"}, {"C:\\B\\setup.exe", "Setup"}},
       {"Setup (A\\setup.exe)", "Setup (A\\x.exe)", "Setup (B\\x.exe)", "Setup (B\\setup.exe)"}},
      {{{"C:\\Users\\prova\\A\\setup.exe", "Setup"}, {"D:\\A\\setup.exe", "Setup"}},
       {"Setup (~/A/setup.exe)", "Setup (D:/A/setup.exe)"}},
      // Even the display paths collide: the names stay.
      {{{"C:\\A\\setup.exe", "Setup"}, {"C:/A/setup.exe", "Setup"}}, {"Setup", "Setup"}},
      {{{"C:\\A\\setup.exe", "Setup"}, {"C:\\A\\x.exe", "X"}}, {"Setup", "X"}},
  };
  for (const auto& c : casi) {
    std::vector<ProgrammaFirewall> programmi;
    // Each pair fills the program's path and then its name.
    for (const auto& [percorso, nome] : c.prima) programmi.push_back({percorso, nome});
    // Works in place, keeping each original name with its own case in front of the added label.
    Firewall::DistinguiNomi(programmi);
    std::vector<std::string> nomi;
    for (const auto& p : programmi) nomi.push_back(p.Nome);
    EXPECT_EQ(nomi, c.dopo) << c.prima[0].first;
  }
  // Each group on its own, in the list's order.
  std::vector<ProgrammaFirewall> misti = {{"C:\\A\\x.exe", "X"}, {"C:\\A\\y.exe", "Y"}, {"C:\\B\\x.exe", "x"}, {"C:\\B\\y.exe", "Y"}};
  Firewall::DistinguiNomi(misti);
  EXPECT_EQ(misti[0].Nome, "X (A)");
  EXPECT_EQ(misti[1].Nome, "Y (A)");
  EXPECT_EQ(misti[2].Nome, "x (B)");
  EXPECT_EQ(misti[3].Nome, "Y (B)");
}

// Ours means beginning with "Torvin " and the separator, with exact case. The mark alone counts;
// the same mark later in the name, a lower-case torvin or a plain hyphen does not.
TEST(Firewall, OnlyNamesThatBeginWithTheMarkAreOurs) {
  const struct {
    std::string nome;
    bool nostra;
  } casi[] = {
      {Nostra("gioco (in entrata, consenti)"), true},
      {"Torvin " + std::string(Em), true},
      {"Torvin", false},
      {"torvin " + std::string(Em) + " x", false},
      {"Torvin - x", false},
      {"Torvin Lustrex", false},
      {"Il mio Torvin " + std::string(Em) + " regola", false},
      {"", false},
  };
  for (const auto& c : casi) EXPECT_EQ(Firewall::ENostra(c.nome), c.nostra) << c.nome;
}

// Using the variables set on fw, only variables are expanded and leading and trailing quotes
// stripped. Case, "..", unknown variables and quotes inside the path are left alone;
// "\"\"C:\\a.exe\"" loses two quotes in front and one at the end.
TEST(Firewall, PathsAreExpandedAndUnquotedOnly) {
  FirewallFinto fw;
  fw.variabili["ProgramFiles"] = "C:\\Program Files";
  const struct {
    std::string da, a;
  } casi[] = {
      {"%ProgramFiles%\\App\\a.exe", "C:\\Program Files\\App\\a.exe"},
      {"\"%ProgramFiles%\\App\\a.exe\"", "C:\\Program Files\\App\\a.exe"},
      {"\"\"C:\\a.exe\"", "C:\\a.exe"},
      {"C:\\a \"b\".exe\"", "C:\\a \"b\".exe"},
      {"%NonImpostata%\\a.exe", "%NonImpostata%\\a.exe"},
      {"c:\\WINDOWS\\..\\a.exe", "c:\\WINDOWS\\..\\a.exe"},
      {"\"\"", ""},
  };
  for (const auto& c : casi) EXPECT_EQ(Firewall::NormalizzaPercorso(c.da), c.a) << c.da;
}

// ---- changes ----

TEST(Firewall, RuleNamesAndDirections) {
  // The label uses the file name without its last extension ("a.b.exe" gives "a.b"), or
  // "programma" when the path ends in a backslash. The third argument true means blocca and false
  // means consenti.
  EXPECT_EQ(Firewall::EtichettaRegola("C:\\Programmi\\Cosa\\gioco.exe", true, false), Nostra("gioco (in entrata, consenti)"));
  EXPECT_EQ(Firewall::EtichettaRegola("C:\\x\\a.b.exe", false, true), Nostra("a.b (in uscita, blocca)"));
  EXPECT_EQ(Firewall::EtichettaRegola("C:\\Programmi\\", true, true), Nostra("programma (in entrata, blocca)"));
  std::set<std::string> quattro;
  for (bool entrata : {true, false}) {
    for (bool blocca : {true, false}) quattro.insert(Firewall::EtichettaRegola("C:\\x\\a.exe", entrata, blocca));
  }
  // All four combinations of direction and action give different labels.
  EXPECT_EQ(quattro.size(), 4u);

  using D = Firewall::Direzione;
  // Only the exact lower-case words pick one direction. Anything else, including "" and "Entrata",
  // means both, inbound first.
  EXPECT_EQ(Firewall::Versi("entrata"), std::vector<D>{D::Entrata});
  EXPECT_EQ(Firewall::Versi("uscita"), std::vector<D>{D::Uscita});
  for (const char* altro : {"entrambe", "", "Entrata", "USCITA", "x"}) {
    EXPECT_EQ(Firewall::Versi(altro), (std::vector<D>{D::Entrata, D::Uscita})) << altro;
  }

  // Testo writes the bool as True and leaves an empty Nome as nothing after "= ".
  EXPECT_EQ(Firewall::Testo(Azione{"crea", "C:\\x.exe", true, "entrata", ""}),
            "Azione { Tipo = crea, Percorso = C:\\x.exe, Valore = True, Verso = entrata, Nome =  }");
  // Equality takes every field into account, Nome included.
  EXPECT_EQ(Azione({"a", "b", false, "c", "d"}), Azione({"a", "b", false, "c", "d"}));
  EXPECT_NE(Azione({"a", "b", false, "c", "d"}), Azione({"a", "b", false, "c", "e"}));
}

TEST(Firewall, OurRulesForAProgramAreFoundIgnoringCaseAndNothingElse) {
  FirewallFinto fw;
  fw.variabili["ProgramFiles"] = "C:\\Program Files";
  fw.Aggiungi(Nostra("gioco (in entrata, blocca)"), "C:\\Program Files\\Gioco\\gioco.exe");
  // The mark ends this name instead of starting it, so the rule is not ours.
  fw.Aggiungi("Regola di un altro programma (Torvin " + std::string(Em) + ")", "C:\\Program Files\\Gioco\\gioco.exe");
  fw.Aggiungi("Il mio Torvin " + std::string(Em) + " regola", "C:\\Program Files\\Gioco\\gioco.exe");
  fw.Aggiungi(Nostra("altro (in entrata, blocca)"), "C:\\Program Files\\Altro\\altro.exe");
  fw.Aggiungi(Nostra("gioco (in uscita, blocca)"), "\"%ProgramFiles%\\GIOCO\\gioco.exe\"");
  fw.Aggiungi(Nostra("gioco (in uscita, blocca)"), "c:\\program files\\gioco\\gioco.exe");
  // Found: the first rule and the last two, whose paths match once quotes and %ProgramFiles% are
  // handled and case is ignored. A repeated name is kept, in the order the rules were read.
  EXPECT_EQ(Firewall::RegoleNostre("C:\\Program Files\\Gioco\\gioco.exe"),
            (std::vector<std::string>{Nostra("gioco (in entrata, blocca)"), Nostra("gioco (in uscita, blocca)"),
                                      Nostra("gioco (in uscita, blocca)")}));

  // A failure midway: what was found until then.
  fw.guasto = FirewallFinto::Guasto::RegoleAMeta;
  // The failure comes after four rules, and only the first of them is ours and for this program.
  // What was found is returned rather than an error.
  fw.regoleFinoAlGuasto = 4;
  EXPECT_EQ(Firewall::RegoleNostre("C:\\Program Files\\Gioco\\gioco.exe"),
            std::vector<std::string>{Nostra("gioco (in entrata, blocca)")});
  fw.guasto = FirewallFinto::Guasto::NonRisponde;
  // A firewall that does not respond gives an empty list, not an exception.
  EXPECT_TRUE(Firewall::RegoleNostre("C:\\Program Files\\Gioco\\gioco.exe").empty());
}

// Comandi turns actions into lines for a cmd batch, doubling every % so cmd does not expand it. A
// path ending in a backslash gets one more, so it cannot escape the closing quote. An empty path,
// an inner quote or a control character drops the action, and kinds match only with exact case.
TEST(Firewall, EveryKindBecomesItsNetshLinesWithHostilePathsWrittenSafely) {
  prova::AmbienteDiProva ambiente;
  // With no system folder, no netsh is named and Prepara drops every action, as a later test
  // shows.
  ambiente.finto.cartelle[CartellaNota::Sistema] = "C:\\Windows\\System32";
  FirewallFinto fw;
  // Three rules of ours for this path. The remove case must delete the first and third and skip
  // the second, whose name holds a quote.
  fw.Aggiungi(Nostra("50% & co (in entrata, blocca)"), "C:\\Giochi\\50% & co.exe");
  fw.Aggiungi(Nostra("Bad \"name (in entrata, blocca)"), "C:\\Giochi\\50% & co.exe");
  // The ^ sits inside the quoted name and is written unchanged.
  fw.Aggiungi(Nostra("con^ (in uscita, consenti)"), "C:\\Giochi\\50% & co.exe");
  const std::string em(Em);
  const struct {
    Azione azione;
    std::vector<std::string> righe;
  } casi[] = {
      {{"attivo", "", false, "", ""},
       {Netsh() + " advfirewall set domainprofile state off", Netsh() + " advfirewall set privateprofile state off",
        Netsh() + " advfirewall set publicprofile state off"}},
      {{"dominio", "", true, "", ""}, {Netsh() + " advfirewall set domainprofile state on"}},
      {{"privato", "ignorato", false, "", ""}, {Netsh() + " advfirewall set privateprofile state off"}},
      {{"pubblico", "", true, "", ""}, {Netsh() + " advfirewall set publicprofile state on"}},
      {{"programma", "C:\\100% vero\\%PATH%\\a & b.exe", true, "", ""},
       {Netsh() + " advfirewall firewall set rule name=all program=\"C:\\100%% vero\\%%PATH%%\\a & b.exe\" new enable=yes"}},
      // A trailing backslash must not escape the closing quote.
      {{"programma", "C:\\Cartella\\", false, "", ""},
       {Netsh() + " advfirewall firewall set rule name=all program=\"C:\\Cartella\\\\\" new enable=no"}},
      {{"crea", "C:\\Giochi\\50% & co.exe", true, "entrata", ""},
       {Netsh() + " advfirewall firewall add rule name=\"Torvin " + em +
        " 50%% & co (in entrata, consenti)\" dir=in action=allow program=\"C:\\Giochi\\50%% & co.exe\" enable=yes profile=any"}},
      {{"crea", "C:\\x\\a.exe", false, "entrambe", ""},
       {Netsh() + " advfirewall firewall add rule name=\"Torvin " + em +
            " a (in entrata, blocca)\" dir=in action=block program=\"C:\\x\\a.exe\" enable=yes profile=any",
        Netsh() + " advfirewall firewall add rule name=\"Torvin " + em +
            " a (in uscita, blocca)\" dir=out action=block program=\"C:\\x\\a.exe\" enable=yes profile=any"}},
      {{"crea", "C:\\x\\", false, "uscita", ""},
       {Netsh() + " advfirewall firewall add rule name=\"Torvin " + em +
        " programma (in uscita, blocca)\" dir=out action=block program=\"C:\\x\\\\\" enable=yes profile=any"}},
      // Our rules for the program, except a name that cannot stand in a batch line.
      {{"rimuovi", "c:\\giochi\\50% & CO.exe", false, "", ""},
       {Netsh() + " advfirewall firewall delete rule name=\"Torvin " + em + " 50%% & co (in entrata, blocca)\" program=\"C:\\Giochi\\50%% & co.exe\"",
        Netsh() + " advfirewall firewall delete rule name=\"Torvin " + em + " con^ (in uscita, consenti)\" program=\"C:\\Giochi\\50%% & co.exe\""}},
      {{"rimuovi", "C:\\Nessuna\\regola.exe", false, "", ""}, {}},
      // Paths that cannot be written safely, and kinds that are not ours.
      {{"programma", "", true, "", ""}, {}},
      {{"programma", "C:\\a\"b.exe", true, "", ""}, {}},
      {{"crea", "C:\\a\r\ncalc.exe", true, "", ""}, {}},
      {{"crea", "C:\\a\tb.exe", true, "", ""}, {}},
      {{"rimuovi", "C:\\a\nb.exe", false, "", ""}, {}},
      {{"Attivo", "", true, "", ""}, {}},
      {{"DOMINIO", "", true, "", ""}, {}},
      {{"Programma", "C:\\a.exe", true, "", ""}, {}},
      {{"elimina", "C:\\a.exe", true, "", ""}, {}},
      {{"", "", true, "", ""}, {}},
  };
  // Collected to check that all cases in one list give the same lines, in the same order, as the
  // cases one by one.
  std::vector<Azione> tutte;
  std::vector<std::string> tutteLeRighe;
  for (const auto& c : casi) {
    // Each action alone must give exactly its own lines.
    EXPECT_EQ(Firewall::Comandi({c.azione}), c.righe) << c.azione;
    tutte.push_back(c.azione);
    tutteLeRighe.insert(tutteLeRighe.end(), c.righe.begin(), c.righe.end());
  }
  // A list keeps its order.
  EXPECT_EQ(Firewall::Comandi(tutte), tutteLeRighe);
}

TEST(Firewall, RemovingOurRulesForOneProgramLeavesOurSameNamedRulesForAnother) {
  prova::AmbienteDiProva ambiente;
  ambiente.finto.cartelle[CartellaNota::Sistema] = "C:\\Windows\\System32";
  FirewallFinto fw;
  fw.variabili["ProgramFiles"] = "C:\\Program Files";
  fw.Aggiungi(Nostra("python (in entrata, consenti)"), "C:\\A\\python.exe");
  // The same rule made twice: one line deletes both.
  fw.Aggiungi(Nostra("python (in entrata, consenti)"), "C:\\a\\PYTHON.exe");
  fw.Aggiungi(Nostra("python (in entrata, blocca)"), "C:\\B\\python.exe");
  fw.Aggiungi(Nostra("python (in entrata, consenti)"), "C:\\B\\python.exe");
  // Two rules with one name but different stored program values get a delete line each. The quoted
  // one is written with the path it was found by.
  fw.Aggiungi(Nostra("python (in uscita, blocca)"), "%ProgramFiles%\\Py\\PYTHON.exe");
  fw.Aggiungi(Nostra("python (in uscita, blocca)"), "\"C:\\Program Files\\Py\\python.exe\"");
  const std::string em(Em);
  EXPECT_EQ(Firewall::Comandi({{"rimuovi", "C:\\A\\python.exe", false, "", ""}}),
            std::vector<std::string>{Netsh() + " advfirewall firewall delete rule name=\"Torvin " + em +
                                     " python (in entrata, consenti)\" program=\"C:\\A\\python.exe\""});
  // The program as the rule stores it; one that cannot stand in the line is the path it was found by.
  EXPECT_EQ(Firewall::Comandi({{"rimuovi", "C:\\Program Files\\Py\\python.exe", false, "", ""}}),
            (std::vector<std::string>{
                Netsh() + " advfirewall firewall delete rule name=\"Torvin " + em +
                    " python (in uscita, blocca)\" program=\"%%ProgramFiles%%\\Py\\PYTHON.exe\"",
                Netsh() + " advfirewall firewall delete rule name=\"Torvin " + em +
                    " python (in uscita, blocca)\" program=\"C:\\Program Files\\Py\\python.exe\""}));
}

// Prepara returns the lines plus, for every dropped action, a reason of the form "modifica non
// eseguita (kind path): reason". Kinds that are not ours and removals that find nothing give
// neither.
TEST(Firewall, AnActionThatCannotBeWrittenIsReportedWithItsReason) {
  prova::AmbienteDiProva ambiente;
  ambiente.finto.cartelle[CartellaNota::Sistema] = "C:\\Windows\\System32";
  // Drops whatever language an earlier test left as current, so the reasons match the Italian text
  // below.
  Lingua::DimenticaCorrente();
  FirewallFinto fw;
  fw.Aggiungi(Nostra("x (in entrata, blocca)"), "C:\\x.exe");
  fw.Aggiungi(Nostra("x \"bis (in entrata, blocca)"), "C:\\x.exe");
  // A 5007-character path: a crea line holds its 5000-character name and the full path, over 8191
  // in all. A programma line holds the path once and fits.
  const std::string lungo = "C:\\" + std::string(5000, 'a') + ".exe";
  // The explicit length keeps the NUL inside the string instead of ending it, so all ten
  // characters reach the message.
  const std::string nul("C:\\a\0b.exe", 10);
  const struct {
    Azione azione;
    std::size_t righe;
    std::string scartata;
  } casi[] = {
      {{"programma", "", true, "", ""}, 0, "modifica non eseguita (programma): manca il percorso del programma"},
      {{"crea", "C:\\a\"b.exe", true, "", ""}, 0,
       "modifica non eseguita (crea C:\\a\"b.exe): il percorso contiene virgolette o caratteri di controllo"},
      {{"programma", "C:\\a\rb.exe", true, "", ""}, 0,
       "modifica non eseguita (programma C:\\a\rb.exe): il percorso contiene virgolette o caratteri di controllo"},
      {{"rimuovi", "C:\\a\nb.exe", true, "", ""}, 0,
       "modifica non eseguita (rimuovi C:\\a\nb.exe): il percorso contiene virgolette o caratteri di controllo"},
      {{"crea", nul, true, "entrata", ""}, 0,
       "modifica non eseguita (crea " + nul + "): il percorso contiene virgolette o caratteri di controllo"},
      // The rule that can be removed is; the one that cannot is told.
      {{"rimuovi", "C:\\x.exe", false, "", ""}, 1,
       "modifica non eseguita (rimuovi C:\\x.exe): il nome di una regola contiene virgolette o caratteri di controllo"},
      // Each line of a new rule is longer than cmd reads; switching the program is not.
      {{"crea", lungo, true, "entrambe", ""}, 0,
       "modifica non eseguita (crea " + lungo + "): il comando supererebbe gli 8191 caratteri di una riga di cmd"},
      {{"programma", lungo, true, "", ""}, 1, ""},
      // Not ours, or nothing to do: no line and nothing to tell.
      {{"Crea", "C:\\a\"b.exe", true, "", ""}, 0, ""},
      {{"rimuovi", "C:\\senza.exe", false, "", ""}, 0, ""},
  };
  for (const auto& c : casi) {
    const Firewall::Piano piano = Firewall::Prepara({c.azione});
    EXPECT_EQ(piano.Comandi.size(), c.righe) << c.azione.Tipo;
    EXPECT_EQ(piano.Scartate, c.scartata.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.scartata})
        << c.azione.Tipo;
  }
  // Without System32 no netsh is named at all: nothing runs, and the page is told why.
  ambiente.finto.cartelle.erase(CartellaNota::Sistema);
  const Firewall::Piano senzaSistema = Firewall::Prepara({{"pubblico", "", true, "", ""}});
  EXPECT_TRUE(senzaSistema.Comandi.empty());
  EXPECT_EQ(senzaSistema.Scartate,
            std::vector<std::string>{"modifica non eseguita (pubblico): cartella di sistema sconosciuta: netsh non si avvia"});
  // Resets the language again, so later tests start alike.
  Lingua::DimenticaCorrente();
}

// ---- the batch ----

class Modifiche : public ::testing::Test {
 protected:
  // Temp points at a folder made for the test, so a check can see that nothing is left behind.
  Modifiche() {
    Lingua::DimenticaCorrente();
    ambiente.finto.cartelle[CartellaNota::Temp] = temp.Percorso();
    ambiente.finto.cartelle[CartellaNota::Sistema] = "C:\\Windows\\System32";
  }
  // A test below switches to English, and resetting here keeps that from reaching the next test.
  ~Modifiche() override { Lingua::DimenticaCorrente(); }

  prova::CartellaProva temp{"torvin-fw-temp"};
  prova::AmbienteDiProva ambiente;
  FirewallFinto fw;
  // Records each batch handed over for elevation; a test can replace elevato to choose the
  // outcome.
  prova::ElevazioneFinta sistema;
};

// Three actions, one ignored kind, one batch: Applica returns nullopt when every line succeeded.
TEST_F(Modifiche, AnyNumberOfActionsRunsAsOneBatchDoneWhenEveryLineSucceeded) {
  EXPECT_EQ(Firewall::Applica({{"attivo", "", false, "", ""}, {"elimina", "", true, "", ""}, {"crea", "C:\\a%b\\c.exe", true, "uscita", ""}}),
            std::nullopt);
  ASSERT_EQ(sistema.batch.size(), 1u);
  EXPECT_EQ(sistema.Comandi(0),
            (std::vector<std::string>{Netsh() + " advfirewall set domainprofile state off",
                                      Netsh() + " advfirewall set privateprofile state off",
                                      Netsh() + " advfirewall set publicprofile state off",
                                      Netsh() + " advfirewall firewall add rule name=\"Torvin \xE2\x80\x94 c (in uscita, consenti)\" "
                                                "dir=out action=allow program=\"C:\\a%%b\\c.exe\" enable=yes profile=any"}));
  // The batch file and anything written beside it are removed once the run is over.
  EXPECT_TRUE(File::NomiInCartella(temp.Percorso()).empty());
}

TEST_F(Modifiche, ANetshLineThatFailsIsNamedWithItsCodeAndTheRestStillRuns) {
  // Writes a report beside the batch with exit codes 0, 1, 0 and 5 for its lines in turn. The
  // lines are dominio, crea inbound, crea outbound (an empty Verso means both) and pubblico. So
  // crea inbound fails with 1 and pubblico with 5.
  sistema.elevato = [](const std::string& batch) {
    prova::ScriviTutto(prova::ResocontoAccanto(batch), prova::ResocontoDelBatch(prova::LeggiTutto(batch).value_or(""), {0, 1, 0, 5}));
    return Esecuzione::EsitoElevato{true, true, 0, {}};
  };
  // Failures are named in line order and the dropped action comes last, all joined with "; ". The
  // failing lines show netsh by name, with % as written rather than doubled.
  EXPECT_EQ(Firewall::Applica({{"dominio", "", true, "", ""}, {"crea", "C:\\100% & co\\c.exe", false, "", ""},
                               {"crea", "C:\\a\"b.exe", true, "", ""}, {"pubblico", "", false, "", ""}}),
            "il comando netsh advfirewall firewall add rule name=\"Torvin \xE2\x80\x94 c (in entrata, blocca)\" dir=in "
            "action=block program=\"C:\\100% & co\\c.exe\" enable=yes profile=any non è riuscito (codice di uscita 1); "
            "il comando netsh advfirewall set publicprofile state off non è riuscito (codice di uscita 5); "
            "modifica non eseguita (crea C:\\a\"b.exe): il percorso contiene virgolette o caratteri di controllo");
  ASSERT_EQ(sistema.batch.size(), 1u);
  // Four lines, because the dropped crea adds none.
  EXPECT_EQ(sistema.Comandi(0).size(), 4u);
  // In English too.
  const prova::CartellaProva dati;
  // Gives the language switch a local data folder of its own.
  ambiente.finto.cartelle[CartellaNota::DatiLocali] = dati.Percorso();
  ASSERT_TRUE(Lingua::Imposta("en"));
  // The same report writer still runs: with two lines, privato gets the second code, 1.
  EXPECT_EQ(Firewall::Applica({{"dominio", "", true, "", ""}, {"privato", "", true, "", ""}}),
            "the command netsh advfirewall set privateprofile state on did not succeed (exit code 1)");
}

TEST_F(Modifiche, NothingToRunAsksNothing) {
  // Fails the test if a batch is ever started.
  sistema.elevato = [](const std::string&) -> Esecuzione::EsitoElevato { throw std::logic_error("non doveva partire"); };
  EXPECT_EQ(Firewall::Applica({}), std::nullopt);
  // A removal that finds no rule and a kind with the wrong case give no line, so nothing is
  // written and no elevation is asked for.
  EXPECT_EQ(Firewall::Applica({{"rimuovi", "C:\\senza\\regole.exe", false, "", ""}, {"Attivo", "", true, "", ""}}), std::nullopt);
  EXPECT_TRUE(sistema.batch.empty());
  EXPECT_TRUE(File::NomiInCartella(temp.Percorso()).empty());
}

TEST_F(Modifiche, ADroppedActionIsAnErrorAndAloneAsksNothing) {
  const std::string scartata = "modifica non eseguita (crea C:\\a\"b.exe): il percorso contiene virgolette o caratteri di controllo";
  // The rest runs; the answer names what did not.
  EXPECT_EQ(Firewall::Applica({{"crea", "C:\\a\"b.exe", true, "", ""}, {"dominio", "", true, "", ""}}), scartata);
  // The dropped crea did not keep the dominio line from running.
  ASSERT_EQ(sistema.batch.size(), 1u);
  EXPECT_EQ(sistema.Comandi(0), std::vector<std::string>{Netsh() + " advfirewall set domainprofile state on"});
  // Nothing left to run: no prompt, and still the error.
  EXPECT_EQ(Firewall::Applica({{"crea", "C:\\a\"b.exe", true, "", ""}, {"programma", "", true, "", ""}}),
            scartata + "; modifica non eseguita (programma): manca il percorso del programma");
  // Still one batch: with every action dropped, no second one was made.
  EXPECT_EQ(sistema.batch.size(), 1u);
  // A refused batch comes first.
  sistema.elevato = [](const std::string&) { return Esecuzione::EsitoElevato{false, false, 1223, ""}; };
  EXPECT_EQ(Firewall::Applica({{"pubblico", "", true, "", ""}, {"crea", "C:\\a\"b.exe", true, "", ""}}),
            "l'autorizzazione di amministratore è stata annullata: nessuna operazione è stata eseguita; " + scartata);
}

TEST_F(Modifiche, ARefusedOrUnfinishedBatchGivesItsText) {
  // The message does not depend on the last field: it was empty in the previous test and is
  // "annullata" here.
  sistema.elevato = [](const std::string&) { return Esecuzione::EsitoElevato{false, false, 1223, "annullata"}; };
  EXPECT_EQ(Firewall::Applica({{"dominio", "", true, "", ""}}),
            "l'autorizzazione di amministratore è stata annullata: nessuna operazione è stata eseguita");
  // Ended without reaching its last line.
  sistema.elevato = [](const std::string&) { return Esecuzione::EsitoElevato{true, true, 0, {}}; };
  EXPECT_EQ(Firewall::Applica({{"dominio", "", true, "", ""}}), "i comandi non sono stati completati");
}

}  // namespace
}  // namespace torvin
