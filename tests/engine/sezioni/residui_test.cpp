// Leftover folders: the name matching, the age and size rules over in-memory trees in Windows
// form, and the set the cleaning section keeps clear of over real scratch folders.

#include "engine/sezioni/residui.h"

#include "engine/base/file.h"
#include "engine/base/tempo_file.h"
#include "selfcheck/collaudo.h"
#include "supporto/albero_finto.h"
#include "supporto/impostazioni_prova.h"
#include "supporto/programmi_finti.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

// One day in 100 ns ticks: 86400 s × 10,000,000.
constexpr std::int64_t Giorno = 86400LL * 10'000'000;
constexpr std::int64_t Adesso = 1'700'000'000'000LL * 10'000;  // the stand-in clock, 100 ns units since 1970

// A file time `giorni` days before the stand-in's now (UTC is local time here).
std::uint64_t Fa(double giorni) {
  // Takes giorni days in ticks off Adesso, then adds Dal1601Al1970 to count from 1601; fractional
  // days are allowed.
  return static_cast<std::uint64_t>(Adesso - static_cast<std::int64_t>(giorni * Giorno) + Dal1601Al1970);
}

// Builds a Programma in which only the name, publisher and folder are set.
Programma Installato(std::string nome, std::string editore = "", std::string cartella = "") {
  Programma p;
  p.Nome = std::move(nome);
  p.Editore = std::move(editore);
  p.Cartella = std::move(cartella);
  return p;
}

std::vector<std::string> Percorsi(const std::vector<Residui::Candidato>& candidati) {
  std::vector<std::string> percorsi;
  for (const auto& c : candidati) percorsi.push_back(c.Percorso);
  return percorsi;
}

class ResiduiTest : public prova::ConImpostazioni {
 protected:
  ResiduiTest() {
    ambiente.finto.cartelle[CartellaNota::Profilo] = "C:\\Users\\u";
    // Both roots exist in the tree, so an empty root is still listed rather than missing.
    albero.Cartella(R).Cartella(L);
  }
  std::vector<Residui::Candidato> Trova(const std::vector<Programma>& programmi, std::vector<std::string> cartelle) {
    return Residui::Trova(programmi, cartelle, Annullamento(), albero.Funzione());
  }

  const std::string R = "C:\\Users\\u\\AppData\\Roaming";
  const std::string L = "C:\\Users\\u\\AppData\\Local";
  prova::AlberoFinto albero;
};

TEST_F(ResiduiTest, TokensComeFromNamesPublishersFoldersAndFirstWords) {
  const auto gettoni =
      Residui::Gettoni({Installato("Acme Photo-Editor", "Acme Corp.", "C:\\Program Files\\Acme\\PhotoEditor"),
                        Installato("7-Zip"), Installato("Go"), Installato("Visual Studio Code 2022")});
  // Tokens are lowercase with spaces and punctuation removed. They come from the full name, the
  // publisher, the folder's last component and the first one and two words; a two-letter name such
  // as Go adds none.
  EXPECT_EQ(gettoni, (std::set<std::string>{"acmephotoeditor", "acmecorp", "photoeditor", "acme", "acmephoto", "7zip",
                                            "visualstudiocode2022", "visual", "visualstudio"}));
  // Accented letters are lowercased and kept, digits stay, and underscores, spaces and hyphens go.
  EXPECT_EQ(Residui::Normalizza("Ça_va Été-2"), "çavaété2");

  struct Caso {
    const char* nome;
    bool suo;
  };
  const Caso casi[] = {
      {"Acme", true},         // acmecorp begins with acme
      {"ACME Corp", true},    // the same token
      {"Acm", false},         // three letters match only exactly
      {"AcmePhotoEditorBeta", true},
      {"Photo", true},        // photoeditor begins with photo
      {"7zip", true},
      {"7-Zip Helper", true},
      {"Visual", true},
      {"Vis", false},
      {"Gone", false},
      {"---", false},
  };
  // A name matches when, once normalised, it equals a token, begins with one, or is the start of
  // one, as with Photo and AcmePhotoEditorBeta. A name that normalises to empty, like "---",
  // matches nothing.
  for (const auto& c : casi) EXPECT_EQ(Residui::Somiglia(c.nome, gettoni), c.suo) << c.nome;
  // A three-letter token never matches by prefix.
  EXPECT_FALSE(Residui::Somiglia("Acmex", {"acm"}));
  EXPECT_TRUE(Residui::Somiglia("Acm", {"acm"}));
}

