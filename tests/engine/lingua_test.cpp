/*
 * Tests the text table and the language choice. One test checks that each key has Italian and
 * English texts with matching placeholders and the expected count per prefix. Other tests check
 * lookup fallbacks and placeholder filling in Formatta and Componi. Language selection is covered
 * too: the saved lingua.txt, then the system locale, then English. Lingua caches its current
 * language, so tests call DimenticaCorrente before choosing a language and again at the end, so
 * the next test starts with no choice made.
 */
#include "engine/lingua.h"

#include "engine/base/file.h"
#include "engine/base/percorsi.h"
#include "engine/registro.h"
#include "engine/testi_tabella.h"
#include "supporto/cartella_prova.h"
#include "supporto/file_grande_prova.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <regex>
#include <set>

namespace torvin {
namespace {

// Rebuilt on each call, so the path follows the current test data folder.
std::string PercorsoLingua() { return Percorsi::Unisci(Registro::CartellaDati(), "lingua.txt"); }

// The placeholders of a text in order of appearance, and whether any other brace is there.
std::vector<std::string> Segnaposti(const std::string& testo, bool& altreGraffe) {
  // Static, so the pattern is compiled once for all 228 rows.
  static const std::regex segnaposto("\\{[0-9]+\\}");
  std::vector<std::string> trovati;
  for (auto it = std::sregex_iterator(testo.begin(), testo.end(), segnaposto); it != std::sregex_iterator(); ++it) {
    trovati.push_back(it->str());
  }
  // Once every {n} is removed, any brace left over, as in "{x}" or "{{0}}", sets altreGraffe.
  const std::string senza = std::regex_replace(testo, segnaposto, "");
  altreGraffe = senza.find_first_of("{}") != std::string::npos;
  // Sorted, so "{1} {0}" and "{0} {1}" compare equal: the check is that both languages use the
  // same placeholders the same number of times, in any order.
  std::sort(trovati.begin(), trovati.end());
  return trovati;
}

TEST(TabellaTesti, BothLanguagesHoldTheSameKeysWithTheSamePlaceholders) {
  // The per-prefix counts below add up to 9+4+14+10+35+22+50+21+23+1+3+6+5+5+7+1+7+4+1 = 228.
  ASSERT_EQ(NumeroTesti, 228u);
  const std::map<std::string, int> attesi = {
      {"pag", 9},  {"gru", 4},  {"sez", 14}, {"st2", 10}, {"rit", 35}, {"cat", 22}, {"man", 50},  {"rg", 21},
      {"fwe", 23}, {"ret", 1},  {"fw", 3},   {"av", 6},   {"apps", 5}, {"net", 5},  {"firma", 7}, {"spost", 1},
      {"file", 7}, {"registro", 4}, {"ripristino", 1},
  };
  std::map<std::string, int> perPrefisso;
  std::set<std::string> chiavi;
  for (std::size_t i = 0; i < NumeroTesti; ++i) {
    const RigaTesto& r = TabellaTesti[i];
    const std::string chiave = r.chiave;
    EXPECT_TRUE(chiavi.insert(chiave).second) << "twice: " << chiave;
    // The prefix is the part before the first dot; a key with no dot counts whole.
    ++perPrefisso[chiave.substr(0, chiave.find('.'))];
    ASSERT_NE(r.it, nullptr) << chiave;
    ASSERT_NE(r.en, nullptr) << "no English: " << chiave;
    EXPECT_STRNE(r.it, "") << chiave;
    EXPECT_STRNE(r.en, "") << chiave;
    bool graffeIt = false, graffeEn = false;
    EXPECT_EQ(Segnaposti(r.it, graffeIt), Segnaposti(r.en, graffeEn)) << chiave;
    EXPECT_FALSE(graffeIt || graffeEn) << "a brace that is no placeholder: " << chiave;
  }
  EXPECT_EQ(perPrefisso, attesi);
}

TEST(TabellaTesti, TextsKeepTheirExactCharacters) {
  prova::DatiDiProva dati;
  ASSERT_TRUE(Lingua::Imposta("it"));
  // A single ellipsis character, not three points; guillemets; the em dash; accents.
  EXPECT_EQ(Lingua::Testo("st2.avvio"), "avvio\xE2\x80\xA6");
  EXPECT_EQ(Lingua::Testo("st2.coda"), "in coda");
  EXPECT_NE(Lingua::Testo("rg.estensioni.d").find("\xC2\xAB" "fattura.pdf.exe" "\xC2\xBB"), std::string::npos);
  EXPECT_NE(Lingua::Testo("fwe.testata").find(" \xE2\x80\x94 a differenza"), std::string::npos);
  EXPECT_EQ(Lingua::Testo("sez.avvio.d").substr(0, 3), "Le ");
  EXPECT_NE(Lingua::Testo("sez.avvio.d").find("\xC3\xA8 reversibile."), std::string::npos);
  // The firewall page glues these to a profile's other texts: the blanks are part of them.
  EXPECT_EQ(Lingua::Testo("fwe.inuso"), "\xC3\x88 la rete a cui il computer \xC3\xA8 collegato attualmente. ");
  EXPECT_EQ(Lingua::Testo("fwe.bloccotutto"), " \xC3\x88 attivo il blocco totale delle connessioni in entrata.");
  EXPECT_EQ(Lingua::Testo("rit.duplicates"), "File duplicati");
  ASSERT_TRUE(Lingua::Imposta("en"));
  EXPECT_EQ(Lingua::Testo("st2.avvio"), "starting\xE2\x80\xA6");
  EXPECT_EQ(Lingua::Testo("fwe.inuso"), "This is the network the computer is currently connected to. ");
  EXPECT_EQ(Lingua::Testo("fwe.bloccotutto"), " Blocking of all incoming connections is enabled.");
  EXPECT_EQ(Lingua::Testo("rit.duplicates"), "Duplicate files");
  EXPECT_EQ(Lingua::Testo("pag.regolazioni"), "Preferences");
  // Clears the chosen language so the next test chooses again.
  Lingua::DimenticaCorrente();
}

TEST(TabellaTesti, EnglishFallsBackToItalianThenToTheKey) {
  // The Italian-only row checks the fallback from English, and the repeated "b" row checks that
  // the last entry wins.
  const RigaTesto righe[] = {
      {"a", "solo italiano", nullptr},
      {"b", "bi", "be"},
      {"b", "bi2", "be2"},  // a key entered again replaces its text
  };
  // From these calls, a first argument of true selects English: "b" gives "be2" with true and
  // "bi2" with false.
  const TabelleTesti t(righe, 3);
  EXPECT_EQ(t.Testo(true, "a"), "solo italiano");
  EXPECT_EQ(t.Testo(false, "a"), "solo italiano");
  EXPECT_EQ(t.Testo(true, "b"), "be2");
  EXPECT_EQ(t.Testo(false, "b"), "bi2");
  EXPECT_EQ(t.Testo(true, "B"), "B");  // keys are case-sensitive
  // An unknown key comes back as the key itself, in either language.
  EXPECT_EQ(t.Testo(false, "manca"), "manca");

  prova::DatiDiProva dati;
  for (const char* lingua : {"it", "en"}) {
    ASSERT_TRUE(Lingua::Imposta(lingua));
    // Formatta on a missing key returns the key unchanged and ignores the arguments.
    EXPECT_EQ(Lingua::Testo("nessuna.chiave"), "nessuna.chiave") << lingua;
    EXPECT_EQ(Lingua::Formatta("nessuna.chiave", {"x"}), "nessuna.chiave") << lingua;
  }
  Lingua::DimenticaCorrente();
}

TEST(Lingua, FormattaFillsEveryPlaceholderOrNone) {
  prova::DatiDiProva dati;
  ASSERT_TRUE(Lingua::Imposta("it"));
  EXPECT_EQ(Lingua::Formatta("st2.errore", {"disco pieno"}), "errore: disco pieno");
  // Two placeholders and one argument: nothing is filled, not even {0}.
  EXPECT_EQ(Lingua::Formatta("man.esito.icone", {"12"}), Lingua::Testo("man.esito.icone"));
  EXPECT_EQ(Lingua::Formatta("man.esito.icone", {"12", "3.0 MiB"}),
            "Rimossi 12 file di cache (3.0 MiB). Le icone vengono ridisegnate automaticamente.");
  ASSERT_TRUE(Lingua::Imposta("en"));
  EXPECT_EQ(Lingua::Formatta("st2.errore", {"disk full"}), "error: disk full");
  Lingua::DimenticaCorrente();

  struct Caso {
    const char* modello;
    std::vector<std::string> argomenti;
    const char* atteso;
  };
  // {n} takes the nth argument and may repeat or reorder, and {{ and }} become single braces. A
  // placeholder past the arguments, or any stray or malformed brace, leaves the whole template
  // unfilled, not even {0}.
  const Caso casi[] = {
      {"{1}-{0}-{1}", {"a", "b"}, "b-a-b"},
      {"{0}", {"{1}"}, "{1}"},  // an argument is not formatted again
      {"{{0}} {0}", {"x"}, "{0} x"},
      {"a {2}", {"x", "y"}, "a {2}"},
      {"a {0", {"x"}, "a {0"},
      {"a } {0}", {"x"}, "a } {0}"},
      {"a {x} {0}", {"x"}, "a {x} {0}"},
      {"{}", {"x"}, "{}"},
      {"niente", {}, "niente"},
      {"", {"x"}, ""},
  };
  for (const auto& c : casi) EXPECT_EQ(Lingua::Componi(c.modello, c.argomenti), c.atteso) << c.modello;
}

TEST(Lingua, LanguagePartOfTheLocaleName) {
  prova::AmbienteDiProva ambiente;
  // Only a two-letter first subtag gives a language, lowercased: "IT-it" gives "it", "fil-PH" and
  // "-IT" give "", and "de" is returned even though it is not offered.
  const std::pair<const char*, const char*> casi[] = {
      {"it-CH", "it"}, {"en-GB", "en"}, {"fil-PH", ""}, {"IT-it", "it"}, {"de-DE", "de"},
      {"en", "en"},    {"", ""},        {"e", ""},      {"-IT", ""},     {"sr-Latn-RS", "sr"},
  };
  for (const auto& [locale, lingua] : casi) {
    ambiente.finto.locale = locale;
    EXPECT_EQ(Lingua::DiSistema(), lingua) << locale;
  }
}

TEST(Lingua, ChosenFromTheSavedFileElseTheLocaleElseEnglish) {
  struct Caso {
    std::optional<std::string> file;  // none: no lingua.txt
    const char* locale;
    const char* attesa;
  };
  // The file is trimmed of a byte-order mark, line ends and Unicode spaces, lowercased, then must
  // be exactly an offered code. Otherwise the locale's language is used if offered, else English.
  // "en-US" in the file is refused, so the locale it-CH gives "it"; "e n" keeps its inner space
  // and is refused.
  const Caso casi[] = {
      {" EN\r\n", "it-IT", "en"},
      {"\xEF\xBB\xBFit", "en-GB", "it"},
      {"\xC2\xA0it\xE3\x80\x80", "en-GB", "it"},  // no-break and ideographic spaces are trimmed
      {"en-US", "it-CH", "it"},
      {"de", "de-DE", "en"},
      {"", "it-IT", "it"},
      {"e n", "it-IT", "it"},
      {std::nullopt, "it-CH", "it"},
      {std::nullopt, "en-GB", "en"},
      {std::nullopt, "fil-PH", "en"},
      {std::nullopt, "fr-FR", "en"},
      {std::nullopt, "", "en"},
  };
  for (const auto& c : casi) {
    // Made inside the loop, so each case starts from its own test data and no lingua.txt left by
    // an earlier case.
    prova::DatiDiProva dati;
    dati.ambiente.finto.locale = c.locale;
    if (c.file) {
      ASSERT_TRUE(File::CreaCartelle(Registro::CartellaDati()));
      ASSERT_TRUE(File::Scrivi(PercorsoLingua(), *c.file));
    }
    Lingua::DimenticaCorrente();
    EXPECT_EQ(Lingua::Corrente(), c.attesa) << c.file.value_or("(none)") << " / " << c.locale;
    // The fallback is not saved.
    EXPECT_EQ(File::EsisteFile(PercorsoLingua()), c.file.has_value());
    // Worked out once: a later change of the locale does not switch languages mid-run.
    dati.ambiente.finto.locale = std::string(c.attesa) == "it" ? "en-US" : "it-IT";
    EXPECT_EQ(Lingua::Corrente(), c.attesa);
  }
  Lingua::DimenticaCorrente();
}

TEST(Lingua, AFilePastTheBoundIsSetAsideAndTheLocaleDecides) {
  prova::DatiDiProva dati;
  dati.ambiente.finto.locale = "en-GB";
  prova::ScriviTroppoGrande(PercorsoLingua(), "it");  // trimmed, it would read "it"
  Lingua::DimenticaCorrente();
  EXPECT_EQ(Lingua::Corrente(), "en");
  EXPECT_FALSE(File::EsisteFile(PercorsoLingua()));
  EXPECT_EQ(prova::MessiDaParte(PercorsoLingua()).size(), 1u);
  Lingua::DimenticaCorrente();
}

TEST(Lingua, ImpostaAcceptsOnlyTheOfferedCodesAndSavesTheBareCode) {
  prova::DatiDiProva dati;
  dati.ambiente.finto.locale = "it-IT";
  Lingua::DimenticaCorrente();
  // Imposta matches exactly, with no trimming or lowercasing as applied when reading the file.
  for (const char* rifiutato : {"IT", "", "de", "it ", "en-US"}) {
    EXPECT_FALSE(Lingua::Imposta(rifiutato)) << rifiutato;
    EXPECT_EQ(Lingua::Corrente(), "it");
    EXPECT_FALSE(File::EsisteFile(PercorsoLingua()));
  }
  EXPECT_TRUE(Lingua::Imposta("en"));
  // Only the two letters are saved, with no line end.
  EXPECT_EQ(File::Leggi(PercorsoLingua()), "en");
  EXPECT_EQ(Lingua::Corrente(), "en");
  EXPECT_TRUE(Lingua::Imposta("it"));
  EXPECT_EQ(File::Leggi(PercorsoLingua()), "it");
  // A new process reads the choice back.
  Lingua::DimenticaCorrente();
  // The locale now points to English, so the "it" result can only come from the saved file.
  dati.ambiente.finto.locale = "en-GB";
  EXPECT_EQ(Lingua::Corrente(), "it");
  Lingua::DimenticaCorrente();
}

TEST(Lingua, ImpostaHoldsForTheProcessWhenTheFileCannotBeWritten) {
  prova::DatiDiProva dati;
  // Local application data is a file: the data folder cannot be made.
  const std::string bloccato = dati.cartella.Sotto("bloccato");
  ASSERT_TRUE(File::Scrivi(bloccato, "x"));
  dati.ambiente.finto.cartelle[CartellaNota::DatiLocali] = bloccato;
  dati.ambiente.finto.locale = "it-IT";
  Lingua::DimenticaCorrente();
  // Imposta reports success though the save failed, and the choice holds until the language is
  // forgotten.
  EXPECT_TRUE(Lingua::Imposta("en"));
  EXPECT_EQ(Lingua::Corrente(), "en");
  EXPECT_EQ(File::Leggi(bloccato), "x");
  Lingua::DimenticaCorrente();
}

TEST(Lingua, ElencoListsItalianFirstWhateverIsCurrent) {
  prova::DatiDiProva dati;
  ASSERT_TRUE(Lingua::Imposta("en"));
  // The list order is fixed; only "lingua" follows the current choice.
  EXPECT_EQ(TestoJson(Lingua::Elenco()),
            R"({"lingua":"en","lingue":[{"codice":"it","nome":"Italiano"},{"codice":"en","nome":"English"}]})");
  ASSERT_TRUE(Lingua::Imposta("it"));
  EXPECT_EQ(TestoJson(Lingua::Elenco()),
            R"({"lingua":"it","lingue":[{"codice":"it","nome":"Italiano"},{"codice":"en","nome":"English"}]})");
  Lingua::DimenticaCorrente();
}

}  // namespace
}  // namespace torvin
