// Whether what a scan found is still what it saw, judged from the folders' listings.

#include "engine/verifica.h"

#include "engine/formato.h"
#include "supporto/albero_finto.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace torvin {
namespace {

using prova::AlberoFinto;
using Verifica::Stato;

constexpr std::uint64_t Ora = 133'500'000'000'000'000ULL;  // a FILETIME in 2024
const double Vista = Formato::SecondiDaFileTime(Ora);

TEST(Verifica, EachItemIsJudgedBySizeAndTimeAsTheScanRecordedThem) {
  AlberoFinto albero;
  albero.File("C:\\u\\uguale.txt", 10, Ora)
      .File("C:\\u\\piu-lungo.txt", 11, Ora)
      .File("C:\\u\\riscritto.txt", 10, Ora + 10'000)  // one millisecond later, same size
      .File("C:\\u\\senza-data.txt", 10, Ora + 5)
      .Cartella("C:\\u\\cartella")
      .Scritta("C:\\u\\cartella", Ora)
      .Cartella("C:\\u\\toccata")
      .Scritta("C:\\u\\toccata", Ora + 10'000)
      .Negata("C:\\chiusa")
      .File("C:\\chiusa\\x.txt", 1, Ora);
  const struct {
    Voce vista;
    Stato atteso;
  } casi[] = {
      {{"C:\\u\\uguale.txt", 10, Vista}, Stato::Come},
      {{"C:\\u\\UGUALE.TXT", 10, Vista}, Stato::Come},  // Windows names ignore case
      {{"C:\\u\\piu-lungo.txt", 10, Vista}, Stato::Cambiato},
      {{"C:\\u\\riscritto.txt", 10, Vista}, Stato::Cambiato},
      {{"C:\\u\\senza-data.txt", 10, 0}, Stato::Come},  // the scan did not know the time
      {{"C:\\u\\senza-data.txt", 9, 0}, Stato::Cambiato},
      // A folder's size was measured across its content: only its own time tells.
      {{"C:\\u\\cartella", 123456, Vista}, Stato::Come},
      {{"C:\\u\\toccata", 123456, Vista}, Stato::Cambiato},
      {{"C:\\u\\sparito.txt", 10, Vista}, Stato::Assente},
      {{"C:\\mai\\x.txt", 10, Vista}, Stato::Assente},
      // What cannot be read is never taken as unchanged.
      {{"C:\\chiusa\\x.txt", 1, Vista}, Stato::Cambiato},
      {{"C:\\", 0, 0}, Stato::Cambiato},
  };
  std::vector<Voce> viste;
  for (const auto& c : casi) viste.push_back(c.vista);
  const std::vector<Stato> stati = Verifica::ComeAllaScansione(viste, albero.Funzione());
  ASSERT_EQ(stati.size(), viste.size());
  for (std::size_t i = 0; i < viste.size(); ++i) EXPECT_EQ(stati[i], casi[i].atteso) << viste[i].Percorso;
  // One listing per folder, however many items it holds.
  EXPECT_EQ(albero.Lette.size(), 3u);
}

TEST(Verifica, TheExactNameComesFirstAndAFailingListingChangesEverythingInIt) {
  // A folder that tells letter case apart, as a Unix one under wine may.
  const Elenco::Funzione elenco = [](const std::string& cartella, std::vector<Elenco::Voce>& voci, Elenco::Identita&) {
    if (cartella == "/rotta") throw std::runtime_error("errore di lettura");
    voci = {{"A.txt", 0x20, 5, Ora, 1}, {"a.txt", 0x20, 7, Ora, 2}};
    return Elenco::Esito::Letto;
  };
  const std::vector<Stato> stati =
      Verifica::ComeAllaScansione({{"/d/a.txt", 7, Vista}, {"/d/A.txt", 5, Vista}, {"/rotta/a.txt", 7, Vista}}, elenco);
  EXPECT_EQ(stati, (std::vector<Stato>{Stato::Come, Stato::Come, Stato::Cambiato}));
}

}  // namespace
}  // namespace torvin