TEST_F(ResiduiTest, OnlyOldUnknownFoldersOfTheProfileAreCandidates) {
  // Two hundred days is past the 120-day age.
  const std::uint64_t vecchio = Fa(200);
  const auto vecchia = [&](const std::string& percorso) {
    albero.Cartella(percorso).Scrittura(percorso, vecchio).File(percorso + "\\dati.bin", 10, vecchio);
  };
  // Acme matches the publisher token, NuGet is on the known list in either case, and Recente and
  // UnTick turn out too new.
  for (const char* nome : {"Acme", "Acm", "NuGet", "nuget", ".vscode-old", "Gone", "Limite", "UnTick", "Recente", "Dopo4000"}) {
    vecchia(R + "\\" + nome);
  }
  // A reparse folder and a loose file are not candidates.
  albero.Cartella(R + "\\Giunzione", Elenco::AttributoCartella | Elenco::AttributoReparse).Scrittura(R + "\\Giunzione", vecchio);
  albero.File(R + "\\file-sciolto.bin", 10, vecchio);
  // The age test compares the newest time, down to the tick.
  const std::uint64_t limite = Fa(120);
  albero.File(R + "\\Limite\\sotto\\ultimo.bin", 1, limite);
  albero.File(R + "\\UnTick\\sotto\\ultimo.bin", 1, limite + 1);
  albero.Scrittura(R + "\\Recente", Fa(1));
  // Only the first 4000 files are looked at.
  for (int i = 0; i < 4000; ++i) albero.File(R + "\\Dopo4000\\f" + std::to_string(i), 1, vecchio);
  // This newer file comes after the first 4000, so Dopo4000 stays a candidate.
  albero.File(R + "\\Dopo4000\\ultimo", 1, Fa(1));
  vecchia(L + "\\Vecchio");
  // A redirected folder outside the profile gives nothing.
  vecchia("D:\\Redirected\\Roaming\\Lontano");

  // The empty root, the missing root and the root outside the profile add nothing.
  const auto candidati = Trova({Installato("Thing", "Acme Corp.")}, {R, "", "C:\\Manca", L, "D:\\Redirected\\Roaming"});
  EXPECT_EQ(Percorsi(candidati), (std::vector<std::string>{R + "\\Acm", R + "\\Gone", R + "\\Limite", R + "\\Dopo4000",
                                                           L + "\\Vecchio"}));
  // Ultima is the newest time as ticks from 1970: the file time less Dal1601Al1970.
  EXPECT_EQ(candidati[2].Ultima, static_cast<std::int64_t>(limite) - Dal1601Al1970);
}

TEST_F(ResiduiTest, ADeveloperCacheIsLeftToItsOwnSection) {
  // "pnpm-store" bears no installed program's name and is old, but the developer caches offer it.
  ambiente.finto.cartelle[CartellaNota::DatiLocali] = L;
  for (const char* nome : {"pnpm-store", "Gone"}) {
    const std::string percorso = L + "\\" + nome;
    albero.Cartella(percorso).Scrittura(percorso, Fa(200)).File(percorso + "\\dati.bin", 10, Fa(200));
  }
  // pnpm-store is skipped even with no programs installed; Gone, which is old and unknown,
  // remains.
  EXPECT_EQ(Percorsi(Trova({}, {L})), std::vector<std::string>{L + "\\Gone"});
}

TEST_F(ResiduiTest, TheFindingListsLeftoversOfAtLeast5MiBLargestFirst) {
  const std::uint64_t vecchio = Fa(400);
  // 5 MiB is 5,242,880 bytes: Piccolo is one byte short and is dropped, while Giusto is exactly 5
  // MiB and kept. Grande holds 3,000,000 + 9,000,000 = 12,000,000 bytes, shown as 11.4 MiB.
  albero.File(R + "\\Piccolo\\a.bin", 5242879, vecchio)
      .File(R + "\\Giusto\\a.bin", 5242880, vecchio)
      .File(R + "\\Grande\\a.bin", 3000000, vecchio)
      .File(R + "\\Grande\\b\\c.bin", 9000000, vecchio);
  std::vector<std::string> testi;
  const auto r = Residui::Scansiona({}, {R}, [&](const std::string& s) { testi.push_back(s); }, Annullamento(),
                                    albero.Funzione());
  EXPECT_EQ(r->Id, "app-leftovers");
  EXPECT_EQ(r->Modo, "delete");
  EXPECT_EQ(r->Tipo, "leftovers");
  EXPECT_NE(r->Nota.find("da oltre 120 giorni"), std::string::npos) << r->Nota;
  // Leftovers are reported as groups, not as entries.
  EXPECT_TRUE(r->Voci.empty());
  // All three candidates are weighed and announced, including Piccolo, which is dropped
  // afterwards.
  EXPECT_EQ(testi, (std::vector<std::string>{"peso i residui: 1 di 3\xE2\x80\xA6", "peso i residui: 2 di 3\xE2\x80\xA6",
                                             "peso i residui: 3 di 3\xE2\x80\xA6"}));
  ASSERT_EQ(r->Gruppi.size(), 2u);
  const Gruppo& grande = *r->Gruppi[0];
  EXPECT_EQ(grande.Nome, "Grande");
  EXPECT_EQ(grande.Percorsi, std::vector<std::string>{R + "\\Grande"});
  EXPECT_EQ(grande.Peso, 12000000);
  EXPECT_EQ(grande.Pesi, std::vector<std::string>{"11.4 MiB"});
  // 400 days before 2023-11-14.
  EXPECT_EQ(grande.Dettagli, "fermo dal 10/10/2022 \xC2\xB7 nessun programma installato con questo nome");
  EXPECT_EQ(r->Gruppi[1]->Nome, "Giusto");
}

