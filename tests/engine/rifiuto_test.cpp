#include "engine/rifiuto.h"

#include "engine/base/file_nostri.h"
#include "engine/lingua.h"
#include "engine/testi_tabella.h"
#include "supporto/cartella_prova.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace torvin {
namespace {

// The page tells situations apart by these codes, so each is one of a kind and spelled as the
// page expects; a row that names the text table names a key both languages hold.
TEST(ElencoRifiuti, EveryCodeIsUniqueWellFormedAndItsTextExists) {
  std::set<std::string_view> codici;
  std::set<std::string_view> chiavi;
  for (std::size_t i = 0; i < NumeroTesti; ++i) chiavi.insert(TabellaTesti[i].chiave);
  for (const VoceRifiuto& v : ElencoRifiuti) {
    EXPECT_TRUE(codici.insert(v.Codice).second) << "twice: " << v.Codice;
    ASSERT_FALSE(v.Codice.empty());
    EXPECT_NE(v.Codice.find('.'), std::string_view::npos) << "no room: " << v.Codice;
    for (const char c : v.Codice) {
      EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-') << v.Codice;
    }
    if (v.Da == Fonte::Chiave) {
      EXPECT_TRUE(chiavi.contains(v.Testo)) << v.Codice << ": " << v.Testo;
    } else {
      EXPECT_EQ(v.Testo.empty(), v.Da == Fonte::Dato) << v.Codice;
    }
  }
}

TEST(Rifiuto, CarriesItsCodeBesideTheTextInTheReplysOrder) {
  prova::DatiDiProva dati;
  ASSERT_TRUE(Lingua::Imposta("en"));
  const Rifiuto lingua("api.lingua");
  EXPECT_EQ(lingua.Testo, "language not available");
  // A fixed text stays Italian in either language; its places are filled from the values.
  const Rifiuto senza("api.senza_disinstallatore", {"Prova"});
  EXPECT_EQ(senza.Testo, "Prova non dichiara un programma di disinstallazione");
  EXPECT_EQ(TestoJson(ErroreJson(senza)),
            R"({"err":"Prova non dichiara un programma di disinstallazione","codice":"api.senza_disinstallatore","valori":["Prova"]})");

  Json risposta = Json::object();
  risposta["ok"] = 2;
  ScriviRifiuto(risposta, "motivo", Rifiuto("piano.cambiato"));
  EXPECT_EQ(TestoJson(risposta), R"({"ok":2,"motivo":"changed since the scan: scan again","motivo_codice":"piano.cambiato"})");
  Lingua::DimenticaCorrente();
}

TEST(Rifiuto, TheFileLayersRefusalKeepsItsTextAndTellsWhatStoodThere) {
  const struct {
    File::Esito come;
    const char* codice;
  } casi[] = {
      {File::Esito::Collegamento, "file.collegamento"}, {File::Esito::Estraneo, "file.estraneo"},
      {File::Esito::Assente, "file.assente"},           {File::Esito::TroppoGrande, "file.troppo_grande"},
      {File::Esito::Fallito, "file.fallito"},
  };
  for (const auto& c : casi) {
    const Rifiuto r = RifiutoDi({c.come, "C:\\x: perché"});
    EXPECT_EQ(r.Id, c.codice);
    EXPECT_EQ(r.Testo, "C:\\x: perché");
    EXPECT_EQ(r.Valori, std::vector<std::string>{"C:\\x: perché"});
  }
}

#ifndef _WIN32
// The language reads lingua.txt through the file layer while it holds its lock, and the layer
// words its refusal through the language: a link there must not make it wait for itself.
TEST(Rifiuto, ALinkWhereTheLanguageFileBelongsIsWordedWithoutWaiting) {
  namespace fs = std::filesystem;
  prova::DatiDiProva dati;
  const std::string file = Lingua::PercorsoFile();
  fs::create_directories(prova::Fs(file).parent_path());
  const std::string altrove = file + ".altrove";
  ASSERT_TRUE(File::ScriviNostro(altrove, "en"));
  fs::create_symlink(prova::Fs(altrove), prova::Fs(file));
  Lingua::DimenticaCorrente();
  EXPECT_FALSE(Lingua::Corrente().empty());
  // The choice goes to a new file; the link and what it points to stay.
  EXPECT_TRUE(Lingua::Imposta("it"));
  EXPECT_TRUE(fs::is_symlink(prova::Fs(file)));
  EXPECT_EQ(File::LeggiNostro(altrove), "en");
  Lingua::DimenticaCorrente();
}
#endif

}  // namespace
}  // namespace torvin
