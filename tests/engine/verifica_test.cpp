// Whether what a scan found is still what it saw, read right before a move: a file's kind,
// identity, size and time; a folder's identity and the fingerprint of its whole content; each
// compared for equality.

#include "engine/verifica.h"

#include "engine/base/tempo_file.h"
#include "engine/formato.h"
#include "supporto/albero_finto.h"

#include <gtest/gtest.h>

#include <map>

namespace torvin {
namespace {

using prova::AlberoFinto;
using Verifica::Stato;
using Verifica::Vista;

constexpr std::uint64_t Ora = 133'500'000'000'000'000ULL;  // a FILETIME in 2024
constexpr std::uint64_t Inizio = Ora + 600'000'000;         // the scan began a minute later
constexpr std::uint64_t Dopo = Inizio + 10'000'000;         // written since
constexpr std::uint64_t Avanti = Ora + 3 * 864'000'000'000ULL;  // three days ahead of the clock
constexpr std::uint32_t Reparse = Elenco::AttributoReparse;

Stato Com(const Vista& vista, AlberoFinto& a) { return Verifica::Esamina(vista, Verifica::Lettura::Su(a.Funzione())).Come; }

// What a scan records of a path of the tree, as the sections record it.
Vista Scansionata(AlberoFinto& a, const std::string& percorso) {
  Elenco::Voce voce;
  Elenco::Identita madre;
  EXPECT_EQ(Elenco::RicercaSu(a.Funzione())(percorso, voce, madre), Elenco::Esito::Letto) << percorso;
  const std::optional<Voce> offerta = Verifica::Offerta(percorso, voce, madre, Annullamento{}, nullptr, a.Funzione());
  EXPECT_TRUE(offerta) << percorso;
  return Vista::Di(offerta.value_or(Voce{percorso}), Inizio);
}

// A folder of 30 bytes on two levels.
void Piena(AlberoFinto& a, const std::string& c, std::uint64_t quando = Ora) {
  a.Cartella(c).Scritta(c, quando).File(c + "\\a.tmp", 10, quando).Cartella(c + "\\sotto").Scritta(c + "\\sotto", quando);
  a.File(c + "\\sotto\\b.tmp", 20, quando);
}

TEST(Verifica, AFileIsItsKindIdentitySizeAndTimeComparedForEquality) {
  AlberoFinto a;
  const char* const nomi[] = {"uguale", "piu-lungo", "riscritto", "altro-file", "ora-cartella", "ora-link", "ora-giunzione",
                              "epoca", "avanti", "sparito"};
  for (const char* nome : nomi) a.File(std::string("C:\\u\\") + nome + ".txt", 10, Ora);
  a.File("C:\\u\\epoca.txt", 10, Dal1601Al1970).File("C:\\u\\avanti.txt", 10, Avanti);
  std::map<std::string, Vista> viste;
  for (const char* nome : nomi) viste.emplace(nome, Scansionata(a, std::string("C:\\u\\") + nome + ".txt"));

  a.File("C:\\u\\piu-lungo.txt", 11, Ora);
  a.File("C:\\u\\riscritto.txt", 10, Ora + 10'000);  // one millisecond later, same size
  // Another file put there with the same size and time (renamed onto the name, or a hard link).
  a.File("C:\\u\\altro-file.txt", 10, Ora).Id("C:\\u\\altro-file.txt", {999, 0});
  a.Cartella("C:\\u\\ora-cartella.txt").Scritta("C:\\u\\ora-cartella.txt", Ora);
  a.File("C:\\u\\ora-link.txt", 10, Ora, 0x20 | Reparse);
  a.Cartella("C:\\u\\ora-giunzione.txt", Reparse).Scritta("C:\\u\\ora-giunzione.txt", Ora);
  const struct {
    const char* nome;
    Stato atteso;
  } casi[] = {
      {"uguale", Stato::Come},
      {"piu-lungo", Stato::Cambiato},
      {"riscritto", Stato::Cambiato},
      {"altro-file", Stato::Cambiato},
      {"ora-cartella", Stato::Cambiato},
      {"ora-link", Stato::Cambiato},
      {"ora-giunzione", Stato::Cambiato},
      // 1970-01-01T00:00:00Z and a date three days ahead are times like any other.
      {"epoca", Stato::Come},
      {"avanti", Stato::Come},
  };
  for (const auto& c : casi) EXPECT_EQ(Com(viste.at(c.nome), a), c.atteso) << c.nome;

  // Windows names ignore case; gone, and gone with its folder.
  Vista maiuscolo = viste.at("uguale");
  maiuscolo.Percorso = "C:\\u\\UGUALE.TXT";
  EXPECT_EQ(Com(maiuscolo, a), Stato::Come);
  Vista sparito = viste.at("uguale");
  sparito.Percorso = "C:\\u\\nessuno.txt";
  EXPECT_EQ(Com(sparito, a), Stato::Assente);
  sparito.Percorso = "C:\\mai\\x.txt";
  EXPECT_EQ(Com(sparito, a), Stato::Assente);
  // One that cannot be looked at is never moved on trust.
  a.Negata("C:\\chiusa").File("C:\\chiusa\\x.txt", 1, Ora);
  EXPECT_EQ(Com(Vista::Di({"C:\\chiusa\\x.txt", 1, Formato::SecondiNoti(Ora)}, Inizio), a), Stato::Cambiato);
}

TEST(Verifica, AFileWhoseTimeTheScanDidNotRecordIsJudgedByTheScansStart) {
  AlberoFinto a;
  a.File("C:\\u\\prima.txt", 10, Ora).File("C:\\u\\dopo.txt", 10, Dopo).File("C:\\u\\senza-data.txt", 10, 0);
  EXPECT_EQ(Com(Vista::Di({"C:\\u\\prima.txt", 10}, Inizio), a), Stato::Come);
  EXPECT_EQ(Com(Vista::Di({"C:\\u\\prima.txt", 9}, Inizio), a), Stato::Cambiato);
  EXPECT_EQ(Com(Vista::Di({"C:\\u\\dopo.txt", 10}, Inizio), a), Stato::Cambiato);
  EXPECT_EQ(Com(Vista::Di({"C:\\u\\senza-data.txt", 10}, Inizio), a), Stato::Cambiato);
  EXPECT_EQ(Com(Vista::Di({"C:\\u\\prima.txt", 10}, std::nullopt), a), Stato::Cambiato);
  EXPECT_EQ(Com(Vista::SoloPercorso("C:\\u\\prima.txt", Inizio), a), Stato::Come);
}

TEST(Verifica, AFolderIsTheFingerprintOfItsWholeContentWhateverItsDates) {
  AlberoFinto a;
  const char* const nomi[] = {"uguale", "profonda", "rimessa", "rinominata", "con-link", "chiusa", "ora-file",
                              "ora-giunzione", "altra", "avanti", "letta-prima"};
  for (const char* nome : nomi) Piena(a, std::string("C:\\t\\") + nome);
  // A file dated three days ahead, and a link the scan met: each a value like any other.
  a.File("C:\\t\\avanti\\sotto\\futuro.tmp", 5, Avanti);
  a.Cartella("C:\\t\\con-link\\giunzione", Reparse).Scritta("C:\\t\\con-link\\giunzione", Ora);
  std::map<std::string, Vista> viste;
  for (const char* nome : nomi) viste.emplace(nome, Scansionata(a, std::string("C:\\t\\") + nome));
  EXPECT_EQ(viste.at("uguale").Peso, 30);
  EXPECT_EQ(viste.at("uguale").Impronta.size(), 64u);

  a.File("C:\\t\\profonda\\sotto\\nuovo.tmp", 0, Ora);  // two levels down, empty, dated before the scan
  a.File("C:\\t\\rimessa\\sotto\\b.tmp", 20, Ora + 1);   // rewritten at its length, a tick later
  a.File("C:\\t\\rinominata\\sotto\\c.tmp", 20, Ora);    // b.tmp renamed: same size, same time
  a.Togli("C:\\t\\rinominata\\sotto\\b.tmp");
  a.Cartella("C:\\t\\con-link\\giunzione", Reparse).Scritta("C:\\t\\con-link\\giunzione", Ora);
  a.Negata("C:\\t\\chiusa\\sotto");
  a.File("C:\\t\\ora-file", 30, Ora);
  a.Cartella("C:\\t\\ora-giunzione", Reparse);
  a.Id("C:\\t\\altra", {777, 0});  // another folder with the same content, put in its place
  a.Scritta("C:\\t\\letta-prima", Dopo);  // its own time moved, its content did not
  const struct {
    const char* nome;
    Stato atteso;
  } casi[] = {
      {"uguale", Stato::Come},
      {"profonda", Stato::Cambiato},
      {"rimessa", Stato::Cambiato},
      {"rinominata", Stato::Cambiato},
      {"con-link", Stato::Come},
      {"chiusa", Stato::Cambiato},
      {"ora-file", Stato::Cambiato},
      {"ora-giunzione", Stato::Cambiato},
      {"altra", Stato::Cambiato},
      {"avanti", Stato::Come},
      {"letta-prima", Stato::Come},
  };
  for (const auto& c : casi) EXPECT_EQ(Com(viste.at(c.nome), a), c.atteso) << c.nome;
  // A folder the scan took no fingerprint of is never moved on trust.
  Vista senza = viste.at("uguale");
  senza.Impronta.clear();
  EXPECT_EQ(Com(senza, a), Stato::Cambiato);
  EXPECT_EQ(Com(Vista::SoloPercorso("C:\\t\\uguale", Inizio), a), Stato::Cambiato);
}

// A folder the check could never take as unchanged is not offered: every move would be refused,
// however often the user scanned again; the section's walk counts each folder that kept it out.
TEST(Verifica, AScanOffersNoFolderItCannotWalkWholeAndCountsWhatKeptItOut) {
  AlberoFinto a;
  Piena(a, "C:\\t\\intera");
  Piena(a, "C:\\t\\chiusa");
  a.Negata("C:\\t\\chiusa\\sotto");
  Piena(a, "C:\\t\\rotta");
  a.Rotta("C:\\t\\rotta\\sotto");
  a.Negata("C:\\t\\rotta\\altra");
  Piena(a, "C:\\t\\svanita");
  a.Sparita("C:\\t\\svanita\\sotto");
  Camminata cammino(a.Funzione());
  const std::pair<const char*, bool> casi[] = {
      {"C:\\t\\intera", true}, {"C:\\t\\chiusa", false}, {"C:\\t\\rotta", false}, {"C:\\t\\svanita", false}};
  for (const auto& [cartella, offerta] : casi) {
    Elenco::Voce voce;
    Elenco::Identita madre;
    ASSERT_EQ(Elenco::RicercaSu(a.Funzione())(cartella, voce, madre), Elenco::Esito::Letto);
    const std::optional<Voce> v = Verifica::Offerta(cartella, voce, madre, Annullamento{}, &cammino, a.Funzione());
    EXPECT_EQ(v.has_value(), offerta) << cartella;
  }
  // Three unreadable folders below two offers; one that vanished is not unreadable.
  EXPECT_EQ(cammino.Errori(), 3);
  EXPECT_EQ(cammino.Peggiori(5), (std::vector<std::pair<std::string, int>>{{"C:/t/rotta", 2}, {"C:/t/chiusa", 1}}));
}

}  // namespace
}  // namespace torvin
