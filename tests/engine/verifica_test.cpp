// Whether what a scan found is still what it saw, judged from the folders' listings: each path's
// kind, size and time, and below a folder everything it holds.

#include "engine/verifica.h"

#include "engine/base/tempo_file.h"
#include "engine/formato.h"
#include "supporto/albero_finto.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace torvin {
namespace {

using prova::AlberoFinto;
using Verifica::Stato;
using Verifica::Vista;

constexpr std::uint64_t Ora = 133'500'000'000'000'000ULL;  // a FILETIME in 2024
constexpr std::uint64_t Inizio = Ora + 600'000'000;         // the scan began a minute later
constexpr std::uint64_t Dopo = Inizio + 10'000'000;         // written since
constexpr std::uint32_t Reparse = Elenco::AttributoReparse;
const double Quando = Formato::SecondiDaFileTime(Ora);

Vista File(const std::string& p, std::int64_t peso, std::optional<double> quando = Quando) {
  return Vista::Di({p, peso, quando}, Inizio);
}
Vista Cartella(const std::string& p, std::int64_t peso, std::vector<std::string> collegamenti = {}) {
  return Vista::Di({p, peso, Quando, Genere::Cartella, std::move(collegamenti)}, Inizio);
}

// A folder of 30 bytes on two levels, all written before the scan.
void Piena(AlberoFinto& a, const std::string& c) {
  a.Cartella(c).Scritta(c, Ora).File(c + "\\a.tmp", 10, Ora).Cartella(c + "\\sotto").Scritta(c + "\\sotto", Ora);
  a.File(c + "\\sotto\\b.tmp", 20, Ora);
}

TEST(Verifica, EachPathIsJudgedByItsKindSizeTimeAndWholeContent) {
  AlberoFinto a;
  a.File("C:\\u\\uguale.txt", 10, Ora)
      .File("C:\\u\\piu-lungo.txt", 11, Ora)
      .File("C:\\u\\riscritto.txt", 10, Ora + 10'000)  // one millisecond later, same size
      .File("C:\\u\\senza-data.txt", 10, Ora)
      .File("C:\\u\\scritto-dopo.txt", 10, Dopo)
      .File("C:\\u\\del-1970.txt", 10, 0)  // its time now unknown: never taken for the scan's
      .File("C:\\u\\epoca.txt", 10, Dal1601Al1970)
      .File("C:\\u\\epoca-riscritta.txt", 10, Dopo)
      // A file the scan listed, now a folder, a link to a file or a junction, each with its time.
      .Cartella("C:\\u\\ora-cartella").Scritta("C:\\u\\ora-cartella", Ora)
      .File("C:\\u\\ora-cartella\\documento.docx", 10, Ora)
      .File("C:\\u\\ora-link.txt", 10, Ora, 0x20 | Reparse)
      .Cartella("C:\\u\\ora-giunzione", Reparse).Scritta("C:\\u\\ora-giunzione", Ora);
  Piena(a, "C:\\t\\uguale");
  Piena(a, "C:\\t\\profonda");
  a.File("C:\\t\\profonda\\sotto\\nuovo.tmp", 0, Dopo);  // two levels down: no folder time of the item moves
  Piena(a, "C:\\t\\rimessa");
  a.File("C:\\t\\rimessa\\sotto\\b.tmp", 25, Ora);  // rewritten longer, its time put back
  Piena(a, "C:\\t\\con-link");
  a.Cartella("C:\\t\\con-link\\giunzione", Reparse).Scritta("C:\\t\\con-link\\giunzione", Ora);
  Piena(a, "C:\\t\\link-nuovo");
  a.Cartella("C:\\t\\link-nuovo\\sotto\\via", Reparse).Scritta("C:\\t\\link-nuovo\\sotto\\via", Ora);
  Piena(a, "C:\\t\\chiusa");
  a.Negata("C:\\t\\chiusa\\sotto");
  Piena(a, "C:\\t\\senza-data");
  a.Cartella("C:\\t\\senza-data\\ignota");  // a listing that gave no time
  Piena(a, "C:\\t\\ora-file");
  a.File("C:\\t\\ora-file", 30, Ora);
  Piena(a, "C:\\t\\ora-giunzione");
  a.Cartella("C:\\t\\ora-giunzione", Reparse).Scritta("C:\\t\\ora-giunzione", Ora);
  a.Negata("C:\\chiusa").File("C:\\chiusa\\x.txt", 1, Ora);

  const struct {
    Vista vista;
    Stato atteso;
  } casi[] = {
      {File("C:\\u\\uguale.txt", 10), Stato::Come},
      {File("C:\\u\\UGUALE.TXT", 10), Stato::Come},  // Windows names ignore case
      {File("C:\\u\\piu-lungo.txt", 10), Stato::Cambiato},
      {File("C:\\u\\riscritto.txt", 10), Stato::Cambiato},
      // A time the scan did not know: its size and the scan's start tell.
      {File("C:\\u\\senza-data.txt", 10, std::nullopt), Stato::Come},
      {File("C:\\u\\senza-data.txt", 9, std::nullopt), Stato::Cambiato},
      {File("C:\\u\\scritto-dopo.txt", 10, std::nullopt), Stato::Cambiato},
      {File("C:\\u\\del-1970.txt", 10, 0), Stato::Cambiato},
      // 1970-01-01T00:00:00Z is a time like any other.
      {File("C:\\u\\epoca.txt", 10, 0), Stato::Come},
      {File("C:\\u\\epoca-riscritta.txt", 10, 0), Stato::Cambiato},
      {File("C:\\u\\ora-cartella", 10), Stato::Cambiato},
      {File("C:\\u\\ora-link.txt", 10), Stato::Cambiato},
      {File("C:\\u\\ora-giunzione", 0), Stato::Cambiato},
      {File("C:\\u\\sparito.txt", 10), Stato::Assente},
      {File("C:\\mai\\x.txt", 10), Stato::Assente},
      {Cartella("C:\\t\\uguale", 30), Stato::Come},
      {Cartella("C:\\t\\uguale", 31), Stato::Cambiato},
      {Cartella("C:\\t\\profonda", 30), Stato::Cambiato},
      {Cartella("C:\\t\\rimessa", 30), Stato::Cambiato},
      // A link the scan met stays one it saw; one it did not meet is news.
      {Cartella("C:\\t\\con-link", 30, {"giunzione"}), Stato::Come},
      {Cartella("C:\\t\\link-nuovo", 30), Stato::Cambiato},
      {Cartella("C:\\t\\link-nuovo", 30, {"sotto\\via"}), Stato::Come},
      // What cannot be read whole is never taken as unchanged.
      {Cartella("C:\\t\\chiusa", 30), Stato::Cambiato},
      {Cartella("C:\\t\\senza-data", 30), Stato::Cambiato},
      {Vista::Di({"C:\\t\\uguale", 30, Quando, Genere::Cartella}, std::nullopt), Stato::Cambiato},  // no start to compare with
      {Cartella("C:\\t\\ora-file", 30), Stato::Cambiato},
      {Cartella("C:\\t\\ora-giunzione", 30), Stato::Cambiato},
      {File("C:\\chiusa\\x.txt", 1), Stato::Cambiato},
      {File("C:\\", 0), Stato::Cambiato},
      // A path the scan recorded nothing of but its listing: its time alone, whatever its kind.
      {Vista::SoloPercorso("C:\\t\\uguale", Inizio), Stato::Come},
      {Vista::SoloPercorso("C:\\t\\profonda", Inizio), Stato::Cambiato},
      {Vista::SoloPercorso("C:\\u\\uguale.txt", Inizio), Stato::Come},
      {Vista::SoloPercorso("C:\\u\\scritto-dopo.txt", Inizio), Stato::Cambiato},
      {Vista::SoloPercorso("C:\\u\\ora-giunzione", Inizio), Stato::Cambiato},
  };
  std::vector<Vista> viste;
  for (const auto& c : casi) viste.push_back(c.vista);
  const std::vector<Stato> stati = Verifica::ComeAllaScansione(viste, a.Funzione());
  ASSERT_EQ(stati.size(), viste.size());
  for (std::size_t i = 0; i < viste.size(); ++i) EXPECT_EQ(stati[i], casi[i].atteso) << viste[i].Percorso;
}

// A folder the check could never take as unchanged is not offered: every move would be refused,
// however often the user scanned again.
TEST(Verifica, AScanOffersNoFolderItCannotWalkWhole) {
  AlberoFinto a;
  Piena(a, "C:\\t\\intera");
  Piena(a, "C:\\t\\chiusa");
  a.Negata("C:\\t\\chiusa\\sotto");
  Piena(a, "C:\\t\\rotta");
  a.Rotta("C:\\t\\rotta\\sotto");
  const std::pair<const char*, bool> casi[] = {{"C:\\t\\intera", true}, {"C:\\t\\chiusa", false}, {"C:\\t\\rotta", false}};
  for (const auto& [cartella, offerta] : casi) {
    const std::optional<Voce> voce = Verifica::CartellaVista(cartella, Ora, Annullamento{}, a.Funzione());
    EXPECT_EQ(voce.has_value(), offerta) << cartella;
    if (voce) {
      EXPECT_EQ(voce->Peso, 30);
      EXPECT_EQ(Verifica::ComeAllaScansione({Vista::Di(*voce, Inizio)}, a.Funzione()), std::vector<Stato>{Stato::Come});
    }
  }
}

TEST(Verifica, EachFolderHoldingPathsIsListedOnce) {
  AlberoFinto a;
  a.File("C:\\u\\a.txt", 1, Ora).File("C:\\u\\b.txt", 2, Ora).File("C:\\v\\c.txt", 3, Ora);
  const auto stati =
      Verifica::ComeAllaScansione({File("C:\\u\\a.txt", 1), File("C:\\u\\b.txt", 2), File("C:\\v\\c.txt", 3)}, a.Funzione());
  EXPECT_EQ(stati, std::vector<Stato>(3, Stato::Come));
  EXPECT_EQ(a.Lette.size(), 2u);
}

TEST(Verifica, TheExactNameComesFirstAndAFailingListingChangesEverythingInIt) {
  // A folder that tells letter case apart, as a Unix one under wine may.
  const Elenco::Funzione elenco = [](const std::string& cartella, std::vector<Elenco::Voce>& voci, Elenco::Identita&) {
    if (cartella == "/rotta") throw std::runtime_error("errore di lettura");
    voci = {{"A.txt", 0x20, 5, Ora, 1}, {"a.txt", 0x20, 7, Ora, 2}};
    return Elenco::Esito::Letto;
  };
  const std::vector<Stato> stati =
      Verifica::ComeAllaScansione({File("/d/a.txt", 7), File("/d/A.txt", 5), File("/rotta/a.txt", 7)}, elenco);
  EXPECT_EQ(stati, (std::vector<Stato>{Stato::Come, Stato::Come, Stato::Cambiato}));
}

}  // namespace
}  // namespace torvin