TEST_F(ResiduiTest, APathInsideALeftoverIsSpared) {
  const Residui::Insieme insieme{"C:\\Users\\u\\AppData\\Roaming\\OldApp"};
  struct Caso {
    const char* percorso;
    bool dentro;
  };
  const Caso casi[] = {
      {"C:\\Users\\u\\AppData\\Roaming\\OldApp\\Cache", true},
      {"C:\\Users\\u\\AppData\\Roaming\\OldApp\\", true},
      {"c:\\users\\U\\appdata\\roaming\\oldapp", true},
      {"C:\\Users\\u\\AppData\\Roaming\\OldApp2", false},
      {"C:\\Users\\u\\AppData\\Roaming", false},
      {"", false},
  };
  // Containment ignores case and a trailing separator. A sibling that merely shares the prefix,
  // the parent and an empty path are all outside.
  for (const auto& c : casi) EXPECT_EQ(Residui::Dentro(insieme, c.percorso), c.dentro) << c.percorso;
  EXPECT_FALSE(Residui::Dentro({}, "C:\\qualsiasi\\Cache"));
}

TEST_F(ResiduiTest, TheCleaningSectionIsToldEveryCandidateWhateverItsSize) {
  ambiente.finto.cartelle[CartellaNota::Profilo] = t.Cartella("prof");
  ambiente.finto.cartelle[CartellaNota::DatiRoaming] = t.Cartella("prof/AppData/Roaming");
  ambiente.finto.cartelle[CartellaNota::DatiLocali] = t.Cartella("prof/AppData/Local");
  prova::SistemaDiProva sistema;
  sistema.finto.Metti(Programmi::Vista::Utente, "Editor", {{"DisplayName", prova::Sz("Editor")}});
  // Three hundred days before 1,700,000,000 Unix seconds, well past the 120-day age.
  const double fa = 1'700'000'000.0 - 300 * 86400.0;
  for (const char* nome : {"prof/AppData/Roaming/OldApp", "prof/AppData/Roaming/Editor", "prof/AppData/Local/Minimo"}) {
    const std::string file = t.File(std::string(nome) + "/x.txt", "x");
    Collaudo::ImpostaUltimaScrittura(file, fa);
    Collaudo::ImpostaUltimaScrittura(t.Sotto(nome), fa);
  }
  // Editor is excluded because a registered program has that name. Minimo is included although it
  // is tiny, since this set ignores the 5 MiB floor.
  const Residui::Insieme atteso{t.Sotto("prof/AppData/Roaming/OldApp"), t.Sotto("prof/AppData/Local/Minimo")};
  EXPECT_EQ(Residui::DaEvitare(Annullamento()), atteso);
  EXPECT_TRUE(Residui::Dentro(atteso, t.Sotto("prof/AppData/Local/Minimo/Cache")));

  Annullamento fermo;
  fermo.Annulla();
  // Cancelled before the call, DaEvitare throws instead of returning a set.
  EXPECT_THROW(Residui::DaEvitare(fermo), ScansioneAnnullata);
}

TEST(CartelleNote, HoldTheFixedList) {
  // The known-folder list has a fixed size of 132 and is looked up by lowercase names.
  EXPECT_EQ(Residui::CartelleNote().size(), 132u);
  EXPECT_EQ(Residui::CartelleNote().count("nuget"), 1u);
  EXPECT_EQ(Residui::CartelleNote().count("undetected_chromedriver"), 1u);
}

}  // namespace
}  // namespace torvin
